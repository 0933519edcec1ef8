/*
 * Tests text formatting and DateTime: FormatFloat with a decimal comma, and days since 30 December
 * 1899 encoded and decoded. It also checks date and time formats rounded to the millisecond,
 * DayOfWeek counting Sunday as 1, and Now as the clock's local time.
 */
#include "zmt2/logger/text_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/clock/virtual_clock.h"

namespace {

using zmt2::CalendarTime;

TEST(FormatFloat, FixedDecimalsWithAComma) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {23.5, 1, "23,5"},     {85, 1, "85,0"},   {-40, 1, "-40,0"},
        {-12.25, 2, "-12,25"}, {0.96, 1, "1,0"},  {7.0, 0, "7"},
        {-0.04, 1, "0,0"},     {-0.0, 2, "0,00"}, {1234567.5, 1, "1234567,5"},
        // Ties round away from zero, from the digits as written, carrying through nines.
        {23.25, 1, "23,3"},    {-23.25, 1, "-23,3"}, {23.125, 2, "23,13"},
        {23.15, 1, "23,2"},    {9.96, 1, "10,0"},    {-0.05, 1, "-0,1"},
        {0.5, 0, "1"},         {1e-7, 3, "0,000"},   {2.675, 2, "2,68"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zmt2::FormatFloat(c.value, c.decimals), c.text) << c.value;
    }
}

TEST(DateTime, CountsDaysSinceTheEndOf1899) {
    EXPECT_EQ(zmt2::EncodeDateTime({1899, 12, 30}), 0.0);
    // Day 2, not 1, because day 0 is 30 December 1899. From 28 February 2000 to 1 March is 2 days,
    // as 2000 is a leap year.
    EXPECT_EQ(zmt2::EncodeDateTime({1900, 1, 1}), 2.0);
    EXPECT_EQ(zmt2::EncodeDateTime({2017, 1, 5, 12}), 42740.5);
    EXPECT_EQ(zmt2::EncodeDateTime({2000, 3, 1}) - zmt2::EncodeDateTime({2000, 2, 28}), 2.0);
}

TEST(DateTime, DecodesWhatWasEncoded) {
    const CalendarTime cases[] = {
        {2017, 1, 5, 13, 45, 7, 0},
        {2000, 2, 29, 23, 59, 59, 999},
        {2099, 12, 31, 0, 0, 0, 1},
        {1899, 12, 30, 6, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const CalendarTime back = zmt2::DecodeDateTime(zmt2::EncodeDateTime(c));
        EXPECT_EQ((std::array{back.Year, back.Month, back.Day, back.Hour, back.Minute, back.Second,
                              back.Millisecond}),
                  (std::array{c.Year, c.Month, c.Day, c.Hour, c.Minute, c.Second, c.Millisecond}));
    }
}

TEST(DateTime, FormatsRoundToTheMillisecondAcrossMidnight) {
    const double just_before_midnight =
        zmt2::EncodeDateTime({2017, 12, 31}) + 1.0 - 0.0004 / 86400.0;  // 0.4 ms before
    // 0.4 ms before midnight rounds to the next millisecond, which is the next day, so both date
    // and time move over.
    EXPECT_EQ(zmt2::FormatDate(just_before_midnight), "01.01.2018");
    EXPECT_EQ(zmt2::FormatTime(just_before_midnight), "00:00:00");
    const double afternoon = zmt2::EncodeDateTime({2017, 1, 5, 13, 45, 7});
    EXPECT_EQ(zmt2::FormatDate(afternoon), "05.01.2017");
    EXPECT_EQ(zmt2::FormatTime(afternoon), "13:45:07");
}

TEST(DateTime, DayOfWeekCountsFromSunday) {
    EXPECT_EQ(zmt2::DayOfWeek(zmt2::EncodeDateTime({2017, 1, 5, 23, 59})), 5);  // Thursday
    EXPECT_EQ(zmt2::DayOfWeek(zmt2::EncodeDateTime({2026, 3, 15})), 1);         // Sunday
    // Day 0, 30 December 1899, is a Saturday.
    EXPECT_EQ(zmt2::DayOfWeek(0.0), 7);                                         // Saturday
}

TEST(DateTime, NowIsTheLocalTimeOfTheClock) {
    // POSIX TZ "UTC-3" is three hours east. tzset makes it take effect, and it is undone at the
    // end so later tests see the usual zone.
    setenv("TZ", "UTC-3", 1);  // three hours east of UTC
    tzset();
    platform::VirtualClock clock;  // 2026-03-14 12:00:00 UTC
    // Moves the virtual clock 250 ms, which shows up as the milliseconds of 15:00:00.250 local
    // time.
    clock.SleepFor(250);
    const CalendarTime now = zmt2::DecodeDateTime(zmt2::Now(clock));
    EXPECT_EQ((std::array{now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Millisecond}),
              (std::array{2026, 3, 14, 15, 0, 250}));
    unsetenv("TZ");
    tzset();
}

}  // namespace
