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
// The 3 x 3 rotation of that fit: point r of the result is the row of
// source's point r times it.
std::unique_ptr<Tmatrix> RotationOnto3D(std::int32_t p, const Txyz& source, const Txyz& target);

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
// tangent plane at c; one at 90 degrees or more from c (within the rounding
// of its distance to c) stays as it is.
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
// rho of the 2D closed form from its two cross sums and the two sizes: the
// arc cosine of q for q below kNearCosine2D, 0 for q beyond kBeyondCosine2D
// (the pair loops reach it only to raise the error of a zero size or an
// overflow).
double ProcrustesRhoFromSums(double s1, double s2, double sizeA, double sizeB);

// From q = kNearCosine2D on, q's rounding would cost its arc cosine most of
// its digits (every rho below 3e-8 would be lost): there rho comes from the
// chord between the two configurations after the best rotation, turned half
// of it each way, so that the chord of (b, a) is that of (a, b) to the bit.
inline constexpr double kNearCosine2D = 1.0 - 1.0 / 512;
// A q beyond this is no rounding of 1 but sizes that are not those of the
// points: rho is 0, as the closed form has it for any q >= 1.
inline constexpr double kBeyondCosine2D = 1.0 + 1.0 / 512;

// The half turns: a's point (x, y) goes to (ca x + sa y, ca y - sa x), b's
// to (cb x - sb y, cb y + sb x), each already divided by its configuration's
// size. norm is sqrt(s1^2 + s2^2) > 0.
struct HalfTurns2D {
    double ca = 0.0, sa = 0.0, cb = 0.0, sb = 0.0;
};
HalfTurns2D HalfTurnsFromSums(double s1, double s2, double norm, double sizeA, double sizeB);

// One landmark's squared distance after the half turns; summed over the
// landmarks in order it is the squared chord.
inline double HalfTurnedSquare(double ca, double sa, double cb, double sb, double ax, double ay, double bx, double by)
{
    const double dx = (ca * ax + sa * ay) - (cb * bx - sb * by);
    const double dy = (ca * ay - sa * ax) - (cb * by + sb * bx);
    return dx * dx + dy * dy;
}

// rho from the chord between two configurations of unit size.
double ProcrustesRhoFromChord(double chord);
// The rotation H = V Ut that fits X onto Y, from M = Yt X held in m (which
// becomes U): the steps of FitRotation3D on the stack.
void RotationFromCrossProducts(Matrix3x3& m, Matrix3x3& h);

} // namespace ovalis
