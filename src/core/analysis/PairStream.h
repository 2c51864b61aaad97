// The pairs of a compute streamed past, without a matrix: a pass over the
// rows, block by block on every core, hands each block's Procrustes and
// tangent distances to consumers (the statistics, the plot's pixels, a
// matrix file) and forgets them. Every distance is the number the pair loops
// that fill the matrices give, so whatever the consumers make from them is
// the same, for any number of threads.
#pragma once

#include "analysis/DistanceComparison.h"
#include "model/DataList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ovalis {

namespace pairs {
class RowKernel;
class BothRowKernel;
}

// The rows of one block of a pass, as a worker hands them on.
class PairBlock {
public:
    std::int32_t First = 0;  // rows First..End-1 (1-based)
    std::int32_t End = 0;
    int Worker = 0;  // the thread: 0 the caller's, then 1, 2, ...

    // Row r of the distances the pass computes: cell (r, c) at [c - 1] for
    // c = 1..r-1, or for c = 1..n (the diagonal 0) when whole rows were
    // asked for; nullptr for a kind the pass does not compute.
    const double* Procrustes(std::int32_t r) const noexcept { return row(procrustes_, r); }
    const double* Tangent(std::int32_t r) const noexcept { return row(tangent_, r); }

private:
    friend class PairStream;
    struct Rows {
        const double* base = nullptr;
        std::int32_t width = 0;  // n for whole rows, 0 for the lower triangle
    };
    const double* row(const Rows& rows, std::int32_t r) const noexcept;

    Rows procrustes_, tangent_;
};

class PairConsumer {
public:
    virtual ~PairConsumer() = default;
    // On any thread, once for each block; it keeps what it makes of the
    // block apart from what other blocks make (or per worker).
    virtual void Block(const PairBlock& block) = 0;
    // On the calling thread, for every row in order, once it and the rows
    // before it are complete.
    virtual void RowDone(std::int32_t /*r*/) {}
};

// Which rows a pass computes.
struct PairPassRows {
    bool Procrustes = false;  // cells (r, 1..r-1)
    bool Tangent = false;
    bool Whole = false;  // cells (r, 1..n) of each kind computed, rows 1..n
};

class PairStream {
public:
    // The first n data specimens (normalised here unless of unit size, as
    // the pair loops do) and aligned specimens (landmarks 1..landmarks),
    // laid out for the pair kernels; the lists must outlive the stream.
    PairStream(TdataList& data, const TdataList& aligned, std::int32_t n, std::int32_t dims, std::int32_t landmarks);
    ~PairStream();
    PairStream(const PairStream&) = delete;
    PairStream& operator=(const PairStream&) = delete;

    std::int32_t Count() const noexcept { return n_; }

    // The distances of specimens i and j (1-based, i != j), the cell (i, j)
    // of the matrices.
    double ProcrustesDistance(std::int32_t i, std::int32_t j) const;
    double TangentDistance(std::int32_t i, std::int32_t j) const;
    // Row r whole: cells (r, 1..n) into out[0..n-1], the diagonal 0.
    void WholeRow(std::int32_t r, bool procrustes, double* out) const;

    // One pass: the rows asked for, block by block on `threads` threads
    // (0: one per core), each block to every consumer; rowDone(r) on the
    // calling thread after the consumers' RowDone, in row order, says
    // whether to yield there (besides a yield at least every 50 ms). At
    // most a few blocks per thread are complete and not yet seen by the
    // calling thread. A failure ends the pass with the error of the first
    // failing row, after the rows before it.
    void Run(const PairPassRows& rows, const std::vector<PairConsumer*>& consumers, int threads,
             const std::function<bool(std::int32_t)>& rowDone) const;

private:
    std::int32_t n_;
    std::unique_ptr<pairs::RowKernel> procrustes_, tangent_;
    std::unique_ptr<pairs::BothRowKernel> both_;
};

// The pairwise statistics of a pass, as the compute that keeps the matrices
// has them: each row's runs and regression sums in column order, added in
// row order, the centred sums about the first pair's distances (2, 1).
class StreamedStatistics final : public PairConsumer {
public:
    StreamedStatistics(std::int32_t n, double firstProcrustes, double firstTangent);
    void Block(const PairBlock& block) override;

    TDistanceRun Procrustes() const;
    TDistanceRun Tangent() const;
    // Of the tangent on the Procrustes distances, over the n(n-1)/2 pairs.
    TRegression Regression() const;

private:
    std::int32_t n_;
    std::vector<TDistanceRun> procrustes_, tangent_;
    TRegressionSums shift_;
    std::vector<TRegressionSums> sums_;
};

} // namespace ovalis
