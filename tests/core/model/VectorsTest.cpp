/*
 * Exercises the 1-based vectors TVect (reals) and TiVect (integers). Subscripts outside 1..n throw
 * ElmkException naming the method and index, and print writes a blank line then one row per
 * element. CopyTo copies elements into a new or existing destination without resizing it, and the
 * statistics helpers are checked on ordinary, single-element and empty vectors.
 */
#include "base/Errors.h"
#include "model/Vectors.h"

#include "TestSupport.h"

using namespace ovalis;
using ovalis::test::Report;
using ovalis::test::Subscript;

namespace {

TEST(Vectors, SubscriptErrors)
{
    TVect v(3);
    TiVect iv(3);
    // Valid subscripts are 1..n, so for n = 3 both 0 and 4 fail.
    EXPECT_THROW_MSG(v.geti(0), ElmkException, Subscript("TVect.geti: 0"));
    EXPECT_THROW_MSG(v.geti(4), ElmkException, Subscript("TVect.geti: 4"));
    EXPECT_THROW_MSG(v.Puti(-1, 1.0), ElmkException, Subscript("TVect.puti: -1"));
    EXPECT_THROW_MSG(iv.geti(4), ElmkException, Subscript("TiVect.geti: 4"));
    EXPECT_THROW_MSG(iv.Puti(0, 1), ElmkException, Subscript("TiVect.puti: 0"));
    TVect empty(0);
    EXPECT_THROW_MSG(empty.geti(1), ElmkException, Subscript("TVect.geti: 1"));
    // A negative size fails at construction with RangeError, not with the subscript error.
    EXPECT_THROW(TVect(-1), RangeError);
}

TEST(Vectors, PrintLayouts)
{
    TVect v(2);
    v.Puti(1, 1.5);
    v.Puti(2, -0.25);
    Report r;
    v.print(r.sink(), 8, 3);
    EXPECT_EQ((std::vector<std::string>{"", "  1    1.500", "  2   -0.250"}), r.lines);

    TiVect iv(2);
    iv.Puti(2, -7);
    Report ri;
    iv.print(ri.sink(), 4);
    // Element 1 was never set and prints as 0.
    EXPECT_EQ((std::vector<std::string>{"", "  1    0", "  2   -7"}), ri.lines);

    Report empty;
    TVect(0).print(empty.sink(), 5, 2);
    TiVect(0).print(empty.sink(), 5);
    // Each empty vector prints only its leading blank line.
    EXPECT_EQ((std::vector<std::string>{"", ""}), empty.lines);
}

TEST(Vectors, CopyToKeepsDestinationSize)
{
    TVect src(3);
    src.Puti(1, 1);
    src.Puti(2, 2);
    src.Puti(3, 3);
    src.setComment("c");
    src.setAverage(9);

    std::unique_ptr<TVect> fresh;
    // A null destination gets a new vector of the source's size; the comment and stored average
    // are not carried over.
    src.CopyTo(fresh);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(3, fresh->n());
    EXPECT_EQ(3.0, fresh->geti(3));
    EXPECT_EQ("", fresh->comment());
    EXPECT_EQ(0.0, fresh->Average());
    fresh->Puti(1, 100);
    EXPECT_EQ(1.0, src.geti(1)) << "copies never share storage";

    auto longer = std::make_unique<TVect>(5);
    longer->Puti(5, 42);
    // A longer destination keeps its size, so element 5 still holds 42.
    src.CopyTo(longer);
    EXPECT_EQ(3.0, longer->geti(3));
    EXPECT_EQ(42.0, longer->geti(5));

    auto shorter = std::make_unique<TVect>(2);
    // Elements are copied in order until index 3 overflows the two-element destination.
    EXPECT_THROW_MSG(src.CopyTo(shorter), ElmkException, Subscript("TVect.puti: 3"));
    EXPECT_EQ(2.0, shorter->geti(2)) << "the elements that fit were copied";
}

TEST(Vectors, MinMaxAverageAndScaling)
{
    TVect v(4);
    const double values[] = {3, 1, 1, 7};
    for (int i = 0; i < 4; ++i)
        v.Puti(i + 1, values[i]);
    double lo = 0, hi = 0;
    v.MinMax(lo, hi);
    EXPECT_EQ(1.0, lo);
    EXPECT_EQ(7.0, hi);
    // GetAverage stores (3 + 1 + 1 + 7) / 4 = 3; Average only reads the stored value.
    v.GetAverage();
    EXPECT_DOUBLE_EQ(3.0, v.Average());
    v.ScalarMult(2);
    EXPECT_EQ(14.0, v.geti(4));
    EXPECT_DOUBLE_EQ(3.0, v.Average()) << "Average is not kept up to date";
    v.Zero();
    EXPECT_EQ(0.0, v.geti(4));
    EXPECT_EQ(0.0, v.Average());

    TVect one(1);
    one.Puti(1, -4);
    one.MinMax(lo, hi);
    EXPECT_EQ(-4.0, lo);
    EXPECT_EQ(-4.0, hi);

    TVect empty(0);
    // With no elements, MinMax and GetAverage each throw, with different error types.
    EXPECT_THROW_MSG(empty.MinMax(lo, hi), RangeError, "Range check error");
    EXPECT_THROW_MSG(empty.GetAverage(), FloatingPointError, "Invalid floating point operation");
}

} // namespace
