#include "analysis/PairKernels.h"

#include "analysis/Fits.h"
#include "analysis/LaneRotations.h"
#include "analysis/LinearAlgebra.h"
#include "base/FloatMath.h"
#include "base/PortableMath.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

// Wider vectors where the processor has them, chosen once when the program
// loads; a build for the baseline x86-64 still runs everywhere.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define OVALIS_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define OVALIS_VECTOR_CLONES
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
constexpr std::int32_t kLanes2D = 16;
constexpr std::int32_t kLanes3D = ::ovalis::lanes::kLanes;
static_assert(kRotationLanes == kLanes3D);
constexpr std::int32_t kLanesEuclidean = 8;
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
        for (std::int32_t q = 0; q < R; ++q) {
            double root[kLanes];
OVALIS_UNROLL(16)
            for (std::int32_t j = 0; j < kLanes; ++j)
                root[j] = std::sqrt(ss[q][j]);
            for (std::int32_t j = 0; j < lanes; ++j)
                // A sum that is not a finite number takes the checked root,
                // which raises its error.
                rows[q][c + j] = ss[q][j] <= DBL_MAX ? root[j] : fp::sqrt(ss[q][j]);
        }
    }
}

} // namespace

namespace {

bool Near(double q) { return q >= kNearCosine2D && q <= kBeyondCosine2D; }

// rho of row r to the lanes from column c whose q is Near, from the chord
// after the half turns: a second pass over the landmarks, summed as the
// checked routine sums it.
[[gnu::always_inline]] inline void NearRho2D(const PairCoordinates& xy, const double* sizes, std::int32_t r,
                                             std::int32_t c, std::int32_t lanes, const double* s1, const double* s2,
                                             const double* norm, const double* cosine, double* row)
{
    constexpr std::int32_t kLanes = kLanes2D;
    const std::int32_t p = xy.Coordinates() / 2;
    const std::size_t stride = xy.Stride();
    const double* const base = xy.Coordinate(0);
    double ca[kLanes] = {}, sa[kLanes] = {}, cb[kLanes] = {}, sb[kLanes] = {};
    for (std::int32_t j = 0; j < lanes; ++j)
        if (Near(cosine[j])) {
            const HalfTurns2D t = HalfTurnsFromSums(s1[j], s2[j], norm[j], sizes[r], sizes[c + j]);
            ca[j] = t.ca;
            sa[j] = t.sa;
            cb[j] = t.cb;
            sb[j] = t.sb;
        }
    double ss[kLanes] = {};
    for (std::int32_t l = 0; l < p; ++l) {
        const double* bx = base + 2 * static_cast<std::size_t>(l) * stride;
        const double* by = bx + stride;
        const double ax = bx[r];
        const double ay = by[r];
        bx += c;
        by += c;
OVALIS_UNROLL(16)
        for (std::int32_t j = 0; j < kLanes; ++j)
            ss[j] += HalfTurnedSquare(ca[j], sa[j], cb[j], sb[j], ax, ay, bx[j], by[j]);
    }
    for (std::int32_t j = 0; j < lanes; ++j)
        if (Near(cosine[j]))
            row[c + j] = ProcrustesRhoFromChord(fp::sqrt(ss[j]));
}

// rho of rows r..r+R-1 to columns c0..c1-1, each column group read once for
// all R rows.
template <std::int32_t R>
[[gnu::always_inline]] inline void Rho2DRows(const PairCoordinates& xy, const double* sizes, std::int32_t r,
                                             std::int32_t c0, std::int32_t c1, double* const* rows)
{
    constexpr std::int32_t kLanes = kLanes2D;
    const std::int32_t p = xy.Coordinates() / 2;
    const std::size_t stride = xy.Stride();
    const double* const base = xy.Coordinate(0);
    for (std::int32_t c = c0; c < c1; c += kLanes) {
        // Step 1 of the closed form for kLanes pairs of each row; a is the
        // row, b a column.
        double s1[R][kLanes] = {};
        double s2[R][kLanes] = {};
        for (std::int32_t l = 0; l < p; ++l) {
            const double* bx = base + 2 * static_cast<std::size_t>(l) * stride;
            const double* by = bx + stride;
            double ax[R], ay[R];
            for (std::int32_t q = 0; q < R; ++q) {
                ax[q] = bx[r + q];
                ay[q] = by[r + q];
            }
            bx += c;
            by += c;
OVALIS_UNROLL(4)
            for (std::int32_t q = 0; q < R; ++q)
OVALIS_UNROLL(16)
                for (std::int32_t j = 0; j < kLanes; ++j) {
                    s1[q][j] += ax[q] * bx[j] + ay[q] * by[j];
                    s2[q][j] += bx[j] * ay[q] - ax[q] * by[j];
                }
        }
        const std::int32_t lanes = std::min(kLanes, c1 - c);
        for (std::int32_t q = 0; q < R; ++q) {
            // Step 2, q, as the checked routine computes it.
            const double sizeR = sizes[r + q];
            double norm[kLanes];
            double cosine[kLanes];
            double size[kLanes];
OVALIS_UNROLL(16)
            for (std::int32_t j = 0; j < kLanes; ++j) {
                size[j] = sizeR * sizes[c + j];
                norm[j] = std::sqrt(s1[q][j] * s1[q][j] + s2[q][j] * s2[q][j]);
                cosine[j] = norm[j] / size[j];
            }
            bool anyNear = false;
            for (std::int32_t j = 0; j < lanes; ++j) {
                // Anything but a finite q >= 0 from a finite, non-zero size
                // takes the checked form, which raises its error.
                if (!(cosine[j] >= 0.0 && cosine[j] <= DBL_MAX && size[j] != 0.0 && size[j] <= DBL_MAX))
                    rows[q][c + j] = ProcrustesRhoFromSums(s1[q][j], s2[q][j], sizeR, sizes[c + j]);
                else if (cosine[j] < kNearCosine2D)
                    rows[q][c + j] = portable::acos(cosine[j]);
                else if (cosine[j] > kBeyondCosine2D)
                    rows[q][c + j] = 0.0;
                else
                    anyNear = true;
            }
            if (anyNear)
                NearRho2D(xy, sizes, r + q, c, lanes, s1[q], s2[q], norm, cosine, rows[q]);
        }
    }
}

} // namespace

OVALIS_VECTOR_CLONES
void ProcrustesRhoRows2D(const PairCoordinates& xy, const double* sizes, std::int32_t r, std::int32_t count,
                         std::int32_t c0, std::int32_t c1, double* const* rows)
{
    if (count == kRowsRho2D)
        return Rho2DRows<kRowsRho2D>(xy, sizes, r, c0, c1, rows);
    for (std::int32_t q = 0; q < count; ++q)
        Rho2DRows<1>(xy, sizes, r + q, c0, c1, rows + q);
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
    // Landmark l: f of configuration r, g of the lanes from c on.
    const auto landmark = [&](std::int32_t l, std::int32_t c, double* f, const double** g) {
        const double* coordinate = base + 3 * static_cast<std::size_t>(l) * stride;
        for (int i = 0; i < 3; ++i, coordinate += stride) {
            f[i] = coordinate[r];
            g[i] = coordinate + c;
        }
    };
    for (std::int32_t c = c0; c < c1; c += kLanes) {
        const std::int32_t lanes = std::min(kLanes, c1 - c);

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
        for (std::int32_t j = 0; j < lanes; ++j)
            out[c + j] = ProcrustesRhoFromChord(fp::sqrt(ss[j]));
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
