// The pairwise distances as the checked routines compute them, one pair at a
// time through the checked access: what the compute's pair loops must equal.
#pragma once

#include "analysis/Fits.h"
#include "model/Specimen.h"

#include <cmath>

namespace ovalis::test {

// rho of ProcrustesDistance2D or ProcrustesDistance3D, by a's dimension.
inline double CheckedRho(const TSpecimen& a, const TSpecimen& b)
{
    if (a.nDims() == 2)
        return ProcrustesDistance2D(a, b).rho;
    return ProcrustesDistance3D(a.nLM(), *a.xyz(), *b.xyz()).rho;
}

// The tangent distance over landmarks 1..landmarks, summed landmark by
// landmark, coordinate by coordinate.
inline double CheckedTangentDistance(const TSpecimen& a, const TSpecimen& b, int landmarks)
{
    double ss = 0.0;
    for (int l = 1; l <= landmarks; ++l)
        for (int c = 1; c <= a.nDims(); ++c) {
            const double d = a.getXY3(l, c) - b.getXY3(l, c);
            ss += d * d;
        }
    return std::sqrt(ss);
}

} // namespace ovalis::test
