/*
 * Checks TSpecimen, a set of 2D or 3D landmarks with optional curves and outlines, names, scales
 * and cached results, and the TdataList that holds specimens. Centroids fills Centroid and csize,
 * which is the root of the summed squared distances from the centroid. Normalize centres and
 * scales to csize 1, Center only moves, and MinMax records bounds over landmarks and curves. Tests
 * read results back through the getters, so each expectation fixes which fields a call updates and
 * which it leaves, including after refused normalisations, copies and clears.
 */
#include "base/Errors.h"
#include "model/DataList.h"
#include "model/Specimen.h"

#include "TestSupport.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace ovalis;
using ovalis::test::Report;
using ovalis::test::Subscript;

namespace {

std::unique_ptr<TSpecimen> square2D()
{
    // These are the corners of a 2 by 2 square: the centroid is (1,1) and each corner lies √2 from
    // it, so csize is √(4·2) = √8.
    auto s = std::make_unique<TSpecimen>(4, 2);
    s->PutXY(1, {0, 0});
    s->PutXY(2, {2, 0});
    s->PutXY(3, {0, 2});
    s->PutXY(4, {2, 2});
    return s;
}

TEST(Specimen, StartsEmpty)
{
    // A 2D specimen has an xy array and no xyz; baseY starts at -1 and baseX at 0.
    TSpecimen s(3, 2);
    EXPECT_TRUE(s.xy());
    EXPECT_FALSE(s.xyz());
    EXPECT_EQ(-1.0, s.baseY());
    EXPECT_EQ(0.0, s.baseX());
    EXPECT_EQ(0, s.nCurves());
    EXPECT_EQ("", s.ID());

    TSpecimen s3(3, 3);
    EXPECT_FALSE(s3.xy());
    EXPECT_TRUE(s3.xyz());

    // With no landmarks, neither array exists and printing writes nothing. Centroids, Center and
    // MinMax run without error and leave csize at 0, while a negative landmark count is refused.
    TSpecimen none(0, 2);
    EXPECT_FALSE(none.xy());
    EXPECT_FALSE(none.xyz());
    Report r;
    none.print(r.sink(), 10, 5);
    EXPECT_TRUE(r.lines.empty());
    none.Centroids();
    none.Center();
    none.MinMax();
    EXPECT_EQ(0.0, none.csize());
    EXPECT_THROW_MSG(none.GetXY(1), ElmkException, Subscript("TSpecimen.getXY: 1"));
    EXPECT_THROW(TSpecimen(-1, 2), RangeError);
}

TEST(Specimen, SubscriptMessages)
{
    TSpecimen s2(2, 2);
    TSpecimen s3(2, 3);
    // s2 has one curve of 2 points and s3 has none, so curve 2 of s2 and curve 1 of s3 fail; only
    // s3 has a third coordinate.
    s2.CreateCurve(2);
    struct Case {
        std::function<void()> call;
        const char* second;
    };
    const Case cases[] = {
        {[&] { s3.GetXY(1); }, "TSpecimen.getXY: 1"},
        {[&] { s2.PutXY(3, {}); }, "TSpecimen.putXY: 3"},
        {[&] { s2.GetXYc(0); }, "TSpecimen.GetXYc: 0"},
        {[&] { s2.getXY3(1, 3); }, "TSpecimen.GetXY3: 1 3"},
        {[&] { s3.putXY3(3, 1, 0.0); }, "TSpecimen.putXY3: 3 1"},
        {[&] { s2.GetNcurvesI(2); }, "TSpecimen.GetNcurves: 2"},
        {[&] { s2.getCXY(1, 3); }, "TSpecimen.GetCXY: 1 3"},
        {[&] { s2.putCXY(2, 1, {}); }, "TSpecimen.PutCXY: 2 1"},
        {[&] { s2.GetCxy3(1, 1, 3); }, "TSpecimen.GetCXY3: 1 1 3"},
        {[&] { s2.PutCxy3(1, 0, 1, 0.0); }, "TSpecimen.PutCXY3: 1 0 1"},
        {[&] { s3.GetNcurvesI(1); }, "TSpecimen.GetNcurves: 1"},
    };
    for (const Case& c : cases)
        EXPECT_THROW_MSG(c.call(), ElmkException, Subscript(c.second));
    s3.putXY3(1, 3, 7.0);
    EXPECT_EQ(7.0, s3.getXY3(1, 3));
}

TEST(Specimen, CentroidsOfASquareAndOfOnePoint)
{
    auto s = square2D();
    s->Centroids();
    EXPECT_EQ(1.0, s->Centroid().x);
    EXPECT_EQ(1.0, s->Centroid().y);
    EXPECT_DOUBLE_EQ(std::sqrt(8.0), s->csize());

    // A single landmark is its own centroid and has size 0.
    TSpecimen single(1, 2);
    single.PutXY(1, {3, 4});
    single.Centroids();
    EXPECT_EQ(3.0, single.Centroid().x);
    EXPECT_EQ(0.0, single.csize());

    // Landmarks at one point have size 0 and that point as centroid, even
    // where the mean of their coordinates rounds away from it.
    for (const double v : {0.0, 0.1, 1e-300, 7e300}) {
        SCOPED_TRACE(v);
        for (const int dims : {2, 3}) {
            TSpecimen point(3, dims);
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= dims; ++j)
                    point.putXY3(i, j, v);
            point.Centroids();
            EXPECT_EQ(0.0, point.csize());
            EXPECT_EQ(v, point.Centroid().x);
            // Normalize on a zero-size specimen leaves every coordinate at 0 and csize at 0 rather
            // than dividing by the size.
            point.Normalize();
            EXPECT_EQ(0.0, point.csize());
            EXPECT_EQ(0.0, point.getXY3(3, dims));
        }
    }
}

// Shape does not depend on size: a spread of any size that doubles carry
// is a spread, and normalises to the same configuration.
TEST(Specimen, CentroidSizeAndNormaliseAtEveryScale)
{
    const double h = 1 / std::sqrt(8.0);
    // The scales run from near the least normal double to near the largest. At 3e307 the squared
    // coordinates exceed the largest double, and at 1e-300 they underflow, yet size over scale
    // must stay within 4e-15 of √8.
    for (const double scale : {1e-307, 1e-300, 1e-160, 1e-100, 1e-8, 1.0, 1e8, 1e100, 1e160, 1e300, 3e307}) {
        SCOPED_TRACE(scale);
        for (const int dims : {2, 3}) {
            auto s = std::make_unique<TSpecimen>(4, dims);
            const double corners[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
            for (int i = 1; i <= 4; ++i) {
                // In 3D the square lies in the plane of axes 1 and 3, with axis 2 left at 0.
                s->putXY3(i, 1, corners[i - 1][0] * scale);
                s->putXY3(i, dims, corners[i - 1][1] * scale);
            }
            s->Centroids();
            EXPECT_NEAR(std::sqrt(8.0), s->csize() / scale, 4e-15);
            // After Normalize, csize is exactly 1, each coordinate is ±1/√8, and the bounds are
            // updated as well.
            s->Normalize();
            EXPECT_EQ(1.0, s->csize());
            for (int i = 1; i <= 4; ++i) {
                EXPECT_NEAR(h, std::fabs(s->getXY3(i, 1)), 1e-15);
                EXPECT_NEAR(h, std::fabs(s->getXY3(i, dims)), 1e-15);
            }
            EXPECT_NEAR(-h, s->xMin(), 1e-15);
        }
    }
}

// A size beyond the doubles (coordinates whose sum overflows) or below
// their normal range (a spread of subnormal numbers, whose reciprocal
// overflows or which have lost digits) stops the normalisation before
// anything moves, saying which.
TEST(Specimen, NormaliseRefusesASizeBeyondTheDoubles)
{
    const double big = std::numeric_limits<double>::max();
    const double least = std::numeric_limits<double>::min();
    struct Case {
        double points[3][2];
        const char* message;
    };
    // In the first case the x coordinates sum past the largest double; the other cases span only
    // subnormal values.
    const Case cases[] = {
        {{{big, 0}, {big, 1}, {-big, 0}}, "Floating point overflow"},
        {{{0, 0}, {1e-320, 0}, {0, 1e-320}}, kCoordinatesTooSmall},
        {{{0, 0}, {1e-309, 0}, {0, 1e-309}}, kCoordinatesTooSmall},
        {{{0, 0}, {least / 2, 0}, {0, 0}}, kCoordinatesTooSmall},
    };
    for (const Case& k : cases) {
        const auto& c = k.points;
        TSpecimen s(3, 2);
        for (int i = 1; i <= 3; ++i)
            s.PutXY(i, {c[i - 1][0], c[i - 1][1]});
        // Any Error counts here, but its text must match, and every coordinate must still be as
        // written, so nothing moved before the refusal.
        try {
            s.Normalize();
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(k.message, e.what());
        }
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(c[i - 1][0], s.GetXY(i).x);
            EXPECT_EQ(c[i - 1][1], s.GetXY(i).y);
        }
    }
}

TEST(Specimen, NormaliseKeepsTheSmallestNormalSizes)
{
    // Sizes from the least normal double on are scaled as any other.
    const double least = std::numeric_limits<double>::min();
    // Four times the least normal double is still normal, so this spread is scaled to size 1, and
    // Centroids recomputes that size within 1e-15.
    TSpecimen s(3, 2);
    s.PutXY(1, {0, 0});
    s.PutXY(2, {4 * least, 0});
    s.PutXY(3, {0, 4 * least});
    s.Normalize();
    EXPECT_DOUBLE_EQ(1.0, s.csize());
    s.Centroids();
    EXPECT_NEAR(1.0, s.csize(), 1e-15);
}

TEST(Specimen, NormalizeSquare)
{
    auto s = square2D();
    // Normalize resets the scale set before it to 0 and updates the centroid, size and bounds.
    s->setScale(5);
    s->Normalize();
    const double h = 1 / std::sqrt(8.0);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 2; ++j)
            EXPECT_NEAR(h, std::fabs(s->getXY3(i, j)), 1e-15);
    EXPECT_EQ(1.0, s->csize());
    EXPECT_EQ(0.0, s->Centroid().x);
    EXPECT_EQ(0.0, s->Centroid().y);
    EXPECT_NEAR(-h, s->xMin(), 1e-15);
    EXPECT_NEAR(h, s->yMax(), 1e-15);
    EXPECT_EQ(0.0, s->scale());

    // Identical landmarks centre to zeros and keep size 0.
    TSpecimen same(3, 2);
    for (int i = 1; i <= 3; ++i)
        same.PutXY(i, {5, 5});
    same.Normalize();
    EXPECT_EQ(0.0, same.csize());
    EXPECT_EQ(0.0, same.getXY3(2, 1));
}

TEST(Specimen, CenterKeepsSizeAndReflectMirrorsOneAxis)
{
    auto s = square2D();
    // Center moves the centroid (1,1) to the origin without rescaling, so corner 1 becomes (-1,-1)
    // and csize stays √8.
    s->Center();
    EXPECT_DOUBLE_EQ(std::sqrt(8.0), s->csize());
    EXPECT_EQ(-1.0, s->getXY3(1, 1));
    EXPECT_EQ(0.0, s->Centroid().x);

    // In 2D, Reflect negates the second coordinate; in 3D it negates only the third.
    s->Reflect();
    EXPECT_EQ(-1.0, s->getXY3(1, 1));
    EXPECT_EQ(1.0, s->getXY3(1, 2));

    TSpecimen s3(1, 3);
    s3.putXY3(1, 1, 1);
    s3.putXY3(1, 2, 2);
    s3.putXY3(1, 3, 3);
    s3.Reflect();
    EXPECT_EQ(1.0, s3.getXY3(1, 1));
    EXPECT_EQ(2.0, s3.getXY3(1, 2));
    EXPECT_EQ(-3.0, s3.getXY3(1, 3));
}

TEST(Specimen, MinMaxIncludesCurves)
{
    auto s = square2D();
    // MinMax counts the curve point (-5,9) along with the square's corners; CreateCurve appends a
    // curve with the given number of points.
    Txy& c = s->CreateCurve(1);
    c.PutXY(1, {-5, 9});
    s->MinMax();
    EXPECT_EQ(-5.0, s->xMin());
    EXPECT_EQ(2.0, s->xMax());
    EXPECT_EQ(0.0, s->yMin());
    EXPECT_EQ(9.0, s->yMax());
    s->CreateCurve(3);
    EXPECT_EQ(2, s->nCurves());
    EXPECT_EQ(3, s->GetNcurvesI(2));
}

TEST(Specimen, KeepLandmarks)
{
    auto s = square2D();
    TSetOfByte keep;
    keep.set(1);
    keep.set(3);
    // Landmarks 1 and 3, at (0,0) and (0,2), become landmarks 1 and 2. The centroid becomes (0,1),
    // each point is 1 away from it, and the size is √2.
    s->KeepLandmarks(keep);
    EXPECT_EQ(2, s->nLM());
    EXPECT_EQ(0.0, s->getXY3(2, 1));
    EXPECT_EQ(2.0, s->getXY3(2, 2));
    EXPECT_EQ(1.0, s->Centroid().y);
    EXPECT_DOUBLE_EQ(std::sqrt(2.0), s->csize());

    // An empty set keeps the xy array, now with no points.
    s->KeepLandmarks(TSetOfByte());
    EXPECT_EQ(0, s->nLM());
    ASSERT_TRUE(s->xy());
    EXPECT_EQ(0, s->xy()->n());
}

TEST(Specimen, SumAndDiff)
{
    TSpecimen a(2, 2), b(2, 2);
    a.PutXY(2, {1, 0});
    b.PutXY(2, {0, 1});
    // Point 2 of a and of b are (1,0) and (0,1), which gives 2, and a specimen differs from itself
    // by 0.
    EXPECT_EQ(2.0, a.Diff(b));
    EXPECT_EQ(0.0, a.Diff(a));
    a.Sum(b);
    EXPECT_EQ(1.0, a.getXY3(2, 1));
    EXPECT_EQ(1.0, a.getXY3(2, 2));

    TSpecimen small(1, 2);
    // Against a specimen with fewer landmarks, both Sum and Diff fail when reading its landmark 2.
    EXPECT_THROW_MSG(a.Sum(small), ElmkException, Subscript("TSpecimen.GetXY3: 2 1"));
    EXPECT_THROW_MSG(a.Diff(small), ElmkException, Subscript("TSpecimen.GetXY3: 2 1"));
}

TEST(Specimen, CopyAndCopyTo)
{
    auto src = square2D();
    src->setID("skull 1");
    src->setComment("adult");
    src->setVariables("sex=f");
    src->setImageFn("s1.jpg");
    src->setScale(0.5);
    src->setOrigScale(2);
    // FOrigCsize is set directly so that the copy's OrigCsize of 0 shows CopyTo does not carry it.
    src->FOrigCsize = 3;
    src->CreateCurve(2).PutXY(2, {7, 8});
    auto outlines = std::make_unique<TOutlineList>();
    outlines->Add(std::make_unique<TOutline>(3, 0, 0, TOutlineKind::OutlineRadii, 0, 0)).putri(1, 4.0);
    src->setOutlineList(std::move(outlines));
    src->Centroids();

    std::unique_ptr<TSpecimen> copy;
    // CopyTo into a null pointer makes a specimen with the source's names, scales, size, curves
    // and outlines.
    src->CopyTo(copy);
    ASSERT_TRUE(copy);
    EXPECT_EQ("skull 1", copy->ID());
    EXPECT_EQ("adult", copy->comment());
    EXPECT_EQ("sex=f", copy->Variables());
    EXPECT_EQ("s1.jpg", copy->ImageFn());
    EXPECT_EQ(0.5, copy->scale());
    EXPECT_EQ(2.0, copy->OrigScale());
    EXPECT_EQ(0.0, copy->OrigCsize());
    EXPECT_EQ(src->csize(), copy->csize());
    EXPECT_EQ(8.0, copy->GetCxy3(1, 2, 2));
    // Deep: changing the copy leaves the source alone.
    copy->PutXY(1, {100, 100});
    copy->PutCxy3(1, 2, 2, -1);
    copy->OutlineList()->Items(0).putri(1, 9.0);
    EXPECT_EQ(0.0, src->getXY3(1, 1));
    EXPECT_EQ(8.0, src->GetCxy3(1, 2, 2));
    EXPECT_EQ(4.0, src->OutlineList()->Items(0).getri(1));

    TSpecimen dest(4, 2);
    dest.setID("keep me");
    // Copy into an existing specimen takes the landmarks and the image name, keeps its own ID and
    // takes no curves.
    dest.Copy(*src);
    EXPECT_EQ("keep me", dest.ID());
    EXPECT_EQ(2.0, dest.getXY3(4, 2));
    EXPECT_EQ("s1.jpg", dest.ImageFn());
    EXPECT_EQ(0, dest.nCurves());

    auto shorter = std::make_unique<TSpecimen>(2, 2);
    // A target with fewer landmarks is refused. Copy into a larger specimen reads the source up to
    // its own count and fails at landmark 5.
    EXPECT_THROW(src->CopyTo(shorter), RangeError);
    TSpecimen bigger(5, 2);
    EXPECT_THROW_MSG(bigger.Copy(*src), ElmkException, Subscript("TXY.get: 5 1"));
}

TEST(Specimen, ClearKeepsNamesAndOutlines)
{
    auto s = square2D();
    s->setID("x");
    s->CreateCurve(1);
    s->setScale(3);
    s->Centroids();
    // clear zeros the coordinates, size, curves and scale but keeps the ID.
    s->clear();
    EXPECT_EQ(0.0, s->getXY3(4, 1));
    EXPECT_EQ(0.0, s->csize());
    EXPECT_EQ(0, s->nCurves());
    EXPECT_EQ(0.0, s->scale());
    EXPECT_EQ("x", s->ID());
}

TEST(Specimen, RestoreOrigScaleUndoesNormalize)
{
    auto s = square2D();
    s->Centroids();
    s->setScale(0.25);
    // SaveOrigScale records the state left by Centroids and setScale. RestoreOrigScale then brings
    // back the coordinates, centroid, size, scale and bounds after Normalize.
    s->SaveOrigScale();
    s->Normalize();
    s->RestoreOrigScale();
    EXPECT_NEAR(2.0, s->getXY3(4, 1), 1e-14);
    EXPECT_NEAR(0.0, s->getXY3(1, 2), 1e-14);
    EXPECT_DOUBLE_EQ(std::sqrt(8.0), s->csize());
    EXPECT_EQ(0.25, s->scale());
    EXPECT_EQ(1.0, s->Centroid().x);
    EXPECT_NEAR(2.0, s->xMax(), 1e-14);
}

TEST(Specimen, PrintUsesTheArrayId)
{
    auto s = square2D();
    s->setID("not printed");
    Report r;
    // A specimen prints through its landmark array, whose own empty ID follows "---", and then
    // four rows.
    s->print(r.sink(), 10, 5);
    ASSERT_EQ(5u, r.lines.size());
    EXPECT_EQ("---", r.lines[0]);
    EXPECT_EQ("  4    2.00000    2.00000", r.lines[4]);

    TSpecimen s3(1, 3);
    Report r3;
    // A 3D specimen prints no header line.
    s3.print(r3.sink(), 4, 1);
    EXPECT_EQ((std::vector<std::string>{"  1  0.0  0.0  0.0"}), r3.lines);
}

TEST(DataList, CopyToReplacesContent)
{
    TdataList src;
    src.setAnyImages(true);
    src.Add(square2D()).setID("a");
    src.Add(std::make_unique<TSpecimen>(3, 3)).setID("b");

    auto dest = std::make_unique<TdataList>();
    dest->Add(std::make_unique<TSpecimen>(1, 2));
    // CopyTo replaces the target's specimen with deep copies and carries over the AnyImages flag.
    src.CopyTo(dest);
    ASSERT_EQ(2, dest->Count());
    EXPECT_TRUE(dest->AnyImages());
    EXPECT_EQ("a", dest->Items(0).ID());
    EXPECT_EQ("b", dest->Items(1).ID());
    EXPECT_EQ(3, dest->Items(1).nDims());
    dest->Items(0).PutXY(4, {0, 0});
    EXPECT_EQ(2.0, src.Items(0).getXY3(4, 1));

    Report r;
    // The 2D specimen prints a header and 4 rows, and the 3D one prints 3 rows.
    src.print(r.sink(), 5, 1);
    EXPECT_EQ(5u + 3u, r.lines.size());
}

} // namespace
