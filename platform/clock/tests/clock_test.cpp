/*
 * Checks both modes of VirtualClock and the stop path of SystemClock. Auto sleeps move tick and
 * wall time together, manual sleepers wake only on Advance, and a stop request ends a sleep early
 * with false.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock/system_clock.h"
#include "platform/clock/virtual_clock.h"

namespace {

using platform::VirtualClock;

TEST(VirtualClock, AutoModeSleepsMoveTimeAndWallClockTogether) {
    VirtualClock clock;
    const auto wall0 = clock.WallNow();
    EXPECT_TRUE(clock.SleepFor(1500));
    EXPECT_TRUE(clock.SleepFor(0));
    EXPECT_EQ(clock.TickMs(), 1500);
    EXPECT_EQ(clock.WallNow() - wall0, std::chrono::milliseconds(1500));
}

TEST(VirtualClock, ManualModeSleeperWakesOnlyWhenItsTimeHasCome) {
    VirtualClock clock(VirtualClock::Mode::Manual);
    bool done = false;
    std::jthread sleeper([&] { done = clock.SleepFor(100); });
    // Waiting for the sleeper first fixes its wake time at 0 + 100 before time moves; an earlier
    // Advance would be lost to it.
    clock.WaitForSleepers(1);
    clock.Advance(99);
    EXPECT_EQ(clock.Sleepers(), 1);
    clock.Advance(1);
    sleeper.join();
    EXPECT_TRUE(done);
}

TEST(VirtualClock, StopRequestEndsASleepEarly) {
    VirtualClock clock(VirtualClock::Mode::Manual);
    std::stop_source stop;
    bool result = true;
    std::jthread sleeper([&] { result = clock.SleepFor(1'000'000, stop.get_token()); });
    clock.WaitForSleepers(1);
    stop.request_stop();
    sleeper.join();
    EXPECT_FALSE(result);
    // A stopped sleep leaves virtual time where it was.
    EXPECT_EQ(clock.TickMs(), 0);
}

TEST(SystemClock, StopRequestEndsALongSleepAtOnce) {
    std::stop_source stop;
    // The stop may land before or during the sleep; either way SleepFor returns false.
    std::jthread stopper([&] { stop.request_stop(); });
    EXPECT_FALSE(platform::SystemClock::Instance().SleepFor(60'000, stop.get_token()));
}

}  // namespace
