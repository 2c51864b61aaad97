/*
 * Checks that a ZeroedArray starts as all zeros at sizes from empty up to 3 Mi elements, and that
 * its elements can be written through both indexing and iterators. Moving an array, by
 * construction or by assignment, hands over the same storage. The moved-from array is left empty,
 * with a null data pointer.
 */
#include "base/ZeroedArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>

using namespace ovalis;

namespace {

TEST(ZeroedArray, StartsAsZerosSmallOrLarge)
{
    // Below and above the size that comes straight from the system.
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{3} << 20}) {
        ZeroedArray<double> a(n);
        ASSERT_EQ(n, a.size());
        EXPECT_EQ(n == 0, a.empty());
        EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](double v) { return v == 0.0; })) << n;
        if (n > 1) {
            a[n - 1] = 2.5;
            // Filling the first half and setting the last element checks that indexing, iterators
            // and data() all address the same storage. The middle element must stay zero.
            std::fill(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n / 2), 1.0);
            EXPECT_EQ(2.5, a.data()[n - 1]);
            EXPECT_EQ(1.0, a[0]);
            EXPECT_EQ(0.0, a[n / 2]);
        }
    }
}

TEST(ZeroedArray, MovesItsStore)
{
    ZeroedArray<double> a(10);
    a[3] = 7.0;
    const double* store = a.data();
    ZeroedArray<double> b(std::move(a));
    EXPECT_EQ(store, b.data());
    EXPECT_EQ(10u, b.size());
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(nullptr, a.data());

    // Assigning into a large array replaces its own storage with b's.
    ZeroedArray<double> c(std::size_t{5} << 20);
    c = std::move(b);
    EXPECT_EQ(store, c.data());
    EXPECT_EQ(7.0, c[3]);
    EXPECT_TRUE(b.empty());
}

} // namespace
