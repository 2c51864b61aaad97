/*
 * Covers Tixy, Txy and Txyz, which are 1-based arrays of integer, 2D and 3D points, and the
 * TxyList and TixyList that hold them. Tests check the exact subscript messages, the printed
 * columns, deleting and growing points, and conversion to integers. They also check copies into
 * new or existing arrays, and Normalize, which centres at the mean and divides by the root of the
 * summed squares. Lists copy deeply: CopyTo replaces the target's content, while CopyToInt appends
 * to it.
 */
#include "base/Errors.h"
#include "model/PointArrays.h"
#include "model/PointLists.h"

#include "TestSupport.h"

#include <cmath>
#include <functional>

using namespace ovalis;
using ovalis::test::Report;
using ovalis::test::Subscript;

namespace {

TEST(PointArrays, SubscriptMessages)
{
    Tixy ixy(2);
    Txy xy(2);
    Txyz xyz(2);
    std::int32_t a = 0, b = 0;
    struct Case {
        std::function<void()> call;
        const char* second;
    };
    // Each call uses a point index outside 1..2 or a coordinate past the array's dimension, and
    // the whole message is matched through Subscript.
    const Case cases[] = {
        {[&] { ixy.GetXY(0); }, "TiXY.putXY: 0"},
        {[&] { ixy.PutXY(3, {}); }, "TiXY.putXY: 3"},
        {[&] { ixy.Getij(1, 3); }, "TiXY.get: 1 3"},
        {[&] { ixy.Getixy(3, a, b); }, "TiXY.get: 3"},
        {[&] { ixy.Putij(0, 1, 5); }, "TiXY.put: 0 1"},
        {[&] { ixy.Putixy(3, 1, 1); }, "TiXY.put: 3"},
        {[&] { xy.GetXY(3); }, "TXY.putXY: 3"},
        {[&] { xy.PutXY(0, {}); }, "TXY.putXY: 0"},
        {[&] { xy.Getij(2, 3); }, "TXY.get: 2 3"},
        {[&] { xy.Putij(3, 1, 0.0); }, "TXY.put: 3 1"},
        {[&] { xyz.GetXYZ(3); }, "TXYZ.putXYZ: 3"},
        {[&] { xyz.PutXYZ(0, {}); }, "TXYZ.putXYZ: 0"},
        {[&] { xyz.Getij(1, 4); }, "TXYZ.get: 1 4"},
        {[&] { xyz.Putij(3, 3, 0.0); }, "TXYZ.put: 3 3"},
    };
    for (const Case& c : cases)
        EXPECT_THROW_MSG(c.call(), ElmkException, Subscript(c.second));
    EXPECT_NO_THROW(xyz.Getij(2, 3)) << "a 3D array has a third coordinate";
}

TEST(PointArrays, PrintLayouts)
{
    Txy xy(1);
    xy.PutXY(1, {1.5, -2.0});
    Report r;
    // Txy prints "---" followed by its ID, then one row per point: the index in width 3, then each
    // value in the given width plus a space, so 3 + 11 + 11 = 25 characters.
    xy.print(r.sink(), 10, 5);
    ASSERT_EQ(2u, r.lines.size());
    EXPECT_EQ("---", r.lines[0]);
    EXPECT_EQ("  1    1.50000   -2.00000", r.lines[1]);
    EXPECT_EQ(25u, r.lines[1].size());

    xy.setID("wing");
    Report withId;
    xy.print(withId.sink(), 10, 5);
    EXPECT_EQ("---wing", withId.lines[0]);

    Tixy ixy(3);
    ixy.Putixy(3, 120, -7);
    Report ri;
    // Tixy and Txyz print rows only, with no header line.
    ixy.print(ri.sink(), 5);
    ASSERT_EQ(3u, ri.lines.size());
    EXPECT_EQ("  3   120    -7", ri.lines[2]);

    Txyz xyz(1);
    xyz.PutXYZ(1, {1, 2, 3});
    Report rz;
    xyz.print(rz.sink(), 6, 1);
    EXPECT_EQ((std::vector<std::string>{"  1    1.0    2.0    3.0"}), rz.lines);

    // Empty arrays print no rows, so Txy's header is the only line.
    Report empty;
    Txy(0).print(empty.sink(), 5, 1);
    Tixy(0).print(empty.sink(), 5);
    Txyz(0).print(empty.sink(), 5, 1);
    EXPECT_EQ((std::vector<std::string>{"---"}), empty.lines);
}

TEST(PointArrays, DeletePoint)
{
    auto make = [] {
        Tixy a(3);
        a.Putixy(1, 1, 1);
        a.Putixy(2, 2, 2);
        a.Putixy(3, 3, 3);
        return a;
    };
    Tixy first = make();
    // Deleting point 1 moves the later points up by one and lowers n.
    first.DeletePoint(1);
    ASSERT_EQ(2, first.n());
    EXPECT_EQ(2, first.Getij(1, 1));
    EXPECT_EQ(3, first.Getij(2, 1));

    // Both index 3, the last point, and index 8, past the end, remove the last point.
    for (int i : {3, 8}) {
        Tixy a = make();
        a.DeletePoint(i);
        ASSERT_EQ(2, a.n()) << i;
        EXPECT_EQ(2, a.Getij(2, 1)) << i;
    }

    // A lone point is not deleted, and index 0 is refused before anything changes.
    Tixy one(1);
    one.Putixy(1, 9, 9);
    one.DeletePoint(1);
    EXPECT_EQ(1, one.n());
    EXPECT_EQ(9, one.Getij(1, 1));

    Tixy bad = make();
    EXPECT_THROW(bad.DeletePoint(0), RangeError);
    EXPECT_EQ(3, bad.n());
    EXPECT_EQ(1, bad.Getij(1, 1));

    Tixy grow(1);
    grow.IncreaseSize(2);
    EXPECT_EQ(3, grow.n());
    EXPECT_EQ(0, grow.Getij(3, 2));
}

TEST(PointArrays, CopyToIntRoundsHalvesToEven)
{
    // Halves go to the even integer (2.5 to 2, 3.5 to 4, -0.5 to 0, -2.5 to -2); other values go
    // to the nearest integer (2.4999 to 2, -3.6 to -4).
    Txy xy(3);
    xy.PutXY(1, {2.5, 3.5});
    xy.PutXY(2, {-0.5, -2.5});
    xy.PutXY(3, {2.4999, -3.6});
    std::unique_ptr<Tixy> ints;
    xy.CopyToInt(ints);
    ASSERT_TRUE(ints);
    EXPECT_EQ(2, ints->Getij(1, 1));
    EXPECT_EQ(4, ints->Getij(1, 2));
    EXPECT_EQ(0, ints->Getij(2, 1));
    EXPECT_EQ(-2, ints->Getij(2, 2));
    EXPECT_EQ(2, ints->Getij(3, 1));
    EXPECT_EQ(-4, ints->Getij(3, 2));

    Txy big(2);
    big.PutXY(1, {7, 8});
    // 3e9 is beyond a 32-bit integer, so the conversion fails at point 2, after the target has
    // been made and point 1 written.
    big.PutXY(2, {3e9, 0});
    std::unique_ptr<Tixy> partial;
    EXPECT_THROW(big.CopyToInt(partial), RangeError);
    ASSERT_TRUE(partial);
    EXPECT_EQ(7, partial->Getij(1, 1)) << "points already converted stay converted";
}

TEST(PointArrays, CopyToSizesAndId)
{
    Txy src(2);
    src.PutXY(2, {5, 6});
    src.setID("a");
    std::unique_ptr<Txy> fresh;
    // A copy into a null pointer takes the points but not the ID.
    src.CopyTo(fresh);
    EXPECT_EQ("", fresh->ID());
    EXPECT_EQ(6.0, fresh->Getij(2, 2));

    auto longer = std::make_unique<Txy>(3);
    longer->PutXY(3, {9, 9});
    // A longer target gets the source's points over its first entries and keeps the rest.
    src.CopyTo(longer);
    EXPECT_EQ(9.0, longer->Getij(3, 1));
    EXPECT_EQ(5.0, longer->Getij(2, 1));

    auto shorter = std::make_unique<Txy>(1);
    EXPECT_THROW_MSG(src.CopyTo(shorter), RangeError, "Range check error");
    auto shorter3 = std::make_unique<Txyz>(1);
    EXPECT_THROW(Txyz(2).CopyTo(shorter3), RangeError);
}

TEST(PointArrays, NormalizeCentresAndScales)
{
    Txy xy(4);
    xy.PutXY(1, {4, 5});
    xy.PutXY(2, {-2, -3});
    xy.PutXY(3, {4, -3});
    xy.PutXY(4, {-2, 5});
    double csize = 0;
    // The mean is (1,1) and the centred points are (±3,±4), each with a summed square of 25. So
    // the size is √100 = 10 and the points become (±0.3,±0.4).
    xy.Normalize(csize);
    EXPECT_DOUBLE_EQ(10.0, csize);
    const double expected[4][2] = {{0.3, 0.4}, {-0.3, -0.4}, {0.3, -0.4}, {-0.3, 0.4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected[i][0], xy.Getij(i + 1, 1), 1e-15);
        EXPECT_NEAR(expected[i][1], xy.Getij(i + 1, 2), 1e-15);
    }

    // Centred on (2,2,2), the points are (-1,0,1) and (1,0,-1), giving size 2. The first
    // coordinate becomes -0.5 and the squares sum to 1.
    Txyz xyz(2);
    xyz.PutXYZ(1, {1, 2, 3});
    xyz.PutXYZ(2, {3, 2, 1});
    xyz.Normalize();
    double ss = 0;
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j)
            ss += xyz.Getij(i, j) * xyz.Getij(i, j);
    EXPECT_NEAR(1.0, ss, 1e-15);
    EXPECT_NEAR(0.5, xyz.Getij(1, 1) * -1, 1e-15);

    Txy same(3);
    for (int i = 1; i <= 3; ++i)
        same.PutXY(i, {2, 2});
    // Identical points centre to zeros before the division by a zero size fails. An empty Txy
    // fails too, and all-zero 3D points report a division by zero.
    EXPECT_THROW_MSG(same.Normalize(csize), FloatingPointError, "Invalid floating point operation");
    EXPECT_EQ(0.0, same.Getij(1, 1)) << "already centred when the fault came";
    Txy empty(0);
    EXPECT_THROW(empty.Normalize(csize), FloatingPointError);
    Txyz same3(2);
    EXPECT_THROW_MSG(same3.Normalize(), FloatingPointError, "Floating point division by zero");
}

TEST(PointLists, CopyToReplacesAndCopyToIntAppends)
{
    TxyList src;
    src.Add(std::make_unique<Txy>(1)).PutXY(1, {1.5, 2.5});
    src.Add(std::make_unique<Txy>(2)).PutXY(2, {3, 4});

    auto dest = std::make_unique<TxyList>();
    dest->Add(std::make_unique<Txy>(7));
    // CopyTo replaces the target's single 7-point array with deep copies of both source arrays.
    src.CopyTo(dest);
    ASSERT_EQ(2, dest->Count());
    EXPECT_EQ(1, dest->Items(0).n());
    EXPECT_EQ(4.0, dest->Items(1).Getij(2, 2));
    dest->Items(0).PutXY(1, {0, 0});
    EXPECT_EQ(1.5, src.Items(0).Getij(1, 1)) << "deep copy";

    auto ints = std::make_unique<TixyList>();
    ints->Add(std::make_unique<Tixy>(5));
    // CopyToInt keeps the target's 5-point array and appends converted copies, with 1.5 and 2.5
    // both becoming 2.
    src.CopyToInt(ints);
    ASSERT_EQ(3, ints->Count());
    EXPECT_EQ(5, ints->Items(0).n());
    EXPECT_EQ(2, ints->Items(1).Getij(1, 1));
    EXPECT_EQ(2, ints->Items(1).Getij(1, 2));

    std::unique_ptr<TixyList> intsCopy;
    // A TixyList copied into a null pointer holds all three arrays, the converted ones included.
    ints->CopyTo(intsCopy);
    ASSERT_EQ(3, intsCopy->Count());
    EXPECT_EQ(4, intsCopy->Items(2).Getij(2, 2));
}

} // namespace
