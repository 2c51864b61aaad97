// The geometric building blocks of the superimposition: least-squares fits
// of one configuration onto another, the Procrustes distance, the rotation
// of a configuration to its principal axes and the two projections into the
// tangent space.
//
// rho is the Procrustes distance in radians between two normalised
// configurations, 0 <= rho <= pi/2; the chord 2 sin(rho/2) is their
// Euclidean distance after the best rotation.
#pragma once

#include "analysis/LinearAlgebra.h"
#include "model/DataList.h"
#include "model/Matrix.h"
#include "model/PointArrays.h"
#include "model/Specimen.h"

#include <cstdint>
#include <memory>

namespace ovalis {

struct TProcrustesDistance {
    double chord = 0.0;
    double rho = 0.0;
};

// source fitted onto the 2D target by translation, rotation and scaling;
// p is the target's landmark count. result must hold at least p points; the
// second form creates it (p points) when absent. Coincident source points
// raise the floating-point error.
void FitSimilarity2D(const Txy& source, const TSpecimen& target, Txy& result);
void FitSimilarity2D(const Txy& source, const TSpecimen& target, std::unique_ptr<Txy>& result);

// source rotated onto target (points 1..p) without translation, scaling or
// reflection; both are expected centred. result must hold at least p points.
void FitRotation3D(std::int32_t p, const Txyz& source, const Txyz& target, Txyz& result);

// Landmarks 1..a.nLM(), centred on the stored centroids, sizes as stored.
TProcrustesDistance ProcrustesDistance2D(const TSpecimen& a, const TSpecimen& b);
TProcrustesDistance ProcrustesDistance3D(std::int32_t p, const Txyz& a, const Txyz& b);

// Rotates the normalised c in place to its principal axes (first axis the
// direction of greatest spread, no reflection) and hands back the k x k
// matrix of axes ("right"), replacing what right held.
void AlignToPrincipalAxes(TSpecimen& c, std::unique_ptr<Tmatrix>& right);

// Every configuration x of list := c + (x - (x.c) c).
void ProjectOrthogonal(TdataList& list, const TSpecimen& c);
// Every configuration of list carried along the ray from the origin into the
// tangent plane at c; one at 90 degrees or more from c stays as it is.
void ProjectStereographic(TdataList& list, const TSpecimen& c);

// The landmark array of a 2D (3D) specimen; a specimen without one raises
// the subscript error its accessor GetXY (getXY3) gives.
const Txy& LandmarksXY(const TSpecimen& s);
Txy& LandmarksXY(TSpecimen& s);
const Txyz& LandmarksXYZ(const TSpecimen& s);
Txyz& LandmarksXYZ(TSpecimen& s);

// ---- unchecked forms for loops that have established their bounds ----------
// The same numbers as the checked routines above, from raw point storage.

// rho of ProcrustesDistance2D: landmarks 0..p-1 of a and b, each centred on
// its stored centroid, with the stored centroid sizes.
double ProcrustesRho2D(std::int32_t p, const Tcoords* a, Tcoords3 centroidA, double sizeA,
                       const Tcoords* b, Tcoords3 centroidB, double sizeB);
// rho of ProcrustesDistance3D, on the stack.
double ProcrustesRho3D(std::int32_t p, const Tcoords3* a, const Tcoords3* b);

// The last steps of the routines above, shared with the pair loops so that
// every form gives the same numbers.
// rho of the 2D closed form from its two cross sums and the two sizes.
double ProcrustesRhoFromSums(double s1, double s2, double sizeA, double sizeB);
// rho from the chord between two configurations of unit size.
double ProcrustesRhoFromChord(double chord);
// The rotation H = V Ut that fits X onto Y, from M = Yt X held in m (which
// becomes U): the steps of FitRotation3D on the stack.
void RotationFromCrossProducts(Matrix3x3& m, Matrix3x3& h);

} // namespace ovalis
