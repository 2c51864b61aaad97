/*
 * Tests SteppedDot, which moves a selection over the pairs (i, j) with i > j of a lower-triangular
 * matrix, given a step, an optional current pair, a specimen count and a flag. Without the flag
 * the pairs run row by row, from (2,1) to (n, n-1). With it they are (1,0) through (n,0), each
 * specimen against the reference. Steps that would leave the range stay at its end, and having no
 * pair at all gives nothing.
 */
#include "plot/DotSteps.h"

#include <gtest/gtest.h>

using namespace ovalis;

namespace {

using Step = DotStep;
// No current pair: Next then starts at the first pair and Last at the last.
constexpr std::optional<DotPair> kNone = std::nullopt;

struct Case {
    Step step;
    std::optional<DotPair> from;
    DotPair to;
};

// Four specimens: the pairs (2,1) (3,1) (3,2) (4,1) (4,2) (4,3).
TEST(SteppedDot, WalksThePairsAsTheMatrixReads)
{
    // Next from (3,2) ends row 3 and goes to (4,1), while Next from (4,3) stays put. PreviousRow
    // from (4,3) clamps the column to 2, because row 3 only holds columns 1 and 2.
    const Case cases[] = {
        {Step::Next, kNone, {2, 1}},          {Step::Last, kNone, {4, 3}},
        {Step::Next, DotPair{3, 1}, {3, 2}},  {Step::Next, DotPair{3, 2}, {4, 1}},
        {Step::Next, DotPair{4, 3}, {4, 3}},  {Step::Previous, DotPair{4, 1}, {3, 2}},
        {Step::Previous, DotPair{2, 1}, {2, 1}}, {Step::NextRow, DotPair{3, 2}, {4, 2}},
        {Step::NextRow, DotPair{4, 2}, {4, 2}}, {Step::PreviousRow, DotPair{4, 2}, {3, 2}},
        {Step::PreviousRow, DotPair{4, 3}, {3, 2}}, {Step::PreviousRow, DotPair{2, 1}, {2, 1}},
        {Step::First, DotPair{4, 2}, {2, 1}}, {Step::Last, DotPair{2, 1}, {4, 3}},
    };
    // The failure message packs the start pair as i*10+j, so (3,2) prints 32 and no start prints
    // 0.
    for (const Case& c : cases)
        EXPECT_EQ(c.to, SteppedDot(c.step, c.from, 4, false))
            << static_cast<int>(c.step) << " from " << (c.from ? c.from->first * 10 + c.from->second : 0);
}

TEST(SteppedDot, GoesThroughTheSpecimensToTheReference)
{
    // With the flag and 3 specimens each row holds one pair, so Next and NextRow both move one row
    // down.
    const Case cases[] = {
        {Step::Next, kNone, {1, 0}},         {Step::Last, kNone, {3, 0}},
        {Step::Next, DotPair{1, 0}, {2, 0}}, {Step::NextRow, DotPair{2, 0}, {3, 0}},
        {Step::Next, DotPair{3, 0}, {3, 0}}, {Step::Previous, DotPair{2, 0}, {1, 0}},
        {Step::PreviousRow, DotPair{1, 0}, {1, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.to, SteppedDot(c.step, c.from, 3, true)) << static_cast<int>(c.step);
}

TEST(SteppedDot, FindsNothingWithoutDots)
{
    // One specimen has no pair below the diagonal, so there is nothing to step to.
    EXPECT_EQ(kNone, SteppedDot(Step::Next, kNone, 1, false));
    EXPECT_EQ(kNone, SteppedDot(Step::First, kNone, 0, true));
    // With the flag, the same single specimen still pairs with the reference 0.
    EXPECT_EQ((DotPair{1, 0}), SteppedDot(Step::First, kNone, 1, true));
}

} // namespace
