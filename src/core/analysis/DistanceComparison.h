// The computations of the compute command after the superimposition: the
// pairwise Procrustes and tangent distances, the distances to the reference,
// and the regressions through the origin of tangent on Procrustes distance.
//
// A pair is (r, c) with r = 2..n and c = 1..r-1, taken row by row.
//
// The loops run on `threads` threads (0: one per core), over blocks of rows;
// the results are the same bytes for any number of threads: each distance is
// that of the checked routine of Fits, and sums over the pairs add each row
// in column order and then the rows in row order. The gauge and the yields
// stay on the calling thread, row by row in order as the rows complete, with
// a yield at least every 50 ms during a long loop besides the fixed ones. An
// error stops the loop with the error of the first failing row.
#pragma once

#include "analysis/Progress.h"
#include "model/DataList.h"
#include "model/Matrix.h"
#include "model/Specimen.h"
#include "model/Vectors.h"

#include <cstdint>

namespace ovalis {

// The cause that follows "Invalid floating point operation" when every
// distance is 0.
inline constexpr const char* kAllOfOneShape = "all specimens have the same shape";

// Procrustes distances (of unit-size shapes) whose root mean square lies
// below this are rounding residue: copies of one shape, moved, turned or
// scaled, come out near 1e-16 to 1e-14 apart, while shapes that differ in
// their ninth digit stay far above it.
inline constexpr double kRoundingDistance = 1e-13;

// Smallest, largest and summed value of a run of distances, in run order;
// the first value sets both extremes, later ones replace them only when
// strictly smaller or larger.
struct TDistanceRun {
    double Min = 0.0;
    double Max = 0.0;
    double Sum = 0.0;
    std::int64_t Count = 0;  // beyond 2^31 from 65,537 specimens on

    void Add(double d) noexcept
    {
        if (Count++ == 0) {
            Min = Max = d;
        } else {
            if (d < Min)
                Min = d;
            if (d > Max)
                Max = d;
        }
        Sum += d;
    }
    // The values of `later` follow those of this run.
    void Add(const TDistanceRun& later) noexcept
    {
        if (later.Count == 0)
            return;
        if (Count == 0 || later.Min < Min)
            Min = later.Min;
        if (Count == 0 || later.Max > Max)
            Max = later.Max;
        Sum += later.Sum;
        Count += later.Count;
    }
};

// Smallest and largest pairwise distances of the last compute, in this order.
struct TDistanceExtents {
    double MinProcrustesD = 0.0;
    double MinTangentD = 0.0;
    double MaxProcrustesD = 0.0;
    double MaxTangentD = 0.0;
};

struct TRegression {
    double Slope = 0.0;
    double Correlation = 0.0;
    double Error = 0.0;
    // The squared (centred) Pearson correlation of the two distances; NaN
    // when either does not vary.
    double PearsonR2 = 0.0;
};

// The sums of a regression through the origin of y on x, over a run of
// (x, y) in order; a later run adds its sums to these.
struct TRegressionSums {
    double Sxx = 0.0, Syy = 0.0, Sxy = 0.0, See = 0.0;
    // For the centred correlation: sums of u = x - Kx and v = y - Ky about a
    // shift near the data (the first values), so that taking the means out
    // at the end does not cost the digits it would about the origin.
    double Kx = 0.0, Ky = 0.0;
    double Su = 0.0, Sv = 0.0, Suu = 0.0, Svv = 0.0, Suv = 0.0;

    TRegressionSums() = default;
    TRegressionSums(double kx, double ky) : Kx(kx), Ky(ky) {}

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
    void Add(const TRegressionSums& later) noexcept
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
    // Slope, uncentered correlation, root mean squared difference and
    // squared Pearson correlation over `count` values; x values that are
    // all 0 or rounding residue raise the invalid operation.
    TRegression Finish(double count) const;
};

// Procrustes distance (rho, radians) of every pair of the first n data
// specimens into D (n x n, half kind), the diagonal 0; 2D closed form when
// dims is 2, else the 3D fit. A specimen whose centroid size is not exactly
// 1 is normalised first. Gauge floor(25 r / n) and a yield every 10th row.
TDistanceRun PairwiseProcrustesDistances(TdataList& data, std::int32_t n, std::int32_t dims, Tmatrix& D,
                                         GaugeDisplay& gauge, int threads);

// Euclidean distance of every pair of aligned specimens over landmarks
// 1..landmarks into D (n x n, half kind), the diagonal 0. Gauge
// floor(25 r / n + 25) after every row, a yield every 10th row.
TDistanceRun PairwiseTangentDistances(const TdataList& aligned, std::int32_t n, std::int32_t landmarks,
                                      Tmatrix& D, GaugeDisplay& gauge, int threads);

// Regression of the tangent on the Procrustes distances of every pair, read
// back from the two matrices; the error is the root mean squared difference
// over the n(n-1)/2 pairs. Gauge floor(49 r / n + 50) after every row.
// Procrustes distances that are all 0 raise the invalid operation.
TRegression PairRegression(const Tmatrix& procrustesD, const Tmatrix& tangentD, std::int32_t n,
                           GaugeDisplay& gauge, int threads);

// Procrustes distance of each data specimen to reference and tangent
// distance of each aligned specimen to it, into the two vectors of n; the
// runs add the specimens in order. Yields every 10th specimen. An error
// caused by specimen i carries its place (number and identifier).
void DistancesToReference(TdataList& data, const TdataList& aligned, const TSpecimen& reference,
                          std::int32_t n, std::int32_t dims, std::int32_t landmarks, TVect& procrustesD,
                          TVect& tangentD, TDistanceRun& procrustes, TDistanceRun& tangent, int threads);

// The same regression over the n specimens; the error is the root mean
// squared difference over n. Gauge floor(49 i / n + 50) after every i.
TRegression ReferenceRegression(const TVect& procrustesD, const TVect& tangentD, std::int32_t n,
                                GaugeDisplay& gauge);

} // namespace ovalis
