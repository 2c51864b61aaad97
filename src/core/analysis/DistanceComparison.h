// The computations of the compute command after the superimposition: the
// pairwise Procrustes and tangent distances, the distances to the reference,
// and the regressions through the origin of tangent on Procrustes distance.
//
// A pair is (r, c) with r = 2..n and c = 1..r-1, taken row by row.
#pragma once

#include "analysis/Progress.h"
#include "model/DataList.h"
#include "model/Matrix.h"
#include "model/Specimen.h"
#include "model/Vectors.h"

#include <cstdint>

namespace ovalis {

// Smallest, largest and summed value of a run of distances, in run order;
// the first value sets both extremes, later ones replace them only when
// strictly smaller or larger.
struct TDistanceRun {
    double Min = 0.0;
    double Max = 0.0;
    double Sum = 0.0;
    int Count = 0;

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
};

// Procrustes distance (rho, radians) of every pair of the first n data
// specimens into D (n x n, half kind), the diagonal 0; 2D closed form when
// dims is 2, else the 3D fit. A specimen whose centroid size is not exactly
// 1 is normalised first. Gauge floor(25 r / n) and a yield every 10th row.
TDistanceRun PairwiseProcrustesDistances(TdataList& data, std::int32_t n, std::int32_t dims, Tmatrix& D,
                                         GaugeDisplay& gauge);

// Euclidean distance of every pair of aligned specimens over landmarks
// 1..landmarks into D (n x n, half kind), the diagonal 0. Gauge
// floor(25 r / n + 25) after every row, a yield every 10th row.
TDistanceRun PairwiseTangentDistances(const TdataList& aligned, std::int32_t n, std::int32_t landmarks,
                                      Tmatrix& D, GaugeDisplay& gauge);

// Regression of the tangent on the Procrustes distances of every pair, read
// back from the two matrices; the error is the root mean squared difference
// over the n(n-1)/2 pairs. Gauge floor(49 r / n + 50) after every row.
// Procrustes distances that are all 0 raise the invalid operation.
TRegression PairRegression(const Tmatrix& procrustesD, const Tmatrix& tangentD, std::int32_t n,
                           GaugeDisplay& gauge);

// Procrustes distance of each data specimen to reference and tangent
// distance of each aligned specimen to it, into the two vectors of n.
// Yields every 10th specimen.
void DistancesToReference(TdataList& data, const TdataList& aligned, const TSpecimen& reference,
                          std::int32_t n, std::int32_t dims, std::int32_t landmarks, TVect& procrustesD,
                          TVect& tangentD, TDistanceRun& procrustes, TDistanceRun& tangent);

// The same regression over the n specimens; the error is the root mean
// squared difference over n. Gauge floor(49 i / n + 50) after every i.
TRegression ReferenceRegression(const TVect& procrustesD, const TVect& tangentD, std::int32_t n,
                                GaugeDisplay& gauge);

} // namespace ovalis
