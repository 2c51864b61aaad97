#include "analysis/DistanceComparison.h"

#include "analysis/Fits.h"
#include "analysis/PairKernels.h"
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

// Rows of a block at most: a chunk of columns is read from memory once for
// all of them.
constexpr std::int32_t kRowsPerBlock = 64;

// The work of one block, in pairs (or specimens): a few milliseconds, so the
// calling thread, which takes blocks too, is soon back to show progress.
constexpr double kPairs2D = 256.0 * 1024;
constexpr double kPairs3D = 8.0 * 1024;
constexpr double kPairsChecked = 16.0 * 1024;
constexpr double kPairsTangent = 512.0 * 1024;
constexpr double kPairsRegression = 1024.0 * 1024;
constexpr double kSpecimensToReference = 256;

// Rows a kernel takes at once, at most.
constexpr std::int32_t kMostRowsAtOnce = kRowsEuclidean;

// The coordinates of a chunk of columns fit in this much cache.
constexpr std::size_t kChunkBytes = 192 * 1024;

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

std::int32_t StoredPoints(const TSpecimen& s, std::int32_t dims)
{
    if (dims == 2)
        return s.xy() ? s.xy()->n() : -1;
    if (dims == 3)
        return s.xyz() ? s.xyz()->n() : -1;
    return -1;
}

// Whether every specimen keeps at least `landmarks` landmarks, counted and
// stored, in the array of `dims`: then the raw arrays can be read for them.
template <class Specimen>
bool StoredAlike(const std::vector<Specimen*>& s, std::int32_t dims, std::int32_t landmarks, bool sameCount)
{
    for (const Specimen* x : s) {
        if (x->nDims() != dims || x->nLM() < landmarks || StoredPoints(*x, dims) < landmarks)
            return false;
        if (sameCount && x->nLM() != landmarks)
            return false;
    }
    return true;
}

void RequireHalfMatrix(const Tmatrix& D, std::int32_t n)
{
    if (!IsHalfKind(D.kind()) || n < 0 || D.nRows() < static_cast<std::uint32_t>(n))
        throw RangeError();
}

int GaugeBand(long long i, long long n, int width, int offset)
{
    return static_cast<int>(width * i / n + offset);
}

// Row r (1-based) of a half store: cell (r, c) is at [c - 1].
double* HalfRow(double* half, std::int32_t r)
{
    return half + (Tmatrix::HalfIndex(static_cast<std::size_t>(r), 1) - 1);
}
const double* HalfRow(const double* half, std::int32_t r)
{
    return half + (Tmatrix::HalfIndex(static_cast<std::size_t>(r), 1) - 1);
}

// Rows first..end-1 of a loop cut into blocks of about `work` units, row r
// costing cost(r), and at most kRowsPerBlock rows. The cut depends only on
// the loop, never on the number of threads.
class RowBlocks {
public:
    template <class Cost>
    RowBlocks(std::int32_t first, std::int32_t end, double work, Cost cost)
    {
        double sum = 0.0;
        for (std::int32_t r = first; r < end; ++r) {
            if (starts_.empty() || sum >= work || r - starts_.back() >= kRowsPerBlock) {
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

RowBlocks PairRows(std::int32_t n, double pairs)
{
    return RowBlocks(2, n + 1, pairs, [](std::int32_t r) { return r - 1.0; });
}

// Runs work(first, end) for the blocks on `threads` threads. On the calling
// thread, rowDone(r) sees every row in order as the rows complete and says
// whether the loop yields after it; a long loop also yields at least every
// 50 ms between its blocks.
template <class Work, class RowDone>
void RunRows(int threads, const RowBlocks& blocks, Work work, RowDone rowDone)
{
    if (blocks.Count() == 0)
        return;
    std::int32_t next = blocks.First(0);
    YieldPacer pacer;
    ParallelBlocks(
        threads, blocks.Count(), [&](std::size_t b) { work(blocks.First(b), blocks.End(b)); },
        [&](std::size_t done) {
            const std::int32_t upTo = done < blocks.Count() ? blocks.First(done) : blocks.End(done - 1);
            for (; next < upTo; ++next)
                if (rowDone(next))
                    pacer.Yield();
            if (done < blocks.Count())
                pacer.Tick();
        });
}

// Columns per chunk: their coordinates stay in cache while every row of a
// block reads them.
std::int32_t ChunkColumns(std::int32_t coordinates)
{
    const std::size_t perColumn = static_cast<std::size_t>(std::max(coordinates, 1)) * sizeof(double);
    const auto columns = static_cast<std::int32_t>(std::clamp<std::size_t>(kChunkBytes / perColumn, 1, 4096));
    return std::max(columns / PairCoordinates::kLanes, 1) * PairCoordinates::kLanes;
}

// A pair loop over the lower triangle of D: the distances of every pair, the
// diagonal 0, and for each row the run of its distances in column order;
// returns the rows' runs added in row order.
class PairLoop {
public:
    PairLoop(std::int32_t n, Tmatrix& D) : n_(n), half_(D.halfData()), runs_(static_cast<std::size_t>(n) + 1)
    {
        RequireHalfMatrix(D, n);
        if (n >= 1)
            half_[0] = 0.0;
    }

    // kernel(r0, count, c0, c1, rows) as the kernels of PairKernels
    // (0-based rows r0..r0+count-1, count at most `together`, columns
    // c0..c1-1), column chunk by column chunk over a block.
    template <class Kernel, class RowDone>
    TDistanceRun Tiled(double pairs, std::int32_t chunk, std::int32_t together, int threads, Kernel kernel,
                       RowDone rowDone)
    {
        RunRows(
            threads, PairRows(n_, pairs),
            [&](std::int32_t first, std::int32_t end) {
                try {
                    for (std::int32_t c0 = 0; c0 < end - 2; c0 += chunk)
                        for (std::int32_t r = std::max(first, c0 + 2); r < end; r += together) {
                            // The columns every row of the group has, then
                            // each row's own.
                            const std::int32_t count = std::min(together, end - r);
                            const std::int32_t common = std::min(c0 + chunk, r - 1);
                            columns(r, count, c0, common, kernel);
                            for (std::int32_t q = 1; q < count; ++q)
                                columns(r + q, 1, common, std::min(c0 + chunk, r + q - 1), kernel);
                        }
                } catch (...) {
                    // The failure of the first failing row, as a loop in row
                    // order meets it.
                    rowsInOrder(first, end, [&](std::int32_t r) { columns(r, 1, 0, r - 1, kernel); });
                    throw;
                }
                diagonal(first, end);
            },
            rowDone);
        return Total();
    }

    // distance(r, c), 1-based, pair by pair in row order.
    template <class Distance, class RowDone>
    TDistanceRun PairByPair(double pairs, int threads, Distance distance, RowDone rowDone)
    {
        RunRows(
            threads, PairRows(n_, pairs),
            [&](std::int32_t first, std::int32_t end) {
                rowsInOrder(first, end, [&](std::int32_t r) {
                    double* row = HalfRow(half_, r);
                    for (std::int32_t c = 1; c < r; ++c) {
                        row[c - 1] = distance(r, c);
                        runs_[static_cast<std::size_t>(r)].Add(row[c - 1]);
                    }
                });
                diagonal(first, end);
            },
            rowDone);
        return Total();
    }

private:
    // Columns c0..c1-1 of rows r..r+count-1, each row's run in column order.
    template <class Kernel>
    void columns(std::int32_t r, std::int32_t count, std::int32_t c0, std::int32_t c1, Kernel& kernel)
    {
        if (c1 <= c0)
            return;
        double* rows[kMostRowsAtOnce];
        for (std::int32_t q = 0; q < count; ++q)
            rows[q] = HalfRow(half_, r + q);
        kernel(r - 1, count, c0, c1, rows);
        for (std::int32_t q = 0; q < count; ++q) {
            TDistanceRun& run = runs_[static_cast<std::size_t>(r + q)];
            for (std::int32_t c = c0; c < c1; ++c)
                run.Add(rows[q][c]);
        }
    }

    template <class Row>
    void rowsInOrder(std::int32_t first, std::int32_t end, Row row)
    {
        for (std::int32_t r = first; r < end; ++r) {
            runs_[static_cast<std::size_t>(r)] = {};
            row(r);
        }
    }

    void diagonal(std::int32_t first, std::int32_t end)
    {
        for (std::int32_t r = first; r < end; ++r)
            HalfRow(half_, r)[r - 1] = 0.0;
    }

    TDistanceRun Total() const
    {
        TDistanceRun total;
        for (const TDistanceRun& row : runs_)
            total.Add(row);
        return total;
    }

    std::int32_t n_;
    double* half_;
    std::vector<TDistanceRun> runs_;
};

double TangentDistance(const TSpecimen& a, const TSpecimen& b, std::int32_t landmarks)
{
    double ss = 0.0;
    for (std::int32_t l = 1; l <= landmarks; ++l)
        for (std::int32_t c = 1; c <= a.nDims(); ++c) {
            const double d = a.getXY3(l, c) - b.getXY3(l, c);
            ss += d * d;
        }
    return fp::sqrt(ss);
}

// Landmarks 1..landmarks of each specimen, coordinate by coordinate; 2D
// points centred on the stored centroid when `centred`.
PairCoordinates CoordinatesOf(const std::vector<const TSpecimen*>& s, std::int32_t dims, std::int32_t landmarks,
                              bool centred)
{
    const auto n = static_cast<std::int32_t>(s.size());
    PairCoordinates x(n, landmarks * dims);
    for (std::int32_t i = 0; i < n; ++i) {
        const TSpecimen& a = *s[static_cast<std::size_t>(i)];
        for (std::int32_t l = 0; l < landmarks; ++l) {
            if (dims == 2) {
                const Tcoords q = a.xy()->data()[l];
                const Tcoords3 o = centred ? a.Centroid() : Tcoords3{};
                x.Coordinate(2 * l)[i] = centred ? q.x - o.x : q.x;
                x.Coordinate(2 * l + 1)[i] = centred ? q.y - o.y : q.y;
            } else {
                const Tcoords3 q = a.xyz()->data()[l];
                x.Coordinate(3 * l)[i] = q.x;
                x.Coordinate(3 * l + 1)[i] = q.y;
                x.Coordinate(3 * l + 2)[i] = q.z;
            }
        }
    }
    return x;
}

struct RegressionSums {
    double Sxx = 0.0, Syy = 0.0, Sxy = 0.0, See = 0.0;
    // For the centred correlation: sums of u = x - Kx and v = y - Ky about a
    // shift near the data (the first values), so that taking the means out
    // at the end does not cost the digits it would about the origin.
    double Kx = 0.0, Ky = 0.0;
    double Su = 0.0, Sv = 0.0, Suu = 0.0, Svv = 0.0, Suv = 0.0;

    RegressionSums() = default;
    RegressionSums(double kx, double ky) : Kx(kx), Ky(ky) {}

    void Add(double x, double y) noexcept
    {
        Sxx += x * x;
        Syy += y * y;
        Sxy += x * y;
        See += (x - y) * (x - y);
        const double u = x - Kx, v = y - Ky;
        Su += u;
        Sv += v;
        Suu += u * u;
        Svv += v * v;
        Suv += u * v;
    }

    // The sums of `later`, taken about the same shift.
    void Add(const RegressionSums& later) noexcept
    {
        Sxx += later.Sxx;
        Syy += later.Syy;
        Sxy += later.Sxy;
        See += later.See;
        Su += later.Su;
        Sv += later.Sv;
        Suu += later.Suu;
        Svv += later.Svv;
        Suv += later.Suv;
    }

    TRegression Finish(double count) const
    {
        TRegression r;
        r.Slope = fp::div(Sxy, Sxx);
        r.Correlation = fp::div(Sxy, fp::sqrt(Sxx * Syy));
        r.Error = fp::sqrt(fp::div(See, count));
        const double cuu = Suu - Su * Su / count;
        const double cvv = Svv - Sv * Sv / count;
        const double cuv = Suv - Su * Sv / count;
        r.PearsonR2 = cuu > 0.0 && cvv > 0.0 ? std::min(cuv * cuv / (cuu * cvv), 1.0)
                                             : std::numeric_limits<double>::quiet_NaN();
        return r;
    }
};

} // namespace

TDistanceRun PairwiseProcrustesDistances(TdataList& data, std::int32_t n, std::int32_t dims, Tmatrix& D,
                                         GaugeDisplay& gauge, int threads)
{
    PairLoop loop(n, D);
    const std::vector<TSpecimen*> s = SpecimensOf(data, n);
    // Each specimen once, before the threads read them.
    if (n >= 2)
        for (TSpecimen* x : s)
            NormaliseUnlessUnit(*x);
    const std::vector<const TSpecimen*> cs(s.begin(), s.end());
    const std::int32_t p = n > 0 ? s[0]->nLM() : 0;
    const bool raw = StoredAlike(s, dims == 2 ? 2 : 3, p, true);
    auto rowDone = [&](std::int32_t r) {
        if (r % 10 != 0)
            return false;
        gauge.SetGaugePosition(GaugeBand(r, n, 25, 0));
        return true;
    };

    if (raw && dims == 2) {
        const PairCoordinates xy = CoordinatesOf(cs, 2, p, true);
        // Padded like the coordinates: the kernel reads whole groups of lanes.
        std::vector<double> sizes(xy.Stride(), 1.0);
        for (std::size_t i = 0; i < s.size(); ++i)
            sizes[i] = s[i]->csize();
        return loop.Tiled(
            kPairs2D, ChunkColumns(2 * p), 1, threads,
            [&](std::int32_t r, std::int32_t, std::int32_t c0, std::int32_t c1, double* const* rows) {
                ProcrustesRhoRow2D(xy, sizes.data(), r, c0, c1, rows[0]);
            },
            rowDone);
    }
    if (raw) {
        const PairCoordinates xyz = CoordinatesOf(cs, 3, p, false);
        return loop.Tiled(
            kPairs3D, ChunkColumns(3 * p), 1, threads,
            [&](std::int32_t r, std::int32_t, std::int32_t c0, std::int32_t c1, double* const* rows) {
                ProcrustesRhoRow3D(xyz, r, c0, c1, rows[0]);
            },
            rowDone);
    }
    const auto at = [&](std::int32_t i) -> const TSpecimen& { return *cs[static_cast<std::size_t>(i - 1)]; };
    if (dims == 2)
        return loop.PairByPair(
            kPairsChecked, threads,
            [&](std::int32_t r, std::int32_t c) { return ProcrustesDistance2D(at(r), at(c)).rho; }, rowDone);
    return loop.PairByPair(
        kPairsChecked, threads,
        [&](std::int32_t r, std::int32_t c) {
            return ProcrustesDistance3D(at(r).nLM(), LandmarksXYZ(at(r)), LandmarksXYZ(at(c))).rho;
        },
        rowDone);
}

TDistanceRun PairwiseTangentDistances(const TdataList& aligned, std::int32_t n, std::int32_t landmarks, Tmatrix& D,
                                      GaugeDisplay& gauge, int threads)
{
    PairLoop loop(n, D);
    const std::vector<const TSpecimen*> s = SpecimensOf(aligned, n);
    const std::int32_t k = n > 0 ? s[0]->nDims() : 2;
    const bool raw = (k == 2 || k == 3) && StoredAlike(s, k, landmarks, false);
    auto rowDone = [&](std::int32_t r) {
        gauge.SetGaugePosition(GaugeBand(r, n, 25, 25));
        return r % 10 == 0;
    };

    if (raw) {
        const PairCoordinates x = CoordinatesOf(s, k, landmarks, false);
        return loop.Tiled(
            kPairsTangent, ChunkColumns(k * landmarks), kRowsEuclidean, threads,
            [&](std::int32_t r, std::int32_t count, std::int32_t c0, std::int32_t c1, double* const* rows) {
                EuclideanDistanceRows(x, r, count, c0, c1, rows);
            },
            rowDone);
    }
    return loop.PairByPair(
        kPairsChecked, threads,
        [&](std::int32_t r, std::int32_t c) {
            return TangentDistance(*s[static_cast<std::size_t>(r - 1)], *s[static_cast<std::size_t>(c - 1)], landmarks);
        },
        rowDone);
}

TRegression PairRegression(const Tmatrix& procrustesD, const Tmatrix& tangentD, std::int32_t n, GaugeDisplay& gauge,
                           int threads)
{
    RequireHalfMatrix(procrustesD, n);
    RequireHalfMatrix(tangentD, n);
    const double* x = procrustesD.halfData();
    const double* y = tangentD.halfData();
    // The shift: the first pair, (2, 1).
    const RegressionSums shifted = n >= 2 ? RegressionSums(x[1], y[1]) : RegressionSums();
    std::vector<RegressionSums> rows(static_cast<std::size_t>(n > 0 ? n : 0) + 1, shifted);
    RunRows(
        threads, PairRows(n, kPairsRegression),
        [&](std::int32_t first, std::int32_t end) {
            for (std::int32_t r = first; r < end; ++r) {
                const double* xr = HalfRow(x, r);
                const double* yr = HalfRow(y, r);
                RegressionSums& sums = rows[static_cast<std::size_t>(r)];
                for (std::int32_t c = 0; c < r - 1; ++c)
                    sums.Add(xr[c], yr[c]);
            }
        },
        [&](std::int32_t r) {
            gauge.SetGaugePosition(GaugeBand(r, n, 49, 50));
            return false;
        });
    RegressionSums sums = shifted;
    for (const RegressionSums& row : rows)
        sums.Add(row);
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
        [&](std::int32_t first, std::int32_t end) {
            for (std::int32_t i = first; i < end; ++i) {
                const TSpecimen& x = *s[static_cast<std::size_t>(i - 1)];
                try {
                    const double rho
                        = dims == 2 ? ProcrustesDistance2D(x, reference).rho
                                    : ProcrustesDistance3D(x.nLM(), LandmarksXYZ(x), LandmarksXYZ(reference)).rho;
                    procrustesD.Puti(i, rho);
                    tangentD.Puti(i, TangentDistance(aligned.Items(i - 1), reference, landmarks));
                } catch (Error& e) {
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
    RegressionSums sums = n >= 1 ? RegressionSums(procrustesD.geti(1), tangentD.geti(1)) : RegressionSums();
    for (std::int32_t i = 1; i <= n; ++i) {
        sums.Add(procrustesD.geti(i), tangentD.geti(i));
        gauge.SetGaugePosition(GaugeBand(i, n, 49, 50));
    }
    return sums.Finish(n);
}

} // namespace ovalis
