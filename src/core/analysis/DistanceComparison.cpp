/*
 * Fills half-kind matrices with the Procrustes and tangent distance of every pair of specimens,
 * and vectors with each specimen's distances to a reference, then fits tangent on Procrustes
 * distance over either set. The pair routines hand a row kernel to FillHalf, where RunRows splits
 * the rows into blocks over threads and each row is written straight into the half store through
 * HalfRow. One run or one set of sums is kept per row, and these are added afterwards in row
 * order, so the rounding is the same for any thread count.
 */
#include "analysis/DistanceComparison.h"

#include "analysis/Fits.h"
#include "analysis/PairRows.h"
#include "base/Errors.h"
#include "base/FloatMath.h"
#include "base/Parallel.h"
#include "base/Platform.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

namespace ovalis {

namespace {

using pairs::RowBlocks;
using pairs::RunRows;

// The work of one block, in pairs of the cheapest kind (a tangent distance
// of 2D data): a few milliseconds, so the calling thread, which takes blocks
// too, is soon back to show progress.
constexpr double kBlockWork = 512.0 * 1024;
// Pairs per block of the regression loop, where a pair costs only a few additions rather than a
// kernel's distance.
constexpr double kPairsRegression = 1024.0 * 1024;
constexpr double kSpecimensToReference = 256;

void NormaliseUnlessUnit(TSpecimen& s)
{
    if (s.csize() != 1.0)
        s.Normalize();
}

// The first n specimens of a list (the list's own range test applies).
template <class List>
auto SpecimensOf(List& list, std::int32_t n)
{
    using Specimen = std::remove_reference_t<decltype(list.Items(0))>;
    std::vector<Specimen*> s;
    s.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (std::int32_t i = 0; i < n; ++i)
        s.push_back(&list.Items(i));
    return s;
}

void RequireHalfMatrix(const Tmatrix& D, std::int32_t n)
{
    // Guards the raw pointer arithmetic of HalfRow: the store must be of a half kind with at least
    // n rows, and n must not be negative.
    if (!IsHalfKind(D.kind()) || n < 0 || D.nRows() < static_cast<std::uint32_t>(n))
        throw RangeError();
}

int GaugeBand(long long i, long long n, int width, int offset)
{
    // Integer division in long long after the product: width 25, row 40 of 100 and offset 25 give
    // 25*40/100 + 25 = 35.
    return static_cast<int>(width * i / n + offset);
}

// Row r (1-based) of a half store: cell (r, c) is at [c - 1].
double* HalfRow(double* half, std::int32_t r)
{
    // HalfIndex(r, 1) - 1 is the offset of cell (r, 1), so the returned pointer puts cell (r, c)
    // at [c - 1] and the diagonal at [r - 1].
    return half + (Tmatrix::HalfIndex(static_cast<std::size_t>(r), 1) - 1);
}
const double* HalfRow(const double* half, std::int32_t r)
{
    return half + (Tmatrix::HalfIndex(static_cast<std::size_t>(r), 1) - 1);
}

// The lower triangle of D from a kernel: the distances of every pair, the
// diagonal 0, and for each row the run of its distances in column order;
// returns the rows' runs added in row order.
template <class RowDone>
TDistanceRun FillHalf(const pairs::RowKernel& kernel, std::int32_t n, Tmatrix& D, int threads, RowDone rowDone)
{
    RequireHalfMatrix(D, n);
    double* half = D.halfData();
    // Cell (1, 1) is the only cell of row 1; it is set here, before any block runs.
    if (n >= 1)
        half[0] = 0.0;
    std::vector<TDistanceRun> runs(static_cast<std::size_t>(n > 0 ? n : 0) + 1);
    RunRows(
        threads, pairs::PairRows(n, kBlockWork / kernel.Cost()),
        [&](std::int32_t first, std::int32_t end, int) {
            kernel.Lower(first, end, [half](std::int32_t r) { return HalfRow(half, r); });
            for (std::int32_t r = first; r < end; ++r) {
                double* row = HalfRow(half, r);
                TDistanceRun& run = runs[static_cast<std::size_t>(r)];
                // Read back after the kernel, in column order per row, so a row's run does not
                // depend on where the block boundaries fall.
                for (std::int32_t c = 0; c < r - 1; ++c)
                    run.Add(row[c]);
                row[r - 1] = 0.0;
            }
        },
        rowDone);
    TDistanceRun total;
    // Rows are added in row order: with rows 2 and 3, Sum is d(2,1) + (d(3,1) + d(3,2)) for any
    // thread count.
    for (const TDistanceRun& row : runs)
        total.Add(row);
    return total;
}

} // namespace

TDistanceRun PairwiseProcrustesDistances(TdataList& data, std::int32_t n, std::int32_t dims, Tmatrix& D,
                                         GaugeDisplay& gauge, int threads)
{
    RequireHalfMatrix(D, n);
    const std::vector<TSpecimen*> s = SpecimensOf(data, n);
    // Each specimen once, before the threads read them.
    if (n >= 2)
        for (TSpecimen* x : s)
            NormaliseUnlessUnit(*x);
    const auto kernel = pairs::ProcrustesRowKernel(std::vector<const TSpecimen*>(s.begin(), s.end()), dims);
    return FillHalf(*kernel, n, D, threads, [&](std::int32_t r) {
        // Only every 10th row moves the gauge here, and that row is the one that yields: n = 200,
        // r = 40 gives position 5.
        if (r % 10 != 0)
            return false;
        gauge.SetGaugePosition(GaugeBand(r, n, 25, 0));
        return true;
    });
}

TDistanceRun PairwiseTangentDistances(const TdataList& aligned, std::int32_t n, std::int32_t landmarks, Tmatrix& D,
                                      GaugeDisplay& gauge, int threads)
{
    RequireHalfMatrix(D, n);
    const auto kernel = pairs::TangentRowKernel(SpecimensOf(aligned, n), landmarks);
    return FillHalf(*kernel, n, D, threads, [&](std::int32_t r) {
        // Every row moves the gauge, from 25 up: n = 200, r = 100 gives 37.
        gauge.SetGaugePosition(GaugeBand(r, n, 25, 25));
        return r % 10 == 0;
    });
}

// Sxx at most count * 1e-26 means a root mean square x of at most kRoundingDistance; for 3 pairs
// the bound is 3e-26.
TRegression TRegressionSums::Finish(double count) const
{
    TRegression r;
    // Every Procrustes distance 0 but for rounding: no line to fit, and the
    // reason is the data's.
    if (Sxx <= count * (kRoundingDistance * kRoundingDistance))
        throw FloatingPointError(FloatingPointError::Kind::InvalidOperation, kAllOfOneShape);
    // Least squares through the origin: slope Sxy / Sxx, correlation Sxy / sqrt(Sxx Syy) without
    // centring, error the root mean square of x - y.
    r.Slope = fp::div(Sxy, Sxx);
    r.Correlation = fp::div(Sxy, fp::sqrt(Sxx * Syy));
    r.Error = fp::sqrt(fp::div(See, count));
    // Centred sums from the shifted ones, as sum (u - mean u)^2 = Suu - Su^2 / count; shifting
    // every value leaves the centred sums unchanged.
    const double cuu = Suu - Su * Su / count;
    const double cvv = Svv - Sv * Sv / count;
    const double cuv = Suv - Su * Sv / count;
    // Rounding can carry the ratio just past 1, so it is capped; with no spread in either distance
    // the result is NaN.
    r.PearsonR2 = cuu > 0.0 && cvv > 0.0 ? std::min(cuv * cuv / (cuu * cvv), 1.0)
                                         : std::numeric_limits<double>::quiet_NaN();
    return r;
}

TRegression PairRegression(const Tmatrix& procrustesD, const Tmatrix& tangentD, std::int32_t n, GaugeDisplay& gauge,
                           int threads)
{
    RequireHalfMatrix(procrustesD, n);
    RequireHalfMatrix(tangentD, n);
    const double* x = procrustesD.halfData();
    const double* y = tangentD.halfData();
    // The shift: the first pair, (2, 1).
    const TRegressionSums shifted = n >= 2 ? TRegressionSums(x[1], y[1]) : TRegressionSums();
    // Every row starts as the shift alone with zero sums, so all rows take u and v about the same
    // values; adding sums leaves Kx and Ky as they are.
    std::vector<TRegressionSums> rows(static_cast<std::size_t>(n > 0 ? n : 0) + 1, shifted);
    RunRows(
        threads, pairs::PairRows(n, kPairsRegression),
        [&](std::int32_t first, std::int32_t end, int) {
            for (std::int32_t r = first; r < end; ++r) {
                const double* xr = HalfRow(x, r);
                const double* yr = HalfRow(y, r);
                TRegressionSums& sums = rows[static_cast<std::size_t>(r)];
                for (std::int32_t c = 0; c < r - 1; ++c)
                    sums.Add(xr[c], yr[c]);
            }
        },
        [&](std::int32_t r) {
            gauge.SetGaugePosition(GaugeBand(r, n, 49, 50));
            return false;
        });
    TRegressionSums sums = shifted;
    for (const TRegressionSums& row : rows)
        sums.Add(row);
    // The pair count in double, so n(n-1) cannot overflow int: n = 4 gives 6.
    return sums.Finish(n * 0.5 * (n - 1));
}

void DistancesToReference(TdataList& data, const TdataList& aligned, const TSpecimen& reference, std::int32_t n,
                          std::int32_t dims, std::int32_t landmarks, TVect& procrustesD, TVect& tangentD,
                          TDistanceRun& procrustes, TDistanceRun& tangent, int threads)
{
    procrustes = {};
    tangent = {};
    const std::vector<TSpecimen*> s = SpecimensOf(data, n);
    for (TSpecimen* x : s)
        NormaliseUnlessUnit(*x);
    const RowBlocks blocks(1, n + 1, kSpecimensToReference, [](std::int32_t) { return 1.0; });
    RunRows(
        threads, blocks,
        [&](std::int32_t first, std::int32_t end, int) {
            for (std::int32_t i = first; i < end; ++i) {
                const TSpecimen& x = *s[static_cast<std::size_t>(i - 1)];
                try {
                    const double rho
                        = dims == 2 ? ProcrustesDistance2D(x, reference).rho
                                    : ProcrustesDistance3D(x.nLM(), LandmarksXYZ(x), LandmarksXYZ(reference)).rho;
                    procrustesD.Puti(i, rho);
                    tangentD.Puti(i, pairs::TangentDistance(aligned.Items(i - 1), reference, landmarks));
                } catch (Error& e) {
                    // A place already set by a deeper routine is kept, 0 meaning none yet; the
                    // error then goes on unchanged.
                    if (e.Place().specimen == 0) {
                        e.Place().specimen = i;
                        e.Place().specimenId = x.ID();
                    }
                    throw;
                }
            }
        },
        [&](std::int32_t i) {
            // The runs in specimen order, on this thread.
            procrustes.Add(procrustesD.geti(i));
            tangent.Add(tangentD.geti(i));
            return i % 10 == 0;
        });
}

TRegression ReferenceRegression(const TVect& procrustesD, const TVect& tangentD, std::int32_t n, GaugeDisplay& gauge)
{
    // The shift is specimen 1. With n = 0 the sums stay zero and Finish(0) throws, as 0 <= 0 *
    // 1e-26.
    TRegressionSums sums = n >= 1 ? TRegressionSums(procrustesD.geti(1), tangentD.geti(1)) : TRegressionSums();
    for (std::int32_t i = 1; i <= n; ++i) {
        sums.Add(procrustesD.geti(i), tangentD.geti(i));
        gauge.SetGaugePosition(GaugeBand(i, n, 49, 50));
    }
    return sums.Finish(n);
}

} // namespace ovalis
