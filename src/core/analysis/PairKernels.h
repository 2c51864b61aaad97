// The arithmetic of the pair loops, laid out for the vector units: one
// configuration (a row), or a few, against several others (the columns) at a
// time, the columns' coordinates side by side in memory. Each lane sums over the
// landmarks in the same order as the checked routines of Fits, so every
// distance is the same number as theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovalis {

// The coordinates of n configurations, coordinate-major: coordinate k of a
// configuration (x1, y1, (z1), x2, ... in landmark order) of every
// configuration in one run of memory. Padded with zeros, so that a kernel
// may read whole groups of lanes past the last configuration.
class PairCoordinates {
public:
    // Columns are read in groups of this many; a kernel's first column is a
    // multiple of it.
    static constexpr std::int32_t kLanes = 32;

    // Zeros for n configurations of `coordinates` numbers each.
    PairCoordinates(std::int32_t n, std::int32_t coordinates);

    std::int32_t Count() const noexcept { return n_; }
    std::int32_t Coordinates() const noexcept { return coordinates_; }
    std::size_t Stride() const noexcept { return stride_; }
    // Coordinate k of every configuration; element i is configuration i
    // (0-based).
    double* Coordinate(std::int32_t k) noexcept { return base_ + static_cast<std::size_t>(k) * stride_; }
    const double* Coordinate(std::int32_t k) const noexcept { return base_ + static_cast<std::size_t>(k) * stride_; }

private:
    std::int32_t n_;
    std::int32_t coordinates_;
    std::size_t stride_;
    std::vector<double> store_;
    double* base_;
};

// The kernels compute the distances of configuration r to configurations
// c0..c1-1 (0-based, c1 <= r) into row[c0..c1-1]; c0 a multiple of
// PairCoordinates::kLanes reads whole groups of lanes. A floating-point fault
// raises the checked routine's error.

// Two rows keep their sums in the sixteen registers of x86-64's wide vector
// units; where the compiler vectorises the lanes by itself, four.
#if defined(__x86_64__) && defined(__linux__)
constexpr std::int32_t kRowsRho2D = 2;
#else
constexpr std::int32_t kRowsRho2D = 4;
#endif
// rho of ProcrustesDistance2D for `count` rows at once (r..r+count-1 into
// rows[0..count-1], count at most kRowsRho2D): xy holds the centred 2D
// points, sizes the centroid sizes, xy.Stride() of them (padded with ones,
// as whole groups of lanes are read).
void ProcrustesRhoRows2D(const PairCoordinates& xy, const double* sizes, std::int32_t r, std::int32_t count,
                         std::int32_t c0, std::int32_t c1, double* const* rows);
// The same rho and, in the same pass over the pairs, the Euclidean distance
// over the coordinates of `tangent` (as EuclideanDistanceRows gives it, into
// tangentRows), count at most kRowsBoth2D: tangent holds the 2D tangent
// coordinates of the same configurations, as many landmarks as xy.
constexpr std::int32_t kRowsBoth2D = 2;
void ProcrustesAndTangentRows2D(const PairCoordinates& xy, const double* sizes, const PairCoordinates& tangent,
                                std::int32_t r, std::int32_t count, std::int32_t c0, std::int32_t c1,
                                double* const* rho, double* const* tangentRows);
// rho of ProcrustesDistance3D (ProcrustesRho3D): xyz holds the 3D points.
void ProcrustesRhoRow3D(const PairCoordinates& xyz, std::int32_t r, std::int32_t c0, std::int32_t c1, double* row);
// The same with the roles turned: configuration r the target and each of
// c0..c1-1 the source, into out[c0..c1-1]: the cells (c, r) of the rows c,
// as ProcrustesRhoRow3D gives them (c0 any column).
void ProcrustesRhoColumn3D(const PairCoordinates& xyz, std::int32_t r, std::int32_t c0, std::int32_t c1,
                           double* out);
// The rotations H of RotationFromCrossProducts for kRotationLanes matrices
// M side by side (m[3 i + k][j]: row i, column k of matrix j), the first
// `lanes` of them taken (the error of the first failing one raised): the 3D
// kernels' step between their sums, each H the one-matrix routine's to the
// last bit.
constexpr std::int32_t kRotationLanes = 8;
void RotationsFromCrossProducts(const double (&m)[9][kRotationLanes], double (&h)[9][kRotationLanes],
                                std::int32_t lanes);

// The Euclidean distance over all coordinates, summed in coordinate order,
// for `count` rows at once (r..r+count-1 into rows[0..count-1], count at most
// kRowsEuclidean): each group of columns is read once for all of them.
constexpr std::int32_t kRowsEuclidean = 2;
void EuclideanDistanceRows(const PairCoordinates& x, std::int32_t r, std::int32_t count, std::int32_t c0,
                           std::int32_t c1, double* const* rows);

// portable::acos and portable::asin of x[0..count-1] into out, as the
// kernels take them: in vector lanes over the range the kernels feed them
// (acos on [0, 1), asin on [0, 0.975)), the one-value routine elsewhere.
void ArcCosines(const double* x, double* out, std::int32_t count);
void ArcSines(const double* x, double* out, std::int32_t count);

} // namespace ovalis
