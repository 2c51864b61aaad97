/*
 * Streams the pairwise distances of n specimens to consumers a block of rows at a time, without
 * filling whole matrices. PairStream builds its kernels once from the data and aligned specimens,
 * normalising the data specimens first. Run cuts the rows into blocks by cost and computes each
 * block's lower or whole rows into a per-worker scratch store. It then hands the block to every
 * consumer, while RowDone reaches them on the calling thread in row order. StreamedStatistics is
 * one such consumer: it keeps each row's extremes, sums and regression sums, and adds them up in
 * row order at the end.
 */
#include "analysis/PairStream.h"

#include "analysis/PairRows.h"
#include "base/Errors.h"
#include "base/Parallel.h"

#include <algorithm>

namespace ovalis {

namespace {

// The work of a block, in tangent distances of 2D data: a few milliseconds.
constexpr double kBlockWork = 512.0 * 1024;
// Blocks per thread complete and not yet seen by the calling thread.
constexpr std::size_t kBlocksAheadPerThread = 4;

// Cells of the lower rows first..r-1.
std::size_t LowerCellsBefore(std::int32_t first, std::int32_t r)
{
    // Row q holds q - 1 lower cells, so rows 1..q-1 hold (q-1)(q-2)/2 of them. For first 3 and r 5
    // that is 6 - 1 = 5, the 2 + 3 cells of rows 3 and 4.
    const auto f = static_cast<std::size_t>(first), q = static_cast<std::size_t>(r);
    return (q - 1) * (q - 2) / 2 - (f - 1) * (f - 2) / 2;
}

} // namespace

const double* PairBlock::row(const Rows& rows, std::int32_t r) const noexcept
{
    // A null base means this kind was not computed for the block.
    if (!rows.base)
        return nullptr;
    // A positive width means whole rows of n cells each; zero means packed lower rows of growing
    // length.
    if (rows.width > 0)
        return rows.base + static_cast<std::size_t>(r - First) * static_cast<std::size_t>(rows.width);
    return rows.base + LowerCellsBefore(First, r);
}

PairStream::PairStream(TdataList& data, const TdataList& aligned, std::int32_t n, std::int32_t dims,
                       std::int32_t landmarks)
    : n_(n)
{
    std::vector<const TSpecimen*> d, a;
    for (std::int32_t i = 0; i < n; ++i) {
        TSpecimen& x = data.Items(i);
        // As the pair loops normalise the specimens before their threads.
        if (n >= 2 && x.csize() != 1.0)
            x.Normalize();
        d.push_back(&x);
        a.push_back(&aligned.Items(i));
    }
    // The kernels' `both` is null unless the data allow one pass for both kinds.
    pairs::PairKernelSet kernels = pairs::PairKernelsOf(d, a, dims, landmarks);
    procrustes_ = std::move(kernels.procrustes);
    tangent_ = std::move(kernels.tangent);
    both_ = std::move(kernels.both);
}

PairStream::~PairStream() = default;

namespace {

void RequirePair(std::int32_t i, std::int32_t j, std::int32_t n)
{
    if (i < 1 || j < 1 || i > n || j > n || i == j)
        throw RangeError();
}

} // namespace

double PairStream::ProcrustesDistance(std::int32_t i, std::int32_t j) const
{
    RequirePair(i, j, n_);
    // Cell takes a lower cell only (r > c), so (i, j) and (j, i) give the same number.
    return procrustes_->Cell(std::max(i, j), std::min(i, j));
}

double PairStream::TangentDistance(std::int32_t i, std::int32_t j) const
{
    RequirePair(i, j, n_);
    return tangent_->Cell(std::max(i, j), std::min(i, j));
}

void PairStream::WholeRow(std::int32_t r, bool procrustes, double* out) const
{
    if (r < 1 || r > n_)
        throw RangeError();
    const pairs::RowKernel& kernel = procrustes ? *procrustes_ : *tangent_;
    // Upper runs first because it may overwrite out[0..r-1], which Lower then fills with cells
    // 1..r-1.
    kernel.Upper(r, out);
    if (r >= 2)
        kernel.Lower(r, r + 1, [out](std::int32_t) { return out; });
    out[r - 1] = 0.0;
}

void PairStream::Run(const PairPassRows& rows, const std::vector<PairConsumer*>& consumers, int threads,
                     const std::function<bool(std::int32_t)>& rowDone) const
{
    const std::int32_t n = n_;
    // Costs of the requested kinds only. For example, 2D raw Procrustes (2) plus tangent (1) gives
    // 3 per pair, so a row of 1000 pairs weighs 3000.
    const double perPair = (rows.Procrustes ? procrustes_->Cost() : 0.0) + (rows.Tangent ? tangent_->Cost() : 0.0);
    // Whole rows start at row 1 and each costs n - 1 pairs; lower rows start at 2, as row 1 has no
    // cells.
    const pairs::RowBlocks blocks(rows.Whole ? 1 : 2, n + 1, kBlockWork, [&](std::int32_t r) {
        return perPair * (rows.Whole ? n - 1.0 : r - 1.0);
    });
    // Each thread's rows of its current block.
    struct Scratch {
        std::vector<double> procrustes, tangent;
    };
    // One scratch per worker index, reused by each block that worker runs.
    std::vector<Scratch> scratch(static_cast<std::size_t>(ResolveThreads(threads)));

    // The store of a block's rows of one kind, and where row r of it starts.
    const auto storeFor = [&](std::vector<double>& store, std::int32_t first, std::int32_t end,
                              PairBlock::Rows& out) {
        const std::size_t cells = rows.Whole ? static_cast<std::size_t>(end - first) * static_cast<std::size_t>(n)
                                             : LowerCellsBefore(first, end);
        // A store of whole rows is read past its last cell by no kernel, but
        // lower rows of one cell may start anywhere: keep one spare cell.
        store.resize(std::max(store.size(), cells + 1));
        out.base = store.data();
        out.width = rows.Whole ? n : 0;
        // The locator holds the store by reference; the store was resized above and is not resized
        // again within the block.
        return [&store, first, whole = rows.Whole, n](std::int32_t r) {
            return store.data() + (whole ? static_cast<std::size_t>(r - first) * static_cast<std::size_t>(n)
                                         : LowerCellsBefore(first, r));
        };
    };
    auto compute = [&](const pairs::RowKernel& kernel, std::vector<double>& store, std::int32_t first,
                       std::int32_t end, PairBlock::Rows& out) {
        const auto at = storeFor(store, first, end, out);
        // Row 1 has no lower cells, yet a whole-row block may start there.
        kernel.Lower(std::max(first, 2), end, at);
        if (rows.Whole)
            for (std::int32_t r = first; r < end; ++r) {
                double* row = at(r);
                kernel.Upper(r, row);
                row[r - 1] = 0.0;
            }
    };
    // Both kinds of the lower rows in one pass where a kernel takes both; on
    // a failure each kind on its own, which meets it as such a pass does.
    const bool together = both_ && rows.Procrustes && rows.Tangent && !rows.Whole;
    auto computeBoth = [&](Scratch& s, std::int32_t first, std::int32_t end, PairBlock& block) {
        const auto p = storeFor(s.procrustes, first, end, block.procrustes_);
        const auto t = storeFor(s.tangent, first, end, block.tangent_);
        // On failure, each kind is recomputed on its own so that the error raised is the one its
        // own kernel meets at the first failing row. If neither recomputation throws, the original
        // error is rethrown.
        try {
            both_->Lower(std::max(first, 2), end, p, t);
        } catch (const Error&) {
            compute(*procrustes_, s.procrustes, first, end, block.procrustes_);
            compute(*tangent_, s.tangent, first, end, block.tangent_);
            throw;
        }
    };

    pairs::RunRows(
        threads, blocks,
        [&](std::int32_t first, std::int32_t end, int worker) {
            Scratch& s = scratch[static_cast<std::size_t>(worker)];
            PairBlock block;
            block.First = first;
            block.End = end;
            block.Worker = worker;
            if (together) {
                computeBoth(s, first, end, block);
            } else {
                if (rows.Procrustes)
                    compute(*procrustes_, s.procrustes, first, end, block.procrustes_);
                if (rows.Tangent)
                    compute(*tangent_, s.tangent, first, end, block.tangent_);
            }
            // The block's rows point into this worker's scratch, which its next block overwrites,
            // so a consumer must take what it keeps during Block.
            for (PairConsumer* c : consumers)
                c->Block(block);
        },
        [&](std::int32_t r) {
            for (PairConsumer* c : consumers)
                c->RowDone(r);
            return rowDone ? rowDone(r) : false;
        },
        kBlocksAheadPerThread * scratch.size());
}

// ---- statistics -------------------------------------------------------------------

StreamedStatistics::StreamedStatistics(std::int32_t n, double firstProcrustes, double firstTangent)
    : n_(n),
      procrustes_(static_cast<std::size_t>(std::max(n, 0)) + 1),
      tangent_(procrustes_.size()),
      shift_(firstProcrustes, firstTangent),
      sums_(procrustes_.size(), shift_)
{
}

void StreamedStatistics::Block(const PairBlock& block)
{
    // Row 1 has no pairs; from row 2 on, x[0] exists, so seeding the extremes with it is valid.
    for (std::int32_t r = std::max(block.First, 2); r < block.End; ++r) {
        const double* x = block.Procrustes(r);
        const double* y = block.Tangent(r);
        const auto at = static_cast<std::size_t>(r);
        // TDistanceRun::Add and TRegressionSums::Add for each pair in column
        // order, the first pair setting both extremes, without a branch.
        double minX = x[0], maxX = x[0], minY = y[0], maxY = y[0];
        double sumX = 0.0, sumY = 0.0;
        // Every row starts from a copy of shift_, built from firstProcrustes and firstTangent.
        TRegressionSums s = shift_;
        for (std::int32_t c = 0; c < r - 1; ++c) {
            const double a = x[c], b = y[c];
            sumX += a;
            sumY += b;
            minX = a < minX ? a : minX;
            maxX = a > maxX ? a : maxX;
            minY = b < minY ? b : minY;
            maxY = b > maxY ? b : maxY;
            s.Add(a, b);
        }
        // Indexed by row number; slots 0 and 1 keep their default runs, since the vectors hold n +
        // 1.
        procrustes_[at] = {minX, maxX, sumX, r - 1};
        tangent_[at] = {minY, maxY, sumY, r - 1};
        sums_[at] = s;
    }
}

namespace {

template <class Run>
Run InRowOrder(const std::vector<Run>& rows)
{
    // Rows are added in index order whichever worker filled them or when, so the totals do not
    // depend on the thread count.
    Run total;
    for (const Run& row : rows)
        total.Add(row);
    return total;
}

} // namespace

TDistanceRun StreamedStatistics::Procrustes() const { return InRowOrder(procrustes_); }
TDistanceRun StreamedStatistics::Tangent() const { return InRowOrder(tangent_); }

TRegression StreamedStatistics::Regression() const
{
    // The pair count n(n-1)/2 is computed in double, e.g. n = 4 gives 4 * 0.5 * 3 = 6, without an
    // integer product.
    return InRowOrder(sums_).Finish(n_ * 0.5 * (n_ - 1));
}

} // namespace ovalis
