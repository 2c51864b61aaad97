/*
 * Checks TOutline, which holds one outline as chain codes, radii, points or radii with points
 * according to its TOutlineKind, and TOutlineList, a list of outlines. Writes are 1-based and
 * raise the count n, and chain adds stop growing at capacity. The copy methods differ in what they
 * carry, and reflection mirrors the second coordinate with rounding.
 */
#include "base/Errors.h"
#include "model/Outline.h"

#include "TestSupport.h"

using namespace ovalis;
using ovalis::test::Subscript;

namespace {

TEST(Outline, ChainGrowsToCapacity)
{
    // hObj starts at -1 and every code at 0. Adds past capacity 5 keep n at 5 and overwrite the
    // last slot, so 7 replaces 5 while 4 stays.
    TOutline o(5, 1, 2, TOutlineKind::OutlineChain, 0, 0);
    EXPECT_EQ(-1, o.hObj());
    for (unsigned i = 1; i <= 5; ++i)
        EXPECT_EQ(0, o.geti(i));
    for (std::uint8_t c = 1; c <= 5; ++c)
        o.add(c);
    EXPECT_EQ(5u, o.n());
    o.add(7);
    EXPECT_EQ(5u, o.n());
    EXPECT_EQ(7, o.geti(5));
    EXPECT_EQ(4, o.geti(4));

    // With capacity 0 there is no slot to add to, and indices 0 and 12001 are refused.
    TOutline empty(0, 0, 0, TOutlineKind::OutlineChain, 0, 0);
    EXPECT_THROW(empty.add(1), RangeError);
    EXPECT_THROW(o.geti(0), RangeError);
    EXPECT_THROW(o.geti(12001), RangeError);
}

TEST(Outline, PutRaisesN)
{
    TOutline chain(5, 0, 0, TOutlineKind::OutlineChain, 0, 0);
    // Writing index 3 raises n to 3 and leaves codes 1 and 2 at 0.
    chain.Puti(3, 6);
    EXPECT_EQ(3u, chain.n());
    EXPECT_EQ(0, chain.geti(1));
    EXPECT_EQ(6, chain.geti(3));

    TOutline radii(3, 0, 0, TOutlineKind::OutlineRadii, 5, 5);
    radii.putri(2, 1.5);
    EXPECT_EQ(2u, radii.n());
    radii.setN(1);
    EXPECT_EQ(0.0, radii.getri(2)) << "beyond n reads 0 although a value is stored";
    EXPECT_THROW_MSG(radii.putri(4, 1.0), ElmkException, Subscript("TVect.puti: 4"));
    EXPECT_EQ(4u, radii.n()) << "a failed write leaves n raised";

    TOutline pts(2, 0, 0, TOutlineKind::OutlineXY, 0, 0);
    EXPECT_THROW_MSG(pts.putPij(1, 3, 1), ElmkException, Subscript("TiXY.put: 1 3"));
    TOutline rxy(2, 0, 0, TOutlineKind::OutlineRadiiXY, 0, 0);
    // This capacity-2 outline reads 0 for point 3 instead of failing.
    rxy.putRij(2, 2, 9);
    EXPECT_EQ(9, rxy.getRij(2, 2));
    EXPECT_EQ(0, rxy.getRij(3, 1));
}

TEST(Outline, CopiesAndReflection)
{
    TOutline o(3, 4, 5, TOutlineKind::OutlineXY, 1.5, 2.5);
    o.setClockwise(true);
    o.setHObj(12);
    o.putPij(1, 1, 10);
    o.putPij(1, 2, 30);
    o.putPij(2, 1, 10);
    o.putPij(2, 2, 31);

    std::unique_ptr<TOutline> plain, full, mirror, mirrorHalf;
    // CreateCopy leaves clockwise unset, while CopyTo keeps it along with n, hObj, x1 and yBar.
    o.CreateCopy(plain);
    o.CopyTo(full);
    // Reflection about 100 keeps x and turns y into 100 - y, so 30 becomes 70. About 100.5, the
    // results 70.5 and 69.5 both become 70, because halves round to even.
    o.CreateCopyRefl(mirror, 100);
    o.CreateCopyRefl(mirrorHalf, 100.5);
    EXPECT_FALSE(plain->clockwise());
    EXPECT_TRUE(full->clockwise());
    EXPECT_EQ(2u, full->n());
    EXPECT_EQ(12, full->hObj());
    EXPECT_EQ(4, full->x1());
    EXPECT_EQ(2.5, full->yBar());
    EXPECT_EQ(70, mirror->getPij(1, 2));
    EXPECT_EQ(10, mirror->getPij(1, 1));
    EXPECT_EQ(70, mirrorHalf->getPij(1, 2));  // 70.5 -> 70
    EXPECT_EQ(70, mirrorHalf->getPij(2, 2));  // 69.5 -> 70
}

TEST(Outline, TruncateRadii)
{
    TOutline o(5, 0, 0, TOutlineKind::OutlineRadii, 0, 0);
    for (unsigned i = 1; i <= 5; ++i)
        o.putri(i, i);
    TOutline longer(5, 0, 0, TOutlineKind::OutlineRadii, 0, 0);
    for (unsigned i = 1; i <= 5; ++i)
        longer.putri(i, i);

    // Truncating to 3 lowers both n and max. Asking for 7 past the capacity of 5 grows the
    // outline, keeps values 1 to 5 and reads 0 beyond them.
    o.TruncateRadii(3);
    EXPECT_EQ(3u, o.n());
    EXPECT_EQ(3u, o.max());
    EXPECT_EQ(3.0, o.getri(3));

    longer.TruncateRadii(7);
    EXPECT_EQ(7u, longer.n());
    EXPECT_EQ(5.0, longer.getri(5));
    EXPECT_EQ(0.0, longer.getri(7));
}

TEST(OutlineList, CopyToIsDeep)
{
    TOutlineList list;
    list.Add(std::make_unique<TOutline>(2, 0, 0, TOutlineKind::OutlineRadii, 0, 0)).putri(1, 3.0);
    auto dest = std::make_unique<TOutlineList>();
    dest->Add(std::make_unique<TOutline>(1, 0, 0, TOutlineKind::OutlineChain, 0, 0));
    dest->Add(std::make_unique<TOutline>(1, 0, 0, TOutlineKind::OutlineChain, 0, 0));
    // CopyTo drops the target's two outlines and holds a deep copy of the single source outline.
    list.CopyTo(dest);
    ASSERT_EQ(1, dest->Count());
    dest->Items(0).putri(1, 8.0);
    EXPECT_EQ(3.0, list.Items(0).getri(1));
}

} // namespace
