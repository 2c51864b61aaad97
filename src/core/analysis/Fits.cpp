/*
 * Fits one configuration onto another and measures the Procrustes distance between two: in 2D by a
 * closed form from two cross sums, in 3D by a singular value decomposition whose factors are
 * turned to determinant +1 so the fit is a rotation. The routines on specimens and matrix objects
 * and those on raw points share their last steps or repeat the same order of sums, so that both
 * give the same numbers. Near q = 1 the 2D distance comes from the chord after half turns rather
 * than an arc cosine. The rest aligns a configuration to its principal axes and projects lists
 * into the tangent space.
 */
#include "analysis/Fits.h"

#include "analysis/LinearAlgebra.h"
#include "base/FloatMath.h"
#include "base/PortableMath.h"
#include "base/Subscript.h"

#include <cfloat>
#include <cmath>
#include <utility>

namespace ovalis {

namespace {

// Negating the same column of L and of right leaves L W right-transposed as it was;
// AlignToPrincipalAxes uses this to choose the axis signs.
void NegateColumn(Tmatrix& m, std::int64_t column)
{
    for (std::uint32_t i = 1; i <= m.nRows(); ++i)
        m.Putij(i, column, -m.Getij(i, column));
}

} // namespace

// ---- closed forms shared with the pair loops ----------------------------------

double ProcrustesRhoFromSums(double s1, double s2, double sizeA, double sizeB)
{
    // The modulus of s1 + i s2 over the product of the sizes; a q of 1 or more, from rounding,
    // gives 0, so the arc cosine is taken only below 1.
    const double q = fp::div(fp::sqrt(s1 * s1 + s2 * s2), sizeA * sizeB);
    return q >= 1.0 ? 0.0 : fp::acos(q);
}

// Inverts chord = 2 sin(rho/2): a chord of sqrt(2) gives 2 asin(0.7071) = pi/2.
double ProcrustesRhoFromChord(double chord) { return 2.0 * fp::asin(chord / 2.0); }

HalfTurns2D HalfTurnsFromSums(double s1, double s2, double norm, double sizeA, double sizeB)
{
    // Half the angle of s1 + i s2, its cosine or its sine from the form
    // without cancellation and the other from the sine of the whole angle.
    const double twice = 2.0 * norm;
    double c = 0.0, s = 0.0;
    // For s1 >= 0 the cosine form sqrt((1 + cos)/2) has no cancellation, and the sine of the whole
    // angle, s2 / norm = 2 s c, gives s; s1 = 0, s2 = norm = 1 gives c = s = 0.7071, half of 90
    // degrees.
    if (s1 >= 0.0) {
        c = std::sqrt((norm + s1) / twice);
        s = s2 / (twice * c);
    } else {
        // For s1 < 0 the sine form sqrt((1 - cos)/2) is the one without cancellation; s takes the
        // sign of s2 and c stays non-negative.
        s = std::sqrt((norm - s1) / twice);
        if (s2 < 0.0)
            s = -s;
        c = s2 / (twice * s);
    }
    return {c / sizeA, s / sizeA, c / sizeB, s / sizeB};
}

namespace {

// rho of the 2D closed form over landmarks 0..p-1, point(i) giving a's and
// b's centred points.
template <class Points>
double Rho2D(std::int32_t p, double sizeA, double sizeB, Points point)
{
    double s1 = 0.0, s2 = 0.0;
    for (std::int32_t i = 0; i < p; ++i) {
        const auto [ai, bi] = point(i);
        // s1 sums the dot products and s2 the cross products of b with a; norm is then cos(rho)
        // times the product of the sizes.
        s1 += ai.x * bi.x + ai.y * bi.y;
        s2 += bi.x * ai.y - ai.x * bi.y;
    }
    const double norm = fp::sqrt(s1 * s1 + s2 * s2);
    const double q = fp::div(norm, sizeA * sizeB);
    if (q < kNearCosine2D)
        return fp::acos(q);
    if (q > kBeyondCosine2D)
        return 0.0;
    // q >= kNearCosine2D here, so norm is not 0 and the half turns are defined; a second pass sums
    // the squared chord.
    const HalfTurns2D t = HalfTurnsFromSums(s1, s2, norm, sizeA, sizeB);
    double ss = 0.0;
    for (std::int32_t i = 0; i < p; ++i) {
        const auto [ai, bi] = point(i);
        ss += HalfTurnedSquare(t.ca, t.sa, t.cb, t.sb, ai.x, ai.y, bi.x, bi.y);
    }
    return ProcrustesRhoFromChord(fp::sqrt(ss));
}

} // namespace

void RotationFromCrossProducts(Matrix3x3& m, Matrix3x3& h)
{
    Matrix3x3 v;
    Vector3 w;
    // m is left holding U, v the other factor and w the singular values.
    SingularValueDecomposition(m, v, w);
    // Each factor is turned to determinant +1 by one column sign, so H = V Ut has a positive
    // determinant and is a rotation.
    if (Determinant3(m) < 0.0)
        NegateColumn3(m);
    if (Determinant3(v) < 0.0)
        NegateColumn3(v);
    // H := V * Ut, summed as MultiplyABt does.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double s = 0.0;
            for (int l = 1; l <= 3; ++l)
                s += v.get(i, l) * m.get(j, l);
            h.put(i, j, s);
        }
}

// ---- landmark arrays ---------------------------------------------------------

const Txy& LandmarksXY(const TSpecimen& s)
{
    if (!s.xy())
        ThrowSubscriptError("TSpecimen.getXY: ", {1});
    return *s.xy();
}

Txy& LandmarksXY(TSpecimen& s)
{
    LandmarksXY(std::as_const(s));
    return *s.xy();
}

const Txyz& LandmarksXYZ(const TSpecimen& s)
{
    if (!s.xyz())
        ThrowSubscriptError("TSpecimen.GetXY3: ", {1, 3});
    return *s.xyz();
}

Txyz& LandmarksXYZ(TSpecimen& s)
{
    LandmarksXYZ(std::as_const(s));
    return *s.xyz();
}

// ---- fits -------------------------------------------------------------------

void FitSimilarity2D(const Txy& source, const TSpecimen& target, Txy& result)
{
    const std::int32_t p = target.nLM();
    double sumX = 0.0, sumY = 0.0;
    for (std::int32_t i = 1; i <= p; ++i) {
        const Tcoords s = source.GetXY(i);
        sumX += s.x;
        sumY += s.y;
    }
    const double meanX = fp::div(sumX, p);
    const double meanY = fp::div(sumY, p);

    double b = 0.0, e = 0.0, f = 0.0;
    for (std::int32_t i = 1; i <= p; ++i) {
        const Tcoords t = target.GetXYc(i);
        const Tcoords s0 = source.GetXY(i);
        const double sx = s0.x - meanX;
        const double sy = s0.y - meanY;
        b += sx * sx + sy * sy;
        e += sx * t.x + sy * t.y;
        f += sx * t.y - sy * t.x;
    }
    // g and h are the scale times the cosine and sine of the best rotation: source (1,0), (-1,0)
    // onto centred target (0,2), (0,-2) gives b = 2, e = 0, f = 4, so g = 0 and h = 2, a quarter
    // turn with doubling.
    const double g = fp::div(e, b);
    const double h = fp::div(f, b);

    const Tcoords3 c = target.Centroid();
    for (std::int32_t i = 1; i <= p; ++i) {
        const Tcoords s0 = source.GetXY(i);
        const double sx = s0.x - meanX;
        const double sy = s0.y - meanY;
        result.PutXY(i, {g * sx - h * sy + c.x, h * sx + g * sy + c.y});
    }
}

void FitSimilarity2D(const Txy& source, const TSpecimen& target, std::unique_ptr<Txy>& result)
{
    // Sized from the target's landmark count when absent; a result already present is used as it
    // is.
    if (!result)
        result = std::make_unique<Txy>(target.nLM());
    FitSimilarity2D(source, target, *result);
}

std::unique_ptr<Tmatrix> RotationOnto3D(std::int32_t p, const Txyz& source, const Txyz& target)
{
    // M := Yt X.
    auto M = std::make_unique<Tmatrix>("YtX", Tkind::Rectangular, 3, 3);
    // M(i, j) sums target(r, i) source(r, j) over r, which is Yt X.
    for (std::int32_t i = 1; i <= 3; ++i)
        for (std::int32_t j = 1; j <= 3; ++j) {
            double s = 0.0;
            for (std::int32_t r = 1; r <= p; ++r)
                s += target.Getij(r, i) * source.Getij(r, j);
            M->Putij(i, j, s);
        }

    // M becomes U; no reflection: fix the signs of both factors.
    auto V = std::make_unique<Tmatrix>("V", Tkind::Rectangular, 3, 3);
    std::unique_ptr<TVect> W = std::make_unique<TVect>(3);
    SingularValueDecomposition(M, 3, 3, V, W);
    if (Determinant3(*M) < 0.0)
        NegateColumn3(*M);
    if (Determinant3(*V) < 0.0)
        NegateColumn3(*V);

    auto H = std::make_unique<Tmatrix>("H", Tkind::Rectangular, 3, 3);
    MultiplyABt(*V, *M, H);
    return H;
}

void FitRotation3D(std::int32_t p, const Txyz& source, const Txyz& target, Txyz& result)
{
    const std::unique_ptr<Tmatrix> H = RotationOnto3D(p, source, target);
    // Each point as a row vector times H: result(r, i) sums source(r, j) H(j, i).
    for (std::int32_t r = 1; r <= p; ++r)
        for (std::int32_t i = 1; i <= 3; ++i) {
            double s = 0.0;
            for (std::int32_t j = 1; j <= 3; ++j)
                s += source.Getij(r, j) * H->Getij(j, i);
            result.Putij(r, i, s);
        }
}

// ---- distances ------------------------------------------------------------------

TProcrustesDistance ProcrustesDistance2D(const TSpecimen& a, const TSpecimen& b)
{
    TProcrustesDistance d;
    d.rho = Rho2D(a.nLM(), a.csize(), b.csize(), [&](std::int32_t i) {
        return std::pair{a.GetXYc(i + 1), b.GetXYc(i + 1)};
    });
    // The 2D form derives the chord from rho; the 3D form below goes the other way, from the
    // residual.
    d.chord = 2.0 * portable::sin(d.rho / 2.0);
    return d;
}

TProcrustesDistance ProcrustesDistance3D(std::int32_t p, const Txyz& a, const Txyz& b)
{
    // Fits a onto b by rotation only, so the chord is a Procrustes chord only when a and b are
    // already centred and of unit size.
    auto R = std::make_unique<Txyz>(p);
    FitRotation3D(p, a, b, *R);
    double ss = 0.0;
    for (std::int32_t r = 1; r <= p; ++r)
        for (std::int32_t i = 1; i <= 3; ++i) {
            const double d = b.Getij(r, i) - R->Getij(r, i);
            ss += d * d;
        }
    TProcrustesDistance d;
    d.chord = fp::sqrt(ss);
    d.rho = ProcrustesRhoFromChord(d.chord);
    return d;
}

double ProcrustesRho2D(std::int32_t p, const Tcoords* a, Tcoords3 centroidA, double sizeA,
                       const Tcoords* b, Tcoords3 centroidB, double sizeB)
{
    return Rho2D(p, sizeA, sizeB, [&](std::int32_t i) {
        // Centring happens per point inside the accessor, so Rho2D runs the arithmetic of
        // ProcrustesDistance2D.
        return std::pair{Tcoords{a[i].x - centroidA.x, a[i].y - centroidA.y},
                         Tcoords{b[i].x - centroidB.x, b[i].y - centroidB.y}};
    });
}

double ProcrustesRho3D(std::int32_t p, const Tcoords3* a, const Tcoords3* b)
{
    // M := Bt A; each of the nine sums runs over r in order, as in
    // FitRotation3D, so one pass gives the same numbers.
    double m[3][3] = {};
    for (std::int32_t r = 0; r < p; ++r) {
        const double y[3] = {b[r].x, b[r].y, b[r].z};
        const double x[3] = {a[r].x, a[r].y, a[r].z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i][j] += y[i] * x[j];
    }
    Matrix3x3 M;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            M.a[i][j] = m[i][j];
    Matrix3x3 H;
    RotationFromCrossProducts(M, H);

    double ss = 0.0;
    // Each point's residual against b after the rotation, summed in the order of
    // ProcrustesDistance3D.
    for (std::int32_t r = 0; r < p; ++r) {
        const double x[3] = {a[r].x, a[r].y, a[r].z};
        const double y[3] = {b[r].x, b[r].y, b[r].z};
        for (int i = 0; i < 3; ++i) {
            double s = 0.0;
            for (int j = 0; j < 3; ++j)
                s += x[j] * H.a[j][i];
            const double d = y[i] - s;
            ss += d * d;
        }
    }
    return ProcrustesRhoFromChord(fp::sqrt(ss));
}

// ---- principal axes and projections ---------------------------------------------

void AlignToPrincipalAxes(TSpecimen& c, std::unique_ptr<Tmatrix>& right)
{
    const std::int32_t p = c.nLM();
    const std::int32_t k = c.nDims();
    right.reset();
    auto L = std::make_unique<Tmatrix>("left", Tkind::Rectangular, static_cast<std::uint32_t>(p),
                                       static_cast<std::uint32_t>(k));
    right = std::make_unique<Tmatrix>("right", Tkind::Rectangular, static_cast<std::uint32_t>(k),
                                      static_cast<std::uint32_t>(k));
    std::unique_ptr<TVect> W = std::make_unique<TVect>(k);

    for (std::int32_t j = 1; j <= k; ++j) {
        double sum = 0.0;
        for (std::int32_t r = 1; r <= p; ++r)
            sum += c.getXY3(r, j);
        const double mean = fp::div(sum, p);
        for (std::int32_t r = 1; r <= p; ++r)
            L->Putij(r, j, c.getXY3(r, j) - mean);
    }
    double ss = 0.0;
    for (std::int32_t r = 1; r <= p; ++r)
        for (std::int32_t j = 1; j <= k; ++j)
            ss += L->Getij(r, j) * L->Getij(r, j);
    // Unit centroid size; points that all coincide give a size of 0 here.
    const double size = fp::sqrt(ss);
    for (std::int32_t r = 1; r <= p; ++r)
        for (std::int32_t j = 1; j <= k; ++j)
            L->Putij(r, j, fp::div(L->Getij(r, j), size));

    // L becomes the left factor U, right the axes and W the singular values.
    SingularValueDecomposition(L, p, k, right, W);

    // Signs of the first two axes, then a rotation rather than a reflection.
    if (right->Getij(1, 1) < 0.0) {
        NegateColumn(*right, 1);
        NegateColumn(*L, 1);
    }
    if (right->Getij(2, 2) < 0.0) {
        NegateColumn(*right, 2);
        NegateColumn(*L, 2);
    }
    const double det = k == 2 ? Determinant2(*right) : Determinant3(*right);
    if (det < 0.0 && k == 3) {
        // The third axis takes the sign that makes the axes a rotation. The
        // decomposition's own sign for it turns with the last rounding of the
        // data, and the configuration would turn with it.
        NegateColumn(*right, 3);
        NegateColumn(*L, 3);
    } else if (det < 0.0) {
        NegateColumn(*L, 2);
    }

    // The new coordinates are U times the singular values: the configuration seen in its own axes.
    for (std::int32_t r = 1; r <= p; ++r)
        for (std::int32_t j = 1; j <= k; ++j)
            c.putXY3(r, j, L->Getij(r, j) * W->geti(j));
}

void ProjectOrthogonal(TdataList& list, const TSpecimen& c)
{
    for (int o = 0; o < list.Count(); ++o) {
        TSpecimen& x = list.Items(o);
        // s is x.c; then x becomes c + x - s c. For x equal to a unit-size c, s = 1 and x stays c.
        double s = 0.0;
        for (std::int32_t r = 1; r <= x.nLM(); ++r)
            for (std::int32_t j = 1; j <= x.nDims(); ++j)
                s += x.getXY3(r, j) * c.getXY3(r, j);
        for (std::int32_t r = 1; r <= x.nLM(); ++r)
            for (std::int32_t j = 1; j <= x.nDims(); ++j)
                x.putXY3(r, j, x.getXY3(r, j) + c.getXY3(r, j) - s * c.getXY3(r, j));
    }
}

void ProjectStereographic(TdataList& list, const TSpecimen& c)
{
    for (int o = 0; o < list.Count(); ++o) {
        TSpecimen& x = list.Items(o);
        double ss = 0.0;
        std::int32_t terms = 0;
        for (std::int32_t r = 1; r <= x.nLM(); ++r)
            for (std::int32_t j = 1; j <= x.nDims(); ++j) {
                const double d = x.getXY3(r, j) - c.getXY3(r, j);
                ss += d * d;
                ++terms;
            }
        // cos(2 asin(d / 2)) is 1 - d^2 / 2, which rounds only through ss (at
        // 90 degrees the subtraction is exact). A kappa within the bound of
        // that rounding cannot be told from 0: its reciprocal would be a
        // rounding residue, so the configuration counts as 90 degrees away.
        const double kappa = 1.0 - fp::checked(ss) / 2.0;
        // With 2 landmarks in 2D, terms is 4 and the bound is 6 eps times ss / 2.
        const double rounding = (terms + 2) * DBL_EPSILON * (ss / 2.0);
        // Dividing by kappa moves the point out along the ray: ss = 1 gives kappa = 0.5 and
        // doubles every coordinate.
        if (kappa > rounding)
            for (std::int32_t r = 1; r <= x.nLM(); ++r)
                for (std::int32_t j = 1; j <= x.nDims(); ++j)
                    x.putXY3(r, j, x.getXY3(r, j) / kappa);
    }
}

} // namespace ovalis
