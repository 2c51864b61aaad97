// The machinery of the pair loops, shared by the loops that fill the distance
// matrices and by the pass that streams the pairs without them: the rows cut
// into blocks, the blocks run on every core with progress in row order, and
// the two kinds of distance computed a block of rows at a time exactly as
// the checked routines of Fits compute each pair. Internal to the analysis
// layer.
#pragma once

#include "analysis/PairKernels.h"
#include "base/Parallel.h"
#include "base/Platform.h"
#include "model/Specimen.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ovalis::pairs {

// Rows of a block at most: a chunk of columns is read from memory once for
// all of them.
constexpr std::int32_t kRowsPerBlock = 64;

// Rows a block holds at least, work allowing: fewer would read each chunk of
// columns from memory for too few rows once rows are long.
constexpr std::int32_t kLeastRowsPerBlock = 16;

// Rows first..end-1 of a loop cut into blocks of about `work` units, row r
// costing cost(r), of at least kLeastRowsPerBlock rows (unless a block of
// them would take sixteen times the work) and at most kRowsPerBlock. The cut
// depends only on the loop, never on the number of threads.
class RowBlocks {
public:
    template <class Cost>
    RowBlocks(std::int32_t first, std::int32_t end, double work, Cost cost)
    {
        double sum = 0.0;
        for (std::int32_t r = first; r < end; ++r) {
            const std::int32_t rows = starts_.empty() ? 0 : r - starts_.back();
            const bool enough = sum >= work && (rows >= kLeastRowsPerBlock || sum >= 16 * work);
            if (starts_.empty() || enough || rows >= kRowsPerBlock) {
                starts_.push_back(r);
                sum = 0.0;
            }
            sum += cost(r);
        }
        starts_.push_back(std::max(first, end));
    }

    std::size_t Count() const noexcept { return starts_.size() - 1; }
    std::int32_t First(std::size_t b) const noexcept { return starts_[b]; }
    std::int32_t End(std::size_t b) const noexcept { return starts_[b + 1]; }

private:
    std::vector<std::int32_t> starts_;
};

// The rows 2..n of a pair loop, row r costing its r - 1 pairs.
inline RowBlocks PairRows(std::int32_t n, double pairs)
{
    return RowBlocks(2, n + 1, pairs, [](std::int32_t r) { return r - 1.0; });
}

// Runs work(first, end, worker) for the blocks on `threads` threads (a
// window of blocks in flight, 0: none). On the calling thread, rowDone(r)
// sees every row in order as the rows complete and says whether the loop
// yields after it; a long loop also yields at least every 50 ms between its
// blocks.
template <class Work, class RowDone>
void RunRows(int threads, const RowBlocks& blocks, Work work, RowDone rowDone, std::size_t window = 0)
{
    if (blocks.Count() == 0)
        return;
    std::int32_t next = blocks.First(0);
    YieldPacer pacer;
    ParallelBlocks(
        threads, blocks.Count(), window,
        [&](std::size_t b, int worker) { work(blocks.First(b), blocks.End(b), worker); },
        [&](std::size_t done) {
            const std::int32_t upTo = done < blocks.Count() ? blocks.First(done) : blocks.End(done - 1);
            for (; next < upTo; ++next)
                if (rowDone(next))
                    pacer.Yield();
            if (done < blocks.Count())
                pacer.Tick();
        });
}

// Where the cells of row r go: cell (r, c) at out(r)[c - 1].
using RowOut = std::function<double*(std::int32_t r)>;

// One kind of distance over the pairs of n specimens (1-based), computed as
// the pair loops compute it: each cell the number the checked routine gives
// for (row specimen, column specimen).
class RowKernel {
public:
    virtual ~RowKernel() = default;
    // Cells (r, 1..r-1) of the rows first..end-1, each row in column order.
    // The error of a failing cell is that of the first failing row.
    virtual void Lower(std::int32_t first, std::int32_t end, const RowOut& out) const = 0;
    // Cells (r, r+1..n) of row r into row[r..n-1]: the cells (c, r) of the
    // lower rows c, as Lower computes them. row[0..r-1] may be overwritten.
    virtual void Upper(std::int32_t r, double* row) const = 0;
    // Cell (r, c) of a lower row, r > c.
    virtual double Cell(std::int32_t r, std::int32_t c) const = 0;
    // Work of one pair, in units of a tangent distance of 2D data.
    virtual double Cost() const = 0;
};

// The tangent distance of a and b over landmarks 1..landmarks, through the
// checked access.
double TangentDistance(const TSpecimen& a, const TSpecimen& b, std::int32_t landmarks);

// Procrustes distances (rho) of the specimens, normalised by the caller.
std::unique_ptr<RowKernel> ProcrustesRowKernel(const std::vector<const TSpecimen*>& s, std::int32_t dims);
// Tangent distances over landmarks 1..landmarks.
std::unique_ptr<RowKernel> TangentRowKernel(const std::vector<const TSpecimen*>& s, std::int32_t landmarks);

// Both kinds of distance of the same pairs in one pass, each cell the number
// its kind's RowKernel gives.
class BothRowKernel {
public:
    virtual ~BothRowKernel() = default;
    // Cells (r, 1..r-1) of the rows first..end-1 of both kinds. The error of
    // a failing cell is for the caller to find with the kernels of each kind.
    virtual void Lower(std::int32_t first, std::int32_t end, const RowOut& procrustes, const RowOut& tangent) const = 0;
};

// The kernels of a pass over the pairs of data specimens (Procrustes,
// normalised by the caller) and aligned ones (tangent, landmarks
// 1..landmarks), the one of both where the data allow (else null).
struct PairKernelSet {
    std::unique_ptr<RowKernel> procrustes, tangent;
    std::unique_ptr<BothRowKernel> both;
};
PairKernelSet PairKernelsOf(const std::vector<const TSpecimen*>& data, const std::vector<const TSpecimen*>& aligned,
                            std::int32_t dims, std::int32_t landmarks);

} // namespace ovalis::pairs
