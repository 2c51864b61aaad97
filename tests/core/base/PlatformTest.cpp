#include "base/Platform.h"

#include "Recorders.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace ovalis;
using namespace std::chrono_literals;

namespace {

TEST(YieldPacer, YieldsOnlyWhenTheIntervalHasPassedSinceTheLastYield)
{
    test::RecordingPlatform platform;
    YieldPacer pacer(100ms);
    pacer.Tick();
    EXPECT_EQ(0, platform.yields);
    platform.clock.Advance(99ms);
    pacer.Tick();
    EXPECT_EQ(0, platform.yields);
    platform.clock.Advance(1ms);
    pacer.Tick();
    EXPECT_EQ(1, platform.yields);
    pacer.Tick();
    EXPECT_EQ(1, platform.yields);

    // A fixed yield starts the interval again.
    platform.clock.Advance(60ms);
    pacer.Yield();
    EXPECT_EQ(2, platform.yields);
    platform.clock.Advance(60ms);
    pacer.Tick();
    EXPECT_EQ(2, platform.yields);
    platform.clock.Advance(40ms);
    pacer.Tick();
    EXPECT_EQ(3, platform.yields);
}

// The interval starts when a yield ends: a long yield (a dialog handled in
// it) does not earn the next one at once.
TEST(YieldPacer, TheIntervalStartsWhenAYieldEnds)
{
    test::RecordingPlatform platform;
    platform.onYield = [&] { platform.clock.Advance(500ms); };
    YieldPacer pacer(100ms);
    platform.clock.Advance(100ms);
    pacer.Tick();
    ASSERT_EQ(1, platform.yields);
    platform.clock.Advance(99ms);
    pacer.Tick();
    EXPECT_EQ(1, platform.yields);
}

TEST(DefaultPlatform, ErrorBoxesGoToStandardErrorOneLineEach)
{
    Platform* before = SetPlatform(nullptr);
    testing::internal::CaptureStderr();
    ErrorBox("first");
    ErrorBoxAt("second", ErrorPlace{});
    const std::string written = testing::internal::GetCapturedStderr();
    SetPlatform(before);
    EXPECT_EQ("first\nsecond\n", written);
}

} // namespace
