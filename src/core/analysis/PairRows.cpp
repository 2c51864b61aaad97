#include "analysis/PairRows.h"

#include "analysis/Fits.h"
#include "base/FloatMath.h"

#include <algorithm>

namespace ovalis::pairs {

namespace {

// Rows a kernel takes at once, at most.
constexpr std::int32_t kMostRowsAtOnce = std::max(kRowsEuclidean, kRowsRho2D);

// The coordinates of a chunk of columns fit in this much cache.
constexpr std::size_t kChunkBytes = 192 * 1024;

// The work of a pair, against a tangent distance of 2D data (1): what makes
// a block of a few milliseconds.
constexpr double kCost2D = 2.0;
constexpr double kCost3D = 64.0;
constexpr double kCostChecked = 32.0;
constexpr double kCostTangent = 1.0;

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
bool StoredAlike(const std::vector<const TSpecimen*>& s, std::int32_t dims, std::int32_t landmarks, bool sameCount)
{
    for (const TSpecimen* x : s) {
        if (x->nDims() != dims || x->nLM() < landmarks || StoredPoints(*x, dims) < landmarks)
            return false;
        if (sameCount && x->nLM() != landmarks)
            return false;
    }
    return true;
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

// Columns per chunk: their coordinates stay in cache while every row of a
// block reads them.
std::int32_t ChunkColumns(std::int32_t coordinates)
{
    const std::size_t perColumn = static_cast<std::size_t>(std::max(coordinates, 1)) * sizeof(double);
    const auto columns = static_cast<std::int32_t>(std::clamp<std::size_t>(kChunkBytes / perColumn, 1, 4096));
    return std::max(columns / PairCoordinates::kLanes, 1) * PairCoordinates::kLanes;
}

// The lower rows first..end-1 in tiles: columns(r, count, c0, c1) for the
// 1-based rows r..r+count-1 (count at most `together`) and 0-based columns
// c0..c1-1, column chunk by column chunk over the rows, each row's columns
// in increasing order.
template <class Columns>
void ForTiles(std::int32_t first, std::int32_t end, std::int32_t chunk, std::int32_t together, Columns columns)
{
    for (std::int32_t c0 = 0; c0 < end - 2; c0 += chunk)
        for (std::int32_t r = std::max(first, c0 + 2); r < end; r += together) {
            // The columns every row of the group has, then each row's own.
            const std::int32_t count = std::min(together, end - r);
            const std::int32_t common = std::min(c0 + chunk, r - 1);
            if (common > c0)
                columns(r, count, c0, common);
            for (std::int32_t q = 1; q < count; ++q) {
                const std::int32_t own = std::min(c0 + chunk, r + q - 1);
                if (own > common)
                    columns(r + q, 1, common, own);
            }
        }
}

// A kernel of PairKernels over the laid-out coordinates: kernel(r0, count,
// c0, c1, rows) for the 0-based rows r0..r0+count-1 (count at most
// `together`) and columns c0..c1-1, column chunk by column chunk over a
// block; upper(r0, c0, c1, row) for the cells (c, r0) of the rows c.
template <class KernelFn, class UpperFn>
class TiledKernel final : public RowKernel {
public:
    TiledKernel(std::int32_t n, std::int32_t chunk, std::int32_t together, double cost, KernelFn kernel, UpperFn upper)
        : n_(n), chunk_(chunk), together_(together), cost_(cost), kernel_(std::move(kernel)), upper_(std::move(upper))
    {
    }

    void Lower(std::int32_t first, std::int32_t end, const RowOut& out) const override
    {
        try {
            ForTiles(first, end, chunk_, together_, [&](std::int32_t r, std::int32_t count, std::int32_t c0,
                                                        std::int32_t c1) { columns(r, count, c0, c1, out); });
        } catch (...) {
            // The failure of the first failing row, as a loop in row order
            // meets it.
            for (std::int32_t r = first; r < end; ++r)
                columns(r, 1, 0, r - 1, out);
            throw;
        }
    }

    void Upper(std::int32_t r, double* row) const override
    {
        if (r < n_)
            upper_(r - 1, r, n_, row);
    }

    double Cell(std::int32_t r, std::int32_t c) const override
    {
        std::vector<double> row(static_cast<std::size_t>(c));
        double* rows[1] = {row.data()};
        kernel_(r - 1, 1, c - 1, c, rows);
        return row.back();
    }

    double Cost() const override { return cost_; }

private:
    // Columns c0..c1-1 of rows r..r+count-1 (1-based).
    void columns(std::int32_t r, std::int32_t count, std::int32_t c0, std::int32_t c1, const RowOut& out) const
    {
        double* rows[kMostRowsAtOnce];
        for (std::int32_t q = 0; q < count; ++q)
            rows[q] = out(r + q);
        kernel_(r - 1, count, c0, c1, rows);
    }

    std::int32_t n_, chunk_, together_;
    double cost_;
    KernelFn kernel_;
    UpperFn upper_;
};

template <class KernelFn, class UpperFn>
std::unique_ptr<RowKernel> MakeTiled(std::int32_t n, std::int32_t chunk, std::int32_t together, double cost,
                                     KernelFn kernel, UpperFn upper)
{
    return std::make_unique<TiledKernel<KernelFn, UpperFn>>(n, chunk, together, cost, std::move(kernel),
                                                        std::move(upper));
}

// The checked routine, pair by pair: for specimens the raw arrays cannot
// serve.
template <class Distance>
class CheckedKernel final : public RowKernel {
public:
    CheckedKernel(std::int32_t n, Distance distance) : n_(n), distance_(std::move(distance)) {}

    void Lower(std::int32_t first, std::int32_t end, const RowOut& out) const override
    {
        for (std::int32_t r = first; r < end; ++r) {
            double* row = out(r);
            for (std::int32_t c = 1; c < r; ++c)
                row[c - 1] = distance_(r, c);
        }
    }

    void Upper(std::int32_t r, double* row) const override
    {
        for (std::int32_t c = r + 1; c <= n_; ++c)
            row[c - 1] = distance_(c, r);
    }

    double Cell(std::int32_t r, std::int32_t c) const override { return distance_(r, c); }
    double Cost() const override { return kCostChecked; }

private:
    std::int32_t n_;
    Distance distance_;
};

template <class Distance>
std::unique_ptr<RowKernel> MakeChecked(std::int32_t n, Distance distance)
{
    return std::make_unique<CheckedKernel<Distance>>(n, std::move(distance));
}

} // namespace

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

namespace {

// The 2D configurations as the Procrustes kernels read them: centred points
// and the centroid sizes, padded like the coordinates with ones (whole
// groups of lanes are read).
struct Layout2D {
    std::shared_ptr<const PairCoordinates> xy;
    std::shared_ptr<const std::vector<double>> sizes;
};

Layout2D Layout2DOf(const std::vector<const TSpecimen*>& s, std::int32_t p)
{
    auto xy = std::make_shared<const PairCoordinates>(CoordinatesOf(s, 2, p, true));
    auto sizes = std::make_shared<std::vector<double>>(xy->Stride(), 1.0);
    for (std::size_t i = 0; i < s.size(); ++i)
        (*sizes)[i] = s[i]->csize();
    return {std::move(xy), std::move(sizes)};
}

std::unique_ptr<RowKernel> Procrustes2D(std::int32_t n, const Layout2D& l)
{
    return MakeTiled(
        n, ChunkColumns(l.xy->Coordinates()), kRowsRho2D, kCost2D,
        [l](std::int32_t r, std::int32_t count, std::int32_t c0, std::int32_t c1, double* const* rows) {
            ProcrustesRhoRows2D(*l.xy, l.sizes->data(), r, count, c0, c1, rows);
        },
        // rho is symmetric to the last bit in 2D.
        [l](std::int32_t r, std::int32_t c0, std::int32_t c1, double* row) {
            double* rows[1] = {row};
            ProcrustesRhoRows2D(*l.xy, l.sizes->data(), r, 1, c0, c1, rows);
        });
}

std::unique_ptr<RowKernel> Euclidean(std::int32_t n, std::shared_ptr<const PairCoordinates> x)
{
    return MakeTiled(
        n, ChunkColumns(x->Coordinates()), kRowsEuclidean, kCostTangent,
        [x](std::int32_t r, std::int32_t count, std::int32_t c0, std::int32_t c1, double* const* rows) {
            EuclideanDistanceRows(*x, r, count, c0, c1, rows);
        },
        // (a - b)^2 = (b - a)^2: symmetric to the last bit.
        [x](std::int32_t r, std::int32_t c0, std::int32_t c1, double* row) {
            double* rows[1] = {row};
            EuclideanDistanceRows(*x, r, 1, c0, c1, rows);
        });
}

bool Raw(const std::vector<const TSpecimen*>& s, std::int32_t dims, std::int32_t& p)
{
    p = s.empty() ? 0 : s[0]->nLM();
    return StoredAlike(s, dims == 2 ? 2 : 3, p, true);
}

bool RawTangent(const std::vector<const TSpecimen*>& s, std::int32_t landmarks, std::int32_t& k)
{
    k = s.empty() ? 2 : s[0]->nDims();
    return (k == 2 || k == 3) && StoredAlike(s, k, landmarks, false);
}

// The checked tangent distance, pair by pair.
std::unique_ptr<RowKernel> CheckedTangent(const std::vector<const TSpecimen*>& s, std::int32_t landmarks)
{
    return MakeChecked(static_cast<std::int32_t>(s.size()), [s, landmarks](std::int32_t r, std::int32_t c) {
        return TangentDistance(*s[static_cast<std::size_t>(r - 1)], *s[static_cast<std::size_t>(c - 1)], landmarks);
    });
}

// Both distances of 2D pairs in one pass over the tiles: the columns of a
// chunk stay in cache for the rows of a block, and each pair's coordinates
// are read once for both.
class Both2D final : public BothRowKernel {
public:
    Both2D(Layout2D data, std::shared_ptr<const PairCoordinates> tangent)
        : data_(std::move(data)), tangent_(std::move(tangent)),
          chunk_(ChunkColumns(data_.xy->Coordinates() + tangent_->Coordinates()))
    {
    }

    void Lower(std::int32_t first, std::int32_t end, const RowOut& procrustes, const RowOut& tangent) const override
    {
        ForTiles(first, end, chunk_, kRowsBoth2D,
                 [&](std::int32_t r, std::int32_t count, std::int32_t c0, std::int32_t c1) {
                     double* rho[kRowsBoth2D];
                     double* distance[kRowsBoth2D];
                     for (std::int32_t q = 0; q < count; ++q) {
                         rho[q] = procrustes(r + q);
                         distance[q] = tangent(r + q);
                     }
                     ProcrustesAndTangentRows2D(*data_.xy, data_.sizes->data(), *tangent_, r - 1, count, c0, c1, rho,
                                                distance);
                 });
    }

private:
    Layout2D data_;
    std::shared_ptr<const PairCoordinates> tangent_;
    std::int32_t chunk_;
};

} // namespace

std::unique_ptr<RowKernel> ProcrustesRowKernel(const std::vector<const TSpecimen*>& s, std::int32_t dims)
{
    const auto n = static_cast<std::int32_t>(s.size());
    std::int32_t p = 0;
    const bool raw = Raw(s, dims, p);
    if (raw && dims == 2)
        return Procrustes2D(n, Layout2DOf(s, p));
    if (raw) {
        auto xyz = std::make_shared<const PairCoordinates>(CoordinatesOf(s, 3, p, false));
        return MakeTiled(
            n, ChunkColumns(3 * p), 1, kCost3D,
            [xyz](std::int32_t r, std::int32_t, std::int32_t c0, std::int32_t c1, double* const* rows) {
                ProcrustesRhoRow3D(*xyz, r, c0, c1, rows[0]);
            },
            [xyz](std::int32_t r, std::int32_t c0, std::int32_t c1, double* row) {
                ProcrustesRhoColumn3D(*xyz, r, c0, c1, row);
            });
    }
    auto at = [s](std::int32_t i) -> const TSpecimen& { return *s[static_cast<std::size_t>(i - 1)]; };
    if (dims == 2)
        return MakeChecked(n, [at](std::int32_t r, std::int32_t c) { return ProcrustesDistance2D(at(r), at(c)).rho; });
    return MakeChecked(n, [at](std::int32_t r, std::int32_t c) {
        return ProcrustesDistance3D(at(r).nLM(), LandmarksXYZ(at(r)), LandmarksXYZ(at(c))).rho;
    });
}

std::unique_ptr<RowKernel> TangentRowKernel(const std::vector<const TSpecimen*>& s, std::int32_t landmarks)
{
    std::int32_t k = 2;
    if (RawTangent(s, landmarks, k))
        return Euclidean(static_cast<std::int32_t>(s.size()),
                         std::make_shared<const PairCoordinates>(CoordinatesOf(s, k, landmarks, false)));
    return CheckedTangent(s, landmarks);
}

PairKernelSet PairKernelsOf(const std::vector<const TSpecimen*>& data, const std::vector<const TSpecimen*>& aligned,
                            std::int32_t dims, std::int32_t landmarks)
{
    const auto n = static_cast<std::int32_t>(data.size());
    std::int32_t p = 0, k = 2;
    if (dims == 2 && Raw(data, 2, p) && RawTangent(aligned, landmarks, k) && k == 2 && landmarks == p) {
        // One layout of each for the kernels of each kind and the one of both.
        const Layout2D layout = Layout2DOf(data, p);
        auto tangent = std::make_shared<const PairCoordinates>(CoordinatesOf(aligned, 2, landmarks, false));
        return {Procrustes2D(n, layout), Euclidean(n, tangent), std::make_unique<Both2D>(layout, tangent)};
    }
    return {ProcrustesRowKernel(data, dims), TangentRowKernel(aligned, landmarks), nullptr};
}

} // namespace ovalis::pairs
