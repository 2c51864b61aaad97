#include "base/Platform.h"

#include "Recorders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace ovalis;
using namespace std::chrono_literals;

namespace {

TEST(YieldPacer, YieldsOnlyWhenTheIntervalHasPassedSinceTheLastYield)
{
    test::RecordingPlatform platform;
    YieldPacer pacer(100ms);
    pacer.Tick();
    EXPECT_EQ(0, platform.yields);
    std::this_thread::sleep_for(120ms);
    pacer.Tick();
    EXPECT_EQ(1, platform.yields);
    pacer.Tick();
    EXPECT_EQ(1, platform.yields);

    // A fixed yield starts the interval again.
    std::this_thread::sleep_for(120ms);
    pacer.Yield();
    EXPECT_EQ(2, platform.yields);
    pacer.Tick();
    EXPECT_EQ(2, platform.yields);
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
