/*
 * Checks the 2D and 3D Procrustes distance, the similarity and rotation fits, alignment to
 * principal axes, and the orthogonal and stereographic tangent projections, on random shapes made
 * with the Shapes helpers. Local helpers compute rho for either dimension, the sign of the
 * handedness, the largest change of any inter-landmark distance, the coordinate inner product and
 * deep copies. The tests compare results with known geometric facts: metric properties, invariance
 * under similarity copies, no reflection, bit-for-bit agreement of the raw forms, and exact error
 * messages for degenerate or mismatched input.
 */
#include "analysis/Fits.h"
#include "base/Errors.h"

#include "Shapes.h"
#include "TestSupport.h"

#include <cmath>
#include <numbers>

using namespace ovalis;
using namespace ovalis::test;

namespace {

// Upper bound of rho between unit configurations.
constexpr double kHalfPi = std::numbers::pi / 2;

// Chooses the 2D closed form or the 3D routine from a's dimensions, passing a's landmark count to
// the 3D routine.
double Rho(const TSpecimen& a, const TSpecimen& b)
{
    if (a.nDims() == 2)
        return ProcrustesDistance2D(a, b).rho;
    return ProcrustesDistance3D(a.nLM(), *a.xyz(), *b.xyz()).rho;
}

// Signed volume (3D) or area (2D) spanned by landmarks 1..dims+1 from the
// first: its sign tells a configuration from its mirror image.
double Orientation(const TSpecimen& s)
{
    // Coordinate j of landmark i, measured from landmark 1.
    auto v = [&](int i, int j) { return s.getXY3(i, j) - s.getXY3(1, j); };
    // 2D: cross product of the offsets of landmarks 2 and 3. 3D: determinant of the offsets of
    // landmarks 2 to 4, expanded along the first. A positive product of two orientations means the
    // same handedness.
    if (s.nDims() == 2)
        return v(2, 1) * v(3, 2) - v(2, 2) * v(3, 1);
    return v(2, 1) * (v(3, 2) * v(4, 3) - v(3, 3) * v(4, 2)) - v(2, 2) * (v(3, 1) * v(4, 3) - v(3, 3) * v(4, 1))
         + v(2, 3) * (v(3, 1) * v(4, 2) - v(3, 2) * v(4, 1));
}

// Largest change of an inter-landmark distance between two configurations.
double DistanceChange(const TSpecimen& a, const TSpecimen& b)
{
    // Compares the length of every pair i < j. Any rotation or translation leaves this at 0, and
    // so does a reflection, which is why handedness is checked separately.
    double worst = 0.0;
    for (int i = 1; i <= a.nLM(); ++i)
        for (int j = i + 1; j <= a.nLM(); ++j) {
            double da = 0.0, db = 0.0;
            for (int c = 1; c <= a.nDims(); ++c) {
                da += std::pow(a.getXY3(i, c) - a.getXY3(j, c), 2);
                db += std::pow(b.getXY3(i, c) - b.getXY3(j, c), 2);
            }
            worst = std::max(worst, std::fabs(std::sqrt(da) - std::sqrt(db)));
        }
    return worst;
}

// Sum of products over all coordinates. For centred configurations of unit size it is the cosine
// of the angle between them.
double Dot(const TSpecimen& a, const TSpecimen& b)
{
    double s = 0.0;
    for (int i = 1; i <= a.nLM(); ++i)
        for (int c = 1; c <= a.nDims(); ++c)
            s += a.getXY3(i, c) * b.getXY3(i, c);
    return s;
}

// Deep copy through CopyTo into an empty pointer.
std::unique_ptr<TSpecimen> Copy(const TSpecimen& s)
{
    std::unique_ptr<TSpecimen> c;
    s.CopyTo(c);
    return c;
}

// The parameter is the number of dimensions, 2 or 3.
class ProcrustesDistance : public testing::TestWithParam<int> {};

TEST_P(ProcrustesDistance, IsAMetricOnShapesWithinZeroAndHalfPi)
{
    const int dims = GetParam();
    Random rnd(100 + dims);
    for (int t = 0; t < 40; ++t) {
        // p runs from 4 to 12.
        const int p = 4 + t % 9;
        const Shape mean = RandomShape(rnd, p, dims);
        // The first 20 trials are close shapes and the last 20 are widely spread ones.
        const double sigma = t < 20 ? 0.2 : 2.0;
        const auto a = MakeSpecimen(SimilarCopy(Perturbed(mean, sigma, rnd), rnd), "a", true);
        const auto b = MakeSpecimen(SimilarCopy(Perturbed(mean, sigma, rnd), rnd), "b", true);
        const auto c = MakeSpecimen(SimilarCopy(Perturbed(mean, sigma, rnd), rnd), "c", true);
        SCOPED_TRACE(t);
        const double ab = Rho(*a, *b);
        EXPECT_GT(ab, 0.0);
        EXPECT_LE(ab, kHalfPi);
        // The 2D form is exactly symmetric; the 3D fit only within rounding.
        if (dims == 2) {
            EXPECT_EQ(ab, Rho(*b, *a));
        } else {
            EXPECT_NEAR(ab, Rho(*b, *a), 1e-13);
        }
        // Triangle inequality, allowing 1e-13 for rounding.
        EXPECT_LE(Rho(*a, *c), ab + Rho(*b, *c) + 1e-13);
        const TProcrustesDistance d = dims == 2 ? ProcrustesDistance2D(*a, *b)
                                                : ProcrustesDistance3D(p, *a->xyz(), *b->xyz());
        // chord = 2 sin(rho/2); for example rho = pi/3 gives chord 1.
        EXPECT_NEAR(2 * std::sin(d.rho / 2), d.chord, 1e-14);
    }
}

TEST_P(ProcrustesDistance, IsZeroForSimilarCopies)
{
    const int dims = GetParam();
    Random rnd(200 + dims);
    for (int t = 0; t < 40; ++t) {
        // p runs from 3 to 12.
        const Shape s = RandomShape(rnd, 3 + t % 10, dims);
        const auto a = MakeSpecimen(s, "a", true);
        const auto b = MakeSpecimen(SimilarCopy(s, rnd), "b", true);
        // The copy's own rounding, and the shift's, is all that is left.
        EXPECT_NEAR(0.0, Rho(*a, *b), 1e-13) << t;
    }
    // Exactly 0 for a configuration with itself.
    const auto unit = MakeSpecimen(Shape{2, {{0.5, 0, 0}, {0, 0.5, 0}, {-0.5, 0, 0}, {0, -0.5, 0}}}, "d");
    // The four points lie 0.5 from the origin, so the size is sqrt(4 * 0.25) = 1.
    EXPECT_EQ(1.0, unit->csize());
    EXPECT_EQ(0.0, Rho(*unit, *unit));
    EXPECT_EQ(0.0, ProcrustesDistance2D(*unit, *unit).chord);
}

// A mirror image, even after a similarity copy, stays more than 0.01 away: the fit never uses a
// reflection.
TEST_P(ProcrustesDistance, NeverReflects)
{
    const int dims = GetParam();
    Random rnd(300 + dims);
    for (int t = 0; t < 20; ++t) {
        const Shape s = RandomShape(rnd, 5 + t % 6, dims);
        const auto a = MakeSpecimen(s, "a", true);
        const auto m = MakeSpecimen(SimilarCopy(Mirrored(s), rnd), "m", true);
        EXPECT_GT(Rho(*a, *m), 0.01) << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Dims, ProcrustesDistance, testing::Values(2, 3));

// A 2D configuration placed in 3D may be turned over, so its 3D distance
// is the smaller of the 2D distances to the other and to its mirror image:
// the closed form and the SVD fit checking each other.
TEST(ProcrustesDistance, ThreeDOfPlanarShapesIsTwoDUpToReflection)
{
    Random rnd(17);
    for (int t = 0; t < 40; ++t) {
        const Shape mean = RandomShape(rnd, 4 + t % 8, 2);
        const Shape s = Perturbed(mean, 0.4, rnd);
        const Shape u = Perturbed(mean, 0.4, rnd);
        // Smaller of the distances to u and to u's mirror image.
        const double rho2 = std::min(Rho(*MakeSpecimen(s, "", true), *MakeSpecimen(u, "", true)),
                                     Rho(*MakeSpecimen(s, "", true), *MakeSpecimen(Mirrored(u), "", true)));
        const double rho3 = Rho(*MakeSpecimen(Embedded3D(s), "", true), *MakeSpecimen(Embedded3D(u), "", true));
        EXPECT_NEAR(rho2, rho3, 1e-12) << t;
    }
}

// The pair loops' raw forms give the checked routines' numbers exactly.
TEST(ProcrustesDistance, UncheckedFormsAgreeBitForBit)
{
    // Over 200 trials, the raw forms used by the pair loops must give exactly the checked rho.
    Random rnd(23);
    for (int t = 0; t < 200; ++t) {
        // Odd trials are 3D and even ones 2D.
        const int p = 3 + t % 12;
        const Shape mean = RandomShape(rnd, p, t % 2 ? 3 : 2);
        // Every third trial is nearly identical, with spread 1e-6.
        Shape other = Perturbed(mean, t % 3 ? 0.3 : 1e-6, rnd);
        // Every seventh trial is mirrored.
        if (t % 7 == 0)
            other = Mirrored(other);
        // 3D trials 11, 33, 55 and so on put every point on one line through the origin.
        if (t % 11 == 0 && mean.dims == 3)
            for (auto& q : other.points)
                q = {q[0], 2 * q[0], -q[0]}; // collinear: a rank-1 cross-product
        // a is left unnormalised when t is a multiple of 5. The 2D raw form takes the centroid and
        // size separately, while in 3D a is normalised first because the raw form takes only the
        // coordinates.
        const auto a = MakeSpecimen(SimilarCopy(mean, rnd), "a", t % 5 != 0);
        const auto b = MakeSpecimen(SimilarCopy(other, rnd), "b", true);
        SCOPED_TRACE(t);
        if (mean.dims == 2) {
            EXPECT_EQ(ProcrustesDistance2D(*a, *b).rho,
                      ProcrustesRho2D(p, a->xy()->data(), a->Centroid(), a->csize(), b->xy()->data(),
                                      b->Centroid(), b->csize()));
        } else {
            a->Normalize();
            EXPECT_EQ(ProcrustesDistance3D(p, *a->xyz(), *b->xyz()).rho,
                      ProcrustesRho3D(p, a->xyz()->data(), b->xyz()->data()));
        }
    }
}

// The source and target are not normalised: fitting the source onto its similar copy must give the
// copy's coordinates within 1e-11.
TEST(Fits, SimilarityFitReproducesASimilarCopy)
{
    Random rnd(31);
    for (int t = 0; t < 30; ++t) {
        const Shape s = RandomShape(rnd, 3 + t % 10, 2);
        const Shape copy = SimilarCopy(s, rnd);
        const auto source = MakeSpecimen(s);
        const auto target = MakeSpecimen(copy);
        std::unique_ptr<Txy> result;
        FitSimilarity2D(*source->xy(), *target, result);
        ASSERT_EQ(target->nLM(), result->n());
        for (int i = 1; i <= s.p(); ++i)
            for (int j = 1; j <= 2; ++j)
                EXPECT_NEAR(target->getXY3(i, j), result->Getij(i, j), 1e-11) << t;
    }
}

// A unit configuration fitted onto a unit target by similarity shrinks to size cos(rho); for
// example rho = 0.3 gives about 0.955.
TEST(Fits, SimilarityFitOfUnitShapesHasSizeCosRho)
{
    Random rnd(37);
    for (int t = 0; t < 30; ++t) {
        const Shape mean = RandomShape(rnd, 6, 2);
        const auto x = MakeSpecimen(SimilarCopy(Perturbed(mean, 0.5, rnd), rnd), "x", true);
        const auto target = MakeSpecimen(Perturbed(mean, 0.5, rnd), "t", true);
        auto fitted = std::make_unique<TSpecimen>(6, 2);
        FitSimilarity2D(*x->xy(), *target, *fitted->xy());
        fitted->Centroids();
        EXPECT_NEAR(std::cos(Rho(*x, *target)), fitted->csize(), 1e-12) << t;
    }
}

// y is x rotated by R, landmark by landmark; the fit of x onto y must reproduce y.
TEST(Fits, RotationFitReproducesARotatedCopy)
{
    Random rnd(41);
    for (int t = 0; t < 30; ++t) {
        const Shape s = RandomShape(rnd, 4 + t % 8, 3);
        const auto x = MakeSpecimen(s, "x", true);
        auto y = Copy(*x);
        const auto R = RandomRotation(rnd, 3);
        for (int i = 1; i <= x->nLM(); ++i)
            for (int r = 1; r <= 3; ++r) {
                double v = 0.0;
                for (int c = 1; c <= 3; ++c)
                    v += R[r - 1][c - 1] * x->getXY3(i, c);
                y->putXY3(i, r, v);
            }
        // Sized to the landmark count of x.
        Txyz result(x->nLM());
        FitRotation3D(x->nLM(), *x->xyz(), *y->xyz(), result);
        for (int i = 1; i <= x->nLM(); ++i)
            for (int c = 1; c <= 3; ++c)
                EXPECT_NEAR(y->getXY3(i, c), result.Getij(i, c), 1e-13) << t;
    }
}

// Fitted onto its mirror image, x may only turn: distances stay the same and the sign of its
// orientation is kept.
TEST(Fits, RotationFitOntoAMirrorImageStillRotates)
{
    Random rnd(43);
    for (int t = 0; t < 30; ++t) {
        const Shape s = RandomShape(rnd, 4 + t % 8, 3);
        const auto x = MakeSpecimen(s, "x", true);
        const auto mirror = MakeSpecimen(Mirrored(s), "m", true);
        auto fitted = Copy(*x);
        FitRotation3D(x->nLM(), *x->xyz(), *mirror->xyz(), *fitted->xyz());
        EXPECT_LT(DistanceChange(*x, *fitted), 1e-13) << t;
        EXPECT_GT(Orientation(*x) * Orientation(*fitted), 0.0) << t;
    }
}

// After alignment the second moments are uncorrelated and in decreasing order, the configuration
// has only turned, and the axes form a proper rotation.
TEST(Fits, PrincipalAxesRotateToUncorrelatedOrderedAxes)
{
    Random rnd(47);
    for (int t = 0; t < 40; ++t) {
        const int dims = t % 2 ? 3 : 2;
        const auto c = MakeSpecimen(RandomShape(rnd, 5 + t % 7, dims), "c", true);
        const auto before = Copy(*c);
        // right starts as a 1-by-1 matrix and must come back as dims-by-dims.
        std::unique_ptr<Tmatrix> right = std::make_unique<Tmatrix>("old", Tkind::Rectangular, 1, 1);
        AlignToPrincipalAxes(*c, right);
        SCOPED_TRACE(t);
        ASSERT_EQ(static_cast<std::uint32_t>(dims), right->nRows());
        // The first two axes have nonnegative diagonal entries.
        EXPECT_GE(right->Getij(1, 1), 0.0);
        EXPECT_GE(right->Getij(2, 2), 0.0);

        // Second moments of the coordinates about the origin, which is the centroid because c was
        // centred.
        double moment[3][3] = {};
        for (int i = 1; i <= c->nLM(); ++i)
            for (int a = 1; a <= dims; ++a)
                for (int b = 1; b <= dims; ++b)
                    moment[a - 1][b - 1] += c->getXY3(i, a) * c->getXY3(i, b);
        for (int a = 0; a < dims; ++a)
            for (int b = 0; b < dims; ++b)
                if (a != b) {
                    EXPECT_NEAR(0.0, moment[a][b], 1e-14);
                }
        // Each diagonal moment is at least as large as the next.
        for (int a = 1; a < dims; ++a)
            EXPECT_GE(moment[a - 1][a - 1], moment[a][a]);

        // A rotation: distances and handedness kept, centre and size too.
        EXPECT_LT(DistanceChange(*before, *c), 1e-14);
        EXPECT_GT(Orientation(*before) * Orientation(*c), 0.0);
        auto check = Copy(*c);
        check->Centroids();
        EXPECT_NEAR(1.0, check->csize(), 1e-14);
        EXPECT_NEAR(0.0, check->Centroid().x, 1e-15);
        EXPECT_NEAR(0.0, check->Centroid().y, 1e-15);

        // The axes are a rotation, the third one the cross product of the
        // first two: on its axes already, a configuration stays as it is,
        // whatever sign the decomposition gives the third axis.
        EXPECT_NEAR(1.0, dims == 2 ? Determinant2(*right) : Determinant3(*right), 1e-13);
        const auto aligned = Copy(*c);
        // Aligning again must return the identity and leave the coordinates unchanged.
        AlignToPrincipalAxes(*c, right);
        for (int a = 1; a <= dims; ++a)
            for (int b = 1; b <= dims; ++b)
                EXPECT_NEAR(a != b ? 0.0 : 1.0, right->Getij(a, b), 1e-13);
        for (int i = 1; i <= c->nLM(); ++i)
            for (int j = 1; j <= dims; ++j)
                EXPECT_NEAR(aligned->getXY3(i, j), c->getXY3(i, j), 1e-14);
    }
}

// The last rounding of the data (here their scale) never turns the
// configuration on its axes.
TEST(Fits, PrincipalAxesDoNotTurnWithRounding)
{
    // The same shape at scales 1, 3, 1e-12 and 1e12 is normalised to one unit shape, so all
    // alignments must agree within 1e-13.
    Random rnd(53);
    for (int t = 0; t < 60; ++t) {
        const int dims = t % 2 ? 3 : 2;
        const Shape shape = RandomShape(rnd, 7, dims);
        std::vector<std::unique_ptr<TSpecimen>> turned;
        for (const double scale : {1.0, 3.0, 1e-12, 1e12}) {
            Shape scaled = shape;
            for (auto& q : scaled.points)
                for (double& v : q)
                    v *= scale;
            turned.push_back(MakeSpecimen(scaled, "c", true));
            std::unique_ptr<Tmatrix> right;
            AlignToPrincipalAxes(*turned.back(), right);
        }
        SCOPED_TRACE(t);
        for (std::size_t k = 1; k < turned.size(); ++k)
            for (int i = 1; i <= 7; ++i)
                for (int j = 1; j <= dims; ++j)
                    EXPECT_NEAR(turned[0]->getXY3(i, j), turned[k]->getXY3(i, j), 1e-13);
    }
}

// Each projected configuration has inner product 1 with c, and c itself, added last at index 10,
// stays where it is.
TEST(Fits, OrthogonalProjectionLandsInTheTangentPlane)
{
    Random rnd(53);
    for (const int dims : {2, 3}) {
        const Shape mean = RandomShape(rnd, 7, dims);
        const auto c = MakeSpecimen(mean, "c", true);
        TdataList list;
        for (int i = 0; i < 10; ++i)
            list.Add(MakeSpecimen(Perturbed(mean, 0.3, rnd), "", true));
        list.Add(Copy(*c));
        ProjectOrthogonal(list, *c);
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_NEAR(1.0, Dot(list.Items(i), *c), 1e-14) << i;
        EXPECT_LT(std::sqrt(list.Items(10).Diff(*c)), 1e-15);
    }
}

// Projections closer than 90 degrees are scaled along their ray onto the tangent plane; those
// beyond 90 degrees are left exactly as they are.
TEST(Fits, StereographicProjectionFollowsTheRay)
{
    Random rnd(59);
    for (const int dims : {2, 3}) {
        const Shape mean = RandomShape(rnd, 7, dims);
        const auto c = MakeSpecimen(mean, "c", true);
        TdataList list;
        for (int i = 0; i < 10; ++i)
            list.Add(MakeSpecimen(Perturbed(mean, 0.3, rnd), "", true));

        // Unit configurations 120 and 170 degrees from c stay as they are.
        const TSpecimen& x = list.Items(0);
        // away is the sine of the angle between x and c, used to make x's part orthogonal to c
        // into a unit direction.
        const double xc = Dot(x, *c);
        const double away = std::sqrt(1.0 - xc * xc);
        std::vector<std::unique_ptr<TSpecimen>> far;
        for (const double degrees : {120.0, 170.0}) {
            const double angle = degrees * std::numbers::pi / 180;
            auto f = Copy(*c);
            for (int i = 1; i <= f->nLM(); ++i)
                for (int j = 1; j <= dims; ++j) {
                    const double orthogonal = (x.getXY3(i, j) - xc * c->getXY3(i, j)) / away;
                    // cos(a) c + sin(a) u is a unit configuration at angle a from c.
                    f->putXY3(i, j, std::cos(angle) * c->getXY3(i, j) + std::sin(angle) * orthogonal);
                }
            list.Add(Copy(*f));
            far.push_back(std::move(f));
        }

        std::vector<std::unique_ptr<TSpecimen>> before;
        for (int i = 0; i < list.Count(); ++i)
            before.push_back(Copy(list.Items(i)));
        ProjectStereographic(list, *c);
        for (int i = 0; i < 10; ++i) {
            const TSpecimen& original = *before[static_cast<std::size_t>(i)];
            EXPECT_NEAR(1.0, Dot(list.Items(i), *c), 1e-14) << i;
            // Along the ray: divided by the cosine of its angle to c.
            auto expected = Copy(original);
            // Expected result is the original divided by its cosine to c; at 30 degrees that scale
            // is about 1.1547.
            expected->Mult(1.0 / Dot(original, *c));
            EXPECT_LT(std::sqrt(expected->Diff(list.Items(i))), 1e-13) << i;
        }
        // Diff of exactly 0: the far configurations were not touched.
        EXPECT_EQ(0.0, list.Items(10).Diff(*far[0]));
        EXPECT_EQ(0.0, list.Items(11).Diff(*far[1]));
    }
}

// Unit configurations 90 degrees from c, within the rounding of their
// making: points apart from c's, and c's complement by Gram-Schmidt. They
// stay as they are; one a little less than 90 degrees away is still carried
// into the tangent plane.
TEST(Fits, StereographicProjectionLeavesAConfigurationAt90DegreesAsItIs)
{
    // The two halves use disjoint landmarks, so first and second have an inner product of exactly
    // 0.
    for (const int dims : {2, 3}) {
        SCOPED_TRACE(dims);
        Random rnd(61 + static_cast<std::uint64_t>(dims));
        const int p = 8;
        // first uses landmarks 1 to 4 and second uses 5 to 8, with zeros elsewhere.
        Shape first{dims, std::vector<std::array<double, 3>>(p)}, second = first;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < dims; ++j) {
                first.points[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = rnd.Normal();
                second.points[static_cast<std::size_t>(4 + i)][static_cast<std::size_t>(j)] = rnd.Normal();
            }
        // Centres each half in every coordinate column, including the unused third one, which
        // stays 0.
        for (Shape* half : {&first, &second})
            for (std::size_t j = 0; j < 3; ++j) {
                const std::size_t from = half == &first ? 0 : 4;
                double mean = 0.0;
                for (std::size_t i = from; i < from + 4; ++i)
                    mean += half->points[i][j] / 4;
                for (std::size_t i = from; i < from + 4; ++i)
                    half->points[i][j] -= mean;
            }
        const auto c = MakeSpecimen(first, "c", true);
        TdataList list;
        list.Add(MakeSpecimen(second, "apart", true));
        // Removes c's component and renormalises, leaving a configuration orthogonal to c within
        // 1e-15.
        auto other = MakeSpecimen(RandomShape(rnd, p, dims), "", true);
        const double along = Dot(*other, *c);
        for (int i = 1; i <= p; ++i)
            for (int j = 1; j <= dims; ++j)
                other->putXY3(i, j, other->getXY3(i, j) - along * c->getXY3(i, j));
        other->Normalize();
        ASSERT_LT(std::fabs(Dot(*other, *c)), 1e-15);
        list.Add(Copy(*other));
        // 89.99 and 89.999999 degrees.
        for (const double t : {1.7e-4, 1.7e-8}) {
            auto near = Copy(*other);
            for (int i = 1; i <= p; ++i)
                for (int j = 1; j <= dims; ++j)
                    near->putXY3(i, j, std::cos(t) * other->getXY3(i, j) + std::sin(t) * c->getXY3(i, j));
            list.Add(std::move(near));
        }
        std::vector<std::unique_ptr<TSpecimen>> before;
        for (int i = 0; i < list.Count(); ++i)
            before.push_back(Copy(list.Items(i)));

        ProjectStereographic(list, *c);
        // Both configurations at 90 degrees stay exactly as they were.
        EXPECT_EQ(0.0, list.Items(0).Diff(*before[0]));
        EXPECT_EQ(0.0, list.Items(1).Diff(*before[1]));
        // The scale is about 1/sin t, roughly 5.9e3 and 5.9e7, so the check is relative to the
        // distance from c and allows 1e-6.
        for (const int i : {2, 3}) {
            EXPECT_NEAR(1.0, Dot(list.Items(i), *c), 1e-6) << i;
            auto expected = Copy(*before[static_cast<std::size_t>(i)]);
            expected->Mult(1.0 / Dot(*before[static_cast<std::size_t>(i)], *c));
            EXPECT_LT(std::sqrt(expected->Diff(list.Items(i))), 1e-6 * std::sqrt(expected->Diff(*c))) << i;
        }
    }
}

TEST(Fits, DegenerateAndMismatchedInput)
{
    // All three landmarks coincide, so the configuration has zero size.
    const auto single = MakeSpecimen(Shape{2, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}}, "one", true);
    const auto tri = MakeSpecimen(Shape{2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, "tri", true);
    const auto quad = MakeSpecimen(Shape{2, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 2, 0}}}, "quad", true);
    const auto tri3 = MakeSpecimen(Shape{3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, "tri3", true);
    const auto quad3 = MakeSpecimen(Shape{3, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, "quad3", true);
    // big3 has size 3 after the multiplication, so the rho computation takes the arcsine of a
    // value above 1 and fails as an invalid operation.
    auto big3 = MakeSpecimen(Shape{3, {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 1, 3}}}, "big3", true);
    big3->Mult(3.0);
    Txy out(4);

    const std::string invalid = FloatingPointError::message(FloatingPointError::Kind::InvalidOperation);
    EXPECT_THROW_MSG(FitSimilarity2D(*single->xy(), *tri, out), FloatingPointError, invalid);
    EXPECT_THROW_MSG(ProcrustesDistance2D(*single, *tri), FloatingPointError, invalid);
    // rho of configurations that are not of unit size: chord / 2 beyond 1.
    EXPECT_THROW_MSG(ProcrustesDistance3D(4, *big3->xyz(), *quad3->xyz()), FloatingPointError, invalid);

    // Four landmarks against three: the subscript error names landmark 4.
    EXPECT_THROW_MSG(ProcrustesDistance2D(*quad, *tri), ElmkException, Subscript("TSpecimen.GetXYc: 4"));
    EXPECT_THROW_MSG(ProcrustesDistance3D(4, *tri3->xyz(), *quad3->xyz()), ElmkException,
                     Subscript("TXYZ.get: 4 1"));
    // A 3D specimen refused as 2D and a 2D specimen refused as 3D, each at its first landmark.
    EXPECT_THROW_MSG(LandmarksXY(*quad3), ElmkException, Subscript("TSpecimen.getXY: 1"));
    EXPECT_THROW_MSG(LandmarksXYZ(*quad), ElmkException, Subscript("TSpecimen.GetXY3: 1 3"));
}

} // namespace
