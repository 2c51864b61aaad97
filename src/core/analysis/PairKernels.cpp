#include "analysis/PairKernels.h"

#include "analysis/Fits.h"
#include "analysis/LaneMath.h"
#include "analysis/LaneRotations.h"
#include "analysis/LinearAlgebra.h"
#include "base/FloatMath.h"
#include "base/PortableMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Wider vectors where the processor has them, chosen once when the program
// loads; a build for the baseline x86-64 still runs everywhere.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define OVALIS_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
// The arc functions and half turns of the 2D pairs in lanes of eight: worth
// it where the clones have wide vectors; elsewhere (WebAssembly's two lanes)
// the lanes' masks cost more than the one-value routines, whose bits they
// have.
constexpr bool kArcLanes = true;
#else
#define OVALIS_VECTOR_CLONES
constexpr bool kArcLanes = false;
#endif

// GCC keeps each lane's sums in registers when it is told to unroll the
// lanes' loops; clang vectorises those loops by itself (for WebAssembly as
// well), and unrolling them first would keep it from doing so.
#define OVALIS_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define OVALIS_UNROLL(n)
#else
#define OVALIS_UNROLL(n) OVALIS_PRAGMA(GCC unroll n)
#endif

namespace ovalis {

namespace {

constexpr std::int32_t kGroup = PairCoordinates::kLanes;
constexpr std::size_t kAlignment = 64; // a cache line, and a whole AVX-512 vector

// Columns a kernel takes at once (a divisor of kGroup): with the rows taken
// at once, enough independent sums to keep the vector units busy, few enough
// to stay in registers.
constexpr std::int32_t kLanes2D = kArcLanes ? 8 : 16;
constexpr std::int32_t kLanes3D = ::ovalis::lanes::kLanes;
static_assert(kRotationLanes == kLanes3D);
constexpr std::int32_t kLanesEuclidean = 16;
static_assert(kGroup % kLanes2D == 0 && kGroup % kLanes3D == 0 && kGroup % kLanesEuclidean == 0);

std::size_t PaddedStride(std::int32_t n)
{
    // One spare group of lanes, so that a group starting anywhere below n
    // stays inside the store.
    const auto count = static_cast<std::size_t>(n > 0 ? n : 0) + kGroup;
    return (count + kGroup - 1) / kGroup * kGroup;
}

} // namespace

PairCoordinates::PairCoordinates(std::int32_t n, std::int32_t coordinates)
    : n_(n),
      coordinates_(coordinates),
      stride_(PaddedStride(n)),
      store_(static_cast<std::size_t>(coordinates > 0 ? coordinates : 0) * stride_ + kAlignment / sizeof(double))
{
    // Aligned runs: a group of lanes at a multiple of kLanes is whole loads.
    const auto address = reinterpret_cast<std::uintptr_t>(store_.data());
    base_ = store_.data() + ((kAlignment - address % kAlignment) % kAlignment) / sizeof(double);
}

namespace {

// The root of a sum of squares in the lanes from column c.
template <std::int32_t L>
[[gnu::always_inline]] inline void RootsOfSums(std::int32_t c, std::int32_t lanes, const double* ss, double* row)
{
    double root[L];
OVALIS_UNROLL(16)
    for (std::int32_t j = 0; j < L; ++j)
        root[j] = std::sqrt(ss[j]);
    for (std::int32_t j = 0; j < lanes; ++j)
        // A sum that is not a finite number takes the checked root, which
        // raises its error.
        row[c + j] = ss[j] <= DBL_MAX ? root[j] : fp::sqrt(ss[j]);
}

// Euclidean distance of rows r..r+R-1 to columns c0..c1-1.
template <std::int32_t R>
[[gnu::always_inline]] inline void EuclideanRows(const PairCoordinates& x, std::int32_t r, std::int32_t c0,
                                                 std::int32_t c1, double* const* rows)
{
    constexpr std::int32_t kLanes = kLanesEuclidean;
    const std::int32_t coordinates = x.Coordinates();
    const std::size_t stride = x.Stride();
    const double* const base = x.Coordinate(0);
    for (std::int32_t c = c0; c < c1; c += kLanes) {
        double ss[R][kLanes] = {};
        for (std::int32_t k = 0; k < coordinates; ++k) {
            const double* b = base + static_cast<std::size_t>(k) * stride;
            double a[R];
            for (std::int32_t q = 0; q < R; ++q)
                a[q] = b[r + q];
            b += c;
OVALIS_UNROLL(4)
            for (std::int32_t q = 0; q < R; ++q)
OVALIS_UNROLL(16)
                for (std::int32_t j = 0; j < kLanes; ++j) {
                    const double d = a[q] - b[j];
                    ss[q][j] += d * d;
                }
        }
        const std::int32_t lanes = std::min(kLanes, c1 - c);
        for (std::int32_t q = 0; q < R; ++q)
            RootsOfSums<kLanes>(c, lanes, ss[q], rows[q]);
    }
}

} // namespace

namespace {

bool Near(double q) { return q >= kNearCosine2D && q <= kBeyondCosine2D; }

// ProcrustesRhoFromChord of the root of each lane's sum of squares ss[j]
// into out[j], for the lanes j that `take` marks: side by side where the
// root is finite and its half within the lanes' arc sine.
[[gnu::always_inline]] inline void RhoFromSquaredChords(const double* ss, const bool* take, double* out)
{
    if constexpr (!kArcLanes) {
        for (std::int32_t j = 0; j < lanes::kLanes; ++j)
            if (take[j])
                out[j] = ProcrustesRhoFromChord(fp::sqrt(ss[j]));
        return;
    }
    lanes::V sum;
    for (std::int32_t j = 0; j < lanes::kLanes; ++j)
        sum[j] = ss[j];
    const lanes::V half = lanes::Sqrt(sum) / 2.0;
    const lanes::M usable = lanes::Ge(sum, lanes::Splat(0.0)) & lanes::Finite(sum)
                            & lanes::Below(lanes::HighWords(half), lanes::kAsinLanesHigh);
    const lanes::V rho = 2.0 * lanes::AsinFromZero(lanes::Sel(usable, half, lanes::Splat(0.0)));
    for (std::int32_t j = 0; j < lanes::kLanes; ++j)
        if (take[j])
            out[j] = usable[j] ? rho[j] : ProcrustesRhoFromChord(fp::sqrt(ss[j]));
}

// HalfTurnsFromSums in lanes: both of its ways in every lane, each keeping
// its own.
struct HalfTurnLanes {
    lanes::V ca, sa, cb, sb;
};
[[gnu::always_inline]] inline HalfTurnLanes HalfTurnsInLanes(lanes::V s1, lanes::V s2, lanes::V norm, double sizeA,
                                                              lanes::V sizeB)
{
    using namespace lanes;
    const V twice = 2.0 * norm;
    const M cosineFirst = Ge(s1, Splat(0.0));
    const V root = Sqrt(Sel(cosineFirst, norm + s1, norm - s1) / twice);
    const V sine = Sel(Lt(s2, Splat(0.0)), -root, root);  // the other way's
    const V other = s2 / (twice * Sel(cosineFirst, root, sine));
    const V c = Sel(cosineFirst, root, other);
    const V s = Sel(cosineFirst, other, sine);
    return {c / sizeA, s / sizeA, c / sizeB, s / sizeB};
}

// rho of row r to the lanes from column c whose q is Near, from the chord
// after the half turns: a second pass over the landmarks, summed as the
// checked routine sums it.
template <std::int32_t L>
[[gnu::always_inline]] inline void NearRho2D(const PairCoordinates& xy, const double* sizes, std::int32_t r,
                                             std::int32_t c, std::int32_t lanes, const double* s1, const double* s2,
                                             const double* norm, const double* cosine, double* row)
{
    static_assert(L % lanes::kLanes == 0);
    const std::int32_t p = xy.Coordinates() / 2;
    const std::size_t stride = xy.Stride();
    const double* const base = xy.Coordinate(0);
    bool near[L];
    for (std::int32_t j = 0; j < L; ++j)
        near[j] = j < lanes && Near(cosine[j]);
    double ca[L] = {}, sa[L] = {}, cb[L] = {}, sb[L] = {};
    for (std::int32_t j = 0; j < L && !kArcLanes; ++j)
        if (near[j]) {
            const HalfTurns2D t = HalfTurnsFromSums(s1[j], s2[j], norm[j], sizes[r], sizes[c + j]);
            ca[j] = t.ca;
            sa[j] = t.sa;
            cb[j] = t.cb;
            sb[j] = t.sb;
        }
    for (std::int32_t h = 0; h < L && kArcLanes; h += lanes::kLanes) {
        lanes::V v1, v2, vn, vb;
        lanes::M m;
        for (std::int32_t j = 0; j < lanes::kLanes; ++j) {
            v1[j] = s1[h + j];
            v2[j] = s2[h + j];
            vn[j] = norm[h + j];
            vb[j] = sizes[c + h + j];
            m[j] = near[h + j] ? -1 : 0;
        }
        // The other lanes turn nothing.
        const HalfTurnLanes t = HalfTurnsInLanes(v1, v2, vn, sizes[r], vb);
        const lanes::V zero = lanes::Splat(0.0);
        const lanes::V tca = lanes::Sel(m, t.ca, zero), tsa = lanes::Sel(m, t.sa, zero);
        const lanes::V tcb = lanes::Sel(m, t.cb, zero), tsb = lanes::Sel(m, t.sb, zero);
        for (std::int32_t j = 0; j < lanes::kLanes; ++j) {
            ca[h + j] = tca[j];
            sa[h + j] = tsa[j];
            cb[h + j] = tcb[j];
            sb[h + j] = tsb[j];
        }
    }
    double ss[L] = {};
    for (std::int32_t l = 0; l < p; ++l) {
        const double* bx = base + 2 * static_cast<std::size_t>(l) * stride;
        const double* by = bx + stride;
        const double ax = bx[r];
        const double ay = by[r];
        bx += c;
        by += c;
OVALIS_UNROLL(16)
        for (std::int32_t j = 0; j < L; ++j)
            ss[j] += HalfTurnedSquare(ca[j], sa[j], cb[j], sb[j], ax, ay, bx[j], by[j]);
    }
    for (std::int32_t h = 0; h < L; h += lanes::kLanes)
        RhoFromSquaredChords(ss + h, near + h, row + c + h);
}

// Step 2 of the closed form for row r and the lanes from column c, from its
// sums: q, as the checked routine computes it, and its arc cosine, the
// lanes side by side.
template <std::int32_t L>
[[gnu::always_inline]] inline void Rho2DFromSums(const PairCoordinates& xy, const double* sizes, std::int32_t r,
                                                 std::int32_t c, std::int32_t lanes, const double* s1,
                                                 const double* s2, double* row)
{
    static_assert(L % lanes::kLanes == 0);
    const double sizeR = sizes[r];
    double norm[L], cosine[L], size[L], arc[L];
OVALIS_UNROLL(16)
    for (std::int32_t j = 0; j < L; ++j) {
        size[j] = sizeR * sizes[c + j];
        norm[j] = std::sqrt(s1[j] * s1[j] + s2[j] * s2[j]);
        cosine[j] = norm[j] / size[j];
    }
    for (std::int32_t h = 0; h < L && kArcLanes; h += lanes::kLanes) {
        lanes::V x;
        for (std::int32_t j = 0; j < lanes::kLanes; ++j)
            x[j] = cosine[h + j];
        // Lanes the arc cosine does not take get a stand-in; they take
        // another way below.
        x = lanes::Sel(lanes::Ge(x, lanes::Splat(0.0)) & lanes::Lt(x, lanes::Splat(kNearCosine2D)), x,
                       lanes::Splat(0.5));
        const lanes::V a = lanes::AcosFromZeroToOne(x);
        for (std::int32_t j = 0; j < lanes::kLanes; ++j)
            arc[h + j] = a[j];
    }
    bool anyNear = false;
    for (std::int32_t j = 0; j < lanes; ++j) {
        // Anything but a finite q >= 0 from a finite, non-zero size takes
        // the checked form, which raises its error.
        if (!(cosine[j] >= 0.0 && cosine[j] <= DBL_MAX && size[j] != 0.0 && size[j] <= DBL_MAX))
            row[c + j] = ProcrustesRhoFromSums(s1[j], s2[j], sizeR, sizes[c + j]);
        else if (cosine[j] < kNearCosine2D)
            row[c + j] = kArcLanes ? arc[j] : portable::acos(cosine[j]);
        else if (cosine[j] > kBeyondCosine2D)
            row[c + j] = 0.0;
        else
            anyNear = true;
    }
    if (anyNear)
        NearRho2D<L>(xy, sizes, r, c, lanes, s1, s2, norm, cosine, row);
}

// rho of rows r..r+R-1 to columns c0..c1-1, L columns at a time, each group
// of columns read once for all R rows; with the tangent coordinates t, the
// Euclidean distances of the same pairs over them in the same pass.
template <std::int32_t R, std::int32_t L, bool kTangent>
[[gnu::always_inline]] inline void Rows2D(const PairCoordinates& xy, const double* sizes, const PairCoordinates* t,
                                          std::int32_t r, std::int32_t c0, std::int32_t c1, double* const* rho,
                                          double* const* tangent)
{
    const std::int32_t p = xy.Coordinates() / 2;
    const std::size_t stride = xy.Stride();
    const double* const base = xy.Coordinate(0);
    const double* const tbase = kTangent ? t->Coordinate(0) : nullptr;
    for (std::int32_t c = c0; c < c1; c += L) {
        // Step 1 of the closed form for L pairs of each row (a is the row, b
        // a column); the squared differences of the tangent coordinates (u
        // the row, v a column) in coordinate order.
        double s1[R][L] = {};
        double s2[R][L] = {};
        double ss[kTangent ? R : 1][L] = {};
        for (std::int32_t l = 0; l < p; ++l) {
            const std::size_t at = 2 * static_cast<std::size_t>(l) * stride;
            const double* bx = base + at;
            const double* by = bx + stride;
            const double* vx = kTangent ? tbase + at : nullptr;
            const double* vy = kTangent ? vx + stride : nullptr;
            double ax[R], ay[R], ux[R], uy[R];
            for (std::int32_t q = 0; q < R; ++q) {
                ax[q] = bx[r + q];
                ay[q] = by[r + q];
                if constexpr (kTangent) {
                    ux[q] = vx[r + q];
                    uy[q] = vy[r + q];
                }
            }
            bx += c;
            by += c;
            if constexpr (kTangent) {
                vx += c;
                vy += c;
            }
OVALIS_UNROLL(4)
            for (std::int32_t q = 0; q < R; ++q)
OVALIS_UNROLL(16)
                for (std::int32_t j = 0; j < L; ++j) {
                    s1[q][j] += ax[q] * bx[j] + ay[q] * by[j];
                    s2[q][j] += bx[j] * ay[q] - ax[q] * by[j];
                    if constexpr (kTangent) {
                        const double dx = ux[q] - vx[j];
                        ss[q][j] += dx * dx;
                        const double dy = uy[q] - vy[j];
                        ss[q][j] += dy * dy;
                    }
                }
        }
        const std::int32_t lanes = std::min(L, c1 - c);
        for (std::int32_t q = 0; q < R; ++q) {
            Rho2DFromSums<L>(xy, sizes, r + q, c, lanes, s1[q], s2[q], rho[q]);
            if constexpr (kTangent)
                RootsOfSums<L>(c, lanes, ss[q], tangent[q]);
        }
    }
}

} // namespace

OVALIS_VECTOR_CLONES
void ProcrustesRhoRows2D(const PairCoordinates& xy, const double* sizes, std::int32_t r, std::int32_t count,
                         std::int32_t c0, std::int32_t c1, double* const* rows)
{
    if (count == kRowsRho2D)
        return Rows2D<kRowsRho2D, kLanes2D, false>(xy, sizes, nullptr, r, c0, c1, rows, nullptr);
    for (std::int32_t q = 0; q < count; ++q)
        Rows2D<1, kLanes2D, false>(xy, sizes, nullptr, r + q, c0, c1, rows + q, nullptr);
}

OVALIS_VECTOR_CLONES
void ProcrustesAndTangentRows2D(const PairCoordinates& xy, const double* sizes, const PairCoordinates& tangent,
                                std::int32_t r, std::int32_t count, std::int32_t c0, std::int32_t c1,
                                double* const* rho, double* const* tangentRows)
{
    if (count == kRowsBoth2D)
        return Rows2D<kRowsBoth2D, kLanes2D, true>(xy, sizes, &tangent, r, c0, c1, rho, tangentRows);
    for (std::int32_t q = 0; q < count; ++q)
        Rows2D<1, kLanes2D, true>(xy, sizes, &tangent, r + q, c0, c1, rho + q, tangentRows + q);
}

namespace {

// rho of the pairs of configuration r with each of c0..c1-1 (the lanes): r
// the source and the lanes the targets when kRowIsSource, else the other
// way round.
template <bool kRowIsSource>
[[gnu::always_inline]] inline void Rho3D(const PairCoordinates& xyz, std::int32_t r, std::int32_t c0,
                                         std::int32_t c1, double* out)
{
    constexpr std::int32_t kLanes = kLanes3D;
    const std::int32_t p = xyz.Coordinates() / 3;
    const std::size_t stride = xyz.Stride();
    const double* const base = xyz.Coordinate(0);
    // Configuration r's coordinates, and those of the group of lanes, side
    // by side: in the layout each coordinate of a configuration lies on a
    // cache line of its own, and with many landmarks the two passes over
    // them would meet as many lines as coordinates, twice.
    const auto coordinates = static_cast<std::size_t>(xyz.Coordinates());
    std::vector<double> own(coordinates), group(coordinates * kLanes);
    for (std::size_t k = 0; k < coordinates; ++k)
        own[k] = base[k * stride + static_cast<std::size_t>(r)];
    // Landmark l: f of configuration r, g of the group's lanes.
    const auto landmark = [&](std::int32_t l, std::int32_t, double* f, const double** g) {
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t k = 3 * static_cast<std::size_t>(l) + i;
            f[i] = own[k];
            g[i] = group.data() + k * kLanes;
        }
    };
    for (std::int32_t c = c0; c < c1; c += kLanes) {
        const std::int32_t lanes = std::min(kLanes, c1 - c);
        for (std::size_t k = 0; k < coordinates; ++k)
            std::memcpy(group.data() + k * kLanes, base + k * stride + static_cast<std::size_t>(c),
                        kLanes * sizeof(double));

        // M := Bt A for kLanes pairs: m[3 i + k] sums y_i x_k, where x is
        // the source A and y the target B.
        double m[9][kLanes] = {};
        for (std::int32_t l = 0; l < p; ++l) {
            double f[3];
            const double* g[3];
            landmark(l, c, f, g);
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k)
OVALIS_UNROLL(16)
                    for (std::int32_t j = 0; j < kLanes; ++j)
                        m[3 * i + k][j] += kRowIsSource ? g[i][j] * f[k] : f[i] * g[k][j];
        }

        // The rotations of the pairs, side by side.
        double h[9][kLanes];
        ::ovalis::lanes::Rotations(m, h, lanes);

        // The squared chord between B and the rotated A.
        double ss[kLanes] = {};
        for (std::int32_t l = 0; l < p; ++l) {
            double f[3];
            const double* g[3];
            landmark(l, c, f, g);
            for (int i = 0; i < 3; ++i)
OVALIS_UNROLL(16)
                for (std::int32_t j = 0; j < kLanes; ++j) {
                    double s = 0.0;
                    if constexpr (kRowIsSource) {
                        s += f[0] * h[i][j];
                        s += f[1] * h[3 + i][j];
                        s += f[2] * h[6 + i][j];
                    } else {
                        s += g[0][j] * h[i][j];
                        s += g[1][j] * h[3 + i][j];
                        s += g[2][j] * h[6 + i][j];
                    }
                    const double d = (kRowIsSource ? g[i][j] : f[i]) - s;
                    ss[j] += d * d;
                }
        }
        bool take[kLanes];
        for (std::int32_t j = 0; j < kLanes; ++j)
            take[j] = j < lanes;
        RhoFromSquaredChords(ss, take, out + c);
    }
}

} // namespace

OVALIS_VECTOR_CLONES
void ProcrustesRhoRow3D(const PairCoordinates& xyz, std::int32_t r, std::int32_t c0, std::int32_t c1, double* row)
{
    Rho3D<true>(xyz, r, c0, c1, row);
}

OVALIS_VECTOR_CLONES
void ProcrustesRhoColumn3D(const PairCoordinates& xyz, std::int32_t r, std::int32_t c0, std::int32_t c1, double* out)
{
    Rho3D<false>(xyz, r, c0, c1, out);
}

OVALIS_VECTOR_CLONES
void RotationsFromCrossProducts(const double (&m)[9][kRotationLanes], double (&h)[9][kRotationLanes],
                                std::int32_t lanes)
{
    ::ovalis::lanes::Rotations(m, h, lanes);
}

namespace {

// f of x[0..count-1] into out, kLanes at a time: lanes(v) for the lanes
// taken(v) marks, one(x) for the others.
template <class Taken, class Lanes, class One>
[[gnu::always_inline]] inline void InLanes(const double* x, double* out, std::int32_t count, Taken taken,
                                           Lanes inLanes, One one)
{
    for (std::int32_t i = 0; i < count; i += lanes::kLanes) {
        const std::int32_t n = std::min(lanes::kLanes, count - i);
        lanes::V v = lanes::Splat(0.0);
        for (std::int32_t j = 0; j < n; ++j)
            v[j] = x[i + j];
        const lanes::M m = taken(v);
        const lanes::V r = inLanes(lanes::Sel(m, v, lanes::Splat(0.0)));
        for (std::int32_t j = 0; j < n; ++j)
            out[i + j] = m[j] ? r[j] : one(x[i + j]);
    }
}

} // namespace

OVALIS_VECTOR_CLONES
void ArcCosines(const double* x, double* out, std::int32_t count)
{
    InLanes(
        x, out, count,
        [](lanes::V v) { return lanes::Ge(v, lanes::Splat(0.0)) & lanes::Lt(v, lanes::Splat(1.0)); },
        [](lanes::V v) { return lanes::AcosFromZeroToOne(v); }, [](double v) { return portable::acos(v); });
}

OVALIS_VECTOR_CLONES
void ArcSines(const double* x, double* out, std::int32_t count)
{
    InLanes(
        x, out, count,
        [](lanes::V v) {
            return lanes::Ge(v, lanes::Splat(0.0)) & lanes::Below(lanes::HighWords(v), lanes::kAsinLanesHigh);
        },
        [](lanes::V v) { return lanes::AsinFromZero(v); }, [](double v) { return portable::asin(v); });
}

OVALIS_VECTOR_CLONES
void EuclideanDistanceRows(const PairCoordinates& x, std::int32_t r, std::int32_t count, std::int32_t c0,
                           std::int32_t c1, double* const* rows)
{
    if (count == kRowsEuclidean)
        return EuclideanRows<kRowsEuclidean>(x, r, c0, c1, rows);
    for (std::int32_t q = 0; q < count; ++q)
        EuclideanRows<1>(x, r + q, c0, c1, rows + q);
}

} // namespace ovalis
