/*
 * Tests the start-time rules and StartTimeLogic. StartDelay, EarliestStartTime and SnapToMinute
 * are pure functions checked with fixed values. The fixture runs StartTimeLogic at a chosen
 * calendar time against a RecordingWindow. The window keeps the start/stop tab's date and time
 * pickers and clamps the date to the limits the logic sets. Each test then reads back the pickers,
 * how many times each window call was made, and LoggerState's StartDelayMinutes.
 */
#include "zmt2/logger/start_time_logic.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/clock/virtual_clock.h"
#include "zmt2/logger/tests/recording_window.h"

namespace {

using zmt2::ChipKind;

using zmt2::CalendarTime;
using zmt2::DateTime;
using zmt2::EncodeDateTime;

// The delay is the minutes from now to the start, less one. A start 24 hours ahead gives 1440 − 1
// = 1439, and 10:15:30 to 10:16 gives 0. The cases cross 29 February 2028, a February with no
// 29th, a year end and 44 days.
TEST(StartDelay, WholeMinutesToTheStartLessOne) {
    const struct {
        CalendarTime now;
        CalendarTime start;
        std::int32_t delay;
    } cases[] = {
        {{2026, 3, 14, 10, 15, 30}, {2026, 3, 14, 10, 16}, 0},
        {{2026, 3, 14, 10, 15}, {2026, 3, 15, 10, 15}, 1439},       // 24 hours ahead
        {{2028, 2, 28, 10, 0}, {2028, 3, 1, 10, 0}, 2 * 1440 - 1},  // 29 February
        {{2027, 2, 28, 10, 0}, {2027, 3, 1, 10, 0}, 1440 - 1},
        {{2026, 12, 31, 23, 0}, {2027, 1, 1, 1, 0}, 119},
        {{2028, 12, 31, 23, 0}, {2029, 1, 1, 0, 30}, 89},  // after a leap year
        {{2028, 11, 20, 8, 0}, {2029, 1, 3, 8, 0}, 44 * 1440 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.start.Year << "-" << c.start.Month << "-" << c.start.Day);
        // The start's hour and minute are passed apart from its date; here they are the same ones
        // the start carries.
        EXPECT_EQ(zmt2::StartDelay(c.now, c.start, c.start.Hour, c.start.Minute), c.delay);
    }
}

// At 10:15 the earliest start is minute 16 for Family21 but 17 for DS1922L. At 23:59 it snaps to
// 1.0, midnight of the next day.
TEST(StartTime, EarliestAndSnappedToTheMinute) {
    EXPECT_EQ(zmt2::DecodeDateTime(
                  zmt2::SnapToMinute(zmt2::EarliestStartTime(10, 15, ChipKind::Family21)))
                  .Minute,
              16);
    EXPECT_EQ(
        zmt2::DecodeDateTime(zmt2::SnapToMinute(zmt2::EarliestStartTime(10, 15, ChipKind::DS1922L)))
            .Minute,
        17);
    EXPECT_EQ(zmt2::SnapToMinute(zmt2::EarliestStartTime(23, 59, ChipKind::Family21)),
              1.0);  // midnight
    // Half a minute drops to the minute below, but a value 1e-9 of a minute short comes up to the
    // next one.
    EXPECT_EQ(zmt2::SnapToMinute((12 * 60 + 34.5) / 1440.0), (12 * 60 + 34) / 1440.0);
    EXPECT_EQ(zmt2::SnapToMinute((12 * 60 + 35 - 1e-9) / 1440.0), (12 * 60 + 35) / 1440.0);
}

// The start-time logic with the start/stop tab's pickers.
class StartTimeLogicTest : public ::testing::Test {
protected:
    // Runs the logic at `now` with the pickers as given; the pickers afterwards.
    zmt2::StartPickers Run(const CalendarTime& now, ChipKind chip_type) {
        // `now` reaches the logic only as the encoded DateTime passed here; the clock only stamps
        // the window's recorded calls.
        logic.Run(EncodeDateTime(now), chip_type, state, window);
        return window.Pickers();
    }
    int CallsOf(const std::string& op) const {
        const auto calls = window.Calls();
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [&](const auto& call) { return call.op == op; }));
    }
    // Cast to 16 unsigned bits, the width TheLatestStartIsFortyFourDaysAhead checks.
    std::uint16_t Delay() const { return static_cast<std::uint16_t>(state.StartDelayMinutes); }

    platform::VirtualClock clock;
    zmt2::testing::RecordingWindow window{clock};
    zmt2::LoggerState state;
    zmt2::StartTimeLogic logic;
};

// "Сейчас" puts the pickers at the first allowed date and just after midnight.
TEST_F(StartTimeLogicTest, NowMovesToTheEarliestStartOfTheLoggerType) {
    const CalendarTime now{2026, 3, 14, 10, 15, 30};
    const DateTime today = EncodeDateTime({2026, 3, 14});
    for (const ChipKind chip_type : {ChipKind::Family21, ChipKind::DS1922L, ChipKind::DS1923}) {
        SCOPED_TRACE(zmt2::ProfileOf(chip_type).Name);
        // A new logic object for each kind. Otherwise the previous run in the same minute would
        // make the logic skip the recomputation, as RecomputesOnRequestOrOnceAMinute shows.
        zmt2::StartTimeLogic fresh;
        logic = fresh;
        // Date 0.0 with a time under a second past midnight is the picker state this test treats
        // as "Сейчас".
        window.SetPickers({0.0, 0.00001});
        const zmt2::StartPickers pickers = Run(now, chip_type);
        // The window sets the date picker to the day plus 23:59, so only the day is compared.
        EXPECT_EQ(std::floor(pickers.Date), today);
        const int expected_minute = chip_type == ChipKind::Family21 ? 16 : 17;
        EXPECT_EQ(pickers.Time, (10 * 60 + expected_minute) / 1440.0);
        EXPECT_EQ(Delay(), chip_type == ChipKind::Family21 ? 0 : 1);
        EXPECT_FALSE(state.RefreshStartTab);
    }
}

// A start the logger cannot make moves to the earliest one it can; in the day's last
// minutes that is tomorrow, and the date moves with it.
TEST_F(StartTimeLogicTest, AStartTooEarlyMovesToTheEarliestEvenPastMidnight) {
    const DateTime today = EncodeDateTime({2026, 12, 31});
    const DateTime tomorrow = today + 1.0;
    // With DS1923 at 23:58:20 the earliest start is tomorrow's 00:00. With DS1923 at 23:59:20, a
    // picked 23:59 becomes tomorrow's 00:01. With Family21 at 00:00:30 on 1 January, yesterday's
    // 10:00 becomes 00:01 that day.
    const struct {
        const char* name;
        CalendarTime now;
        ChipKind kind;
        zmt2::StartPickers picked;
        DateTime date;
        int minute_of_day;
        std::uint16_t delay;
    } cases[] = {
        {"family 0x21, one minute ahead",
         {2026, 12, 31, 10, 15, 30},
         ChipKind::Family21,
         {today, 616 / 1440.0},
         today,
         616,
         0},
        {"DS1922L, one minute ahead",
         {2026, 12, 31, 10, 15, 30},
         ChipKind::DS1922L,
         {today, 616 / 1440.0},
         today,
         617,
         1},
        {"family 0x21 at 23:58, now",
         {2026, 12, 31, 23, 58, 10},
         ChipKind::Family21,
         {0.0, 0.00001},
         today,
         1439,
         0},
        {"family 0x21 at 23:59, now",
         {2026, 12, 31, 23, 59, 10},
         ChipKind::Family21,
         {0.0, 0.00001},
         tomorrow,
         0,
         0},
        {"DS1923 at 23:58, now",
         {2026, 12, 31, 23, 58, 20},
         ChipKind::DS1923,
         {0.0, 0.00001},
         tomorrow,
         0,
         1},
        {"DS1923 at 23:59, earlier today",
         {2026, 12, 31, 23, 59, 20},
         ChipKind::DS1923,
         {today, 1439 / 1440.0},
         tomorrow,
         1,
         1},
        {"family 0x21 after midnight, yesterday's",
         {2027, 1, 1, 0, 0, 30},
         ChipKind::Family21,
         {today, 600 / 1440.0},
         tomorrow,
         1,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logic = zmt2::StartTimeLogic();
        window.SetPickers(c.picked);
        const zmt2::StartPickers pickers = Run(c.now, c.kind);
        EXPECT_EQ(std::floor(pickers.Date), c.date);
        EXPECT_EQ(pickers.Time, c.minute_of_day / 1440.0);
        EXPECT_EQ(Delay(), c.delay);
    }
}

TEST_F(StartTimeLogicTest, RecomputesOnRequestOrOnceAMinute) {
    // The pickers are set to 15 March 12:34:30 while now is 14 March 10:15. The time drops to
    // 12:34, and the delay is one day plus 139 minutes, less one.
    window.SetPickers({EncodeDateTime({2026, 3, 15}), (12 * 60 + 34 + 0.5) / 1440.0});
    Run({2026, 3, 14, 10, 15, 0}, ChipKind::Family21);
    EXPECT_EQ(window.Pickers().Time, (12 * 60 + 34) / 1440.0);  // whole minutes
    EXPECT_EQ(Delay(), 1440 + 139 - 1);
    const int limits = CallsOf("SetStartDateLimits");

    // Same minute and no RefreshStartTab, so the window is not asked for limits again.
    Run({2026, 3, 14, 10, 15, 40}, ChipKind::Family21);
    EXPECT_EQ(CallsOf("SetStartDateLimits"), limits);  // same minute, nothing asked
    state.RefreshStartTab = true;
    Run({2026, 3, 14, 10, 15, 50}, ChipKind::Family21);
    EXPECT_EQ(CallsOf("SetStartDateLimits"), limits + 1);
    // A new minute recomputes unasked, and the delay shrinks by one.
    Run({2026, 3, 14, 10, 16, 0}, ChipKind::Family21);
    EXPECT_EQ(CallsOf("SetStartDateLimits"), limits + 2);
    EXPECT_EQ(Delay(), 1440 + 138 - 1);
}

// The date picker keeps within today + 44 days; the delay of the latest start does not fit
// 16 signed bits but goes to the logger as unsigned.
TEST_F(StartTimeLogicTest, TheLatestStartIsFortyFourDaysAhead) {
    // 1 June lies beyond 14 March plus 44 days, so the date clamps to 27 April. The delay is 44 ×
    // 1440 + 1 − 1 = 63360 = 0xF780, above 32767. Its low byte is 0x80 and its high byte is 0xF7.
    window.SetPickers({EncodeDateTime({2026, 6, 1}), (10 * 60 + 16) / 1440.0});
    const zmt2::StartPickers pickers = Run({2026, 3, 14, 10, 15, 0}, ChipKind::Family21);
    EXPECT_EQ(std::floor(pickers.Date), EncodeDateTime({2026, 4, 27}));
    EXPECT_EQ(Delay(), 63360);
    EXPECT_EQ(Delay() & 0xFF, 0x80);
    EXPECT_EQ(Delay() >> 8, 0xF7);
}

}  // namespace
