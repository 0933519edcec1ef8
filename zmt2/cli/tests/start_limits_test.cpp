// The start/stop tab's limits applied to the values of a start command.
#include "zmt2/cli/start_limits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "zmt2/cli/exit_status.h"
#include "zmt2/logger/text_format.h"

namespace {

using zmt2::ChipKind;

using testing::HasSubstr;
using zmt2::cli::CliError;
using zmt2::cli::StartArguments;

// 14 March 2026, 12:00:30: the latest start is 27 April, 23:59.
const zmt2::DateTime kNow = zmt2::EncodeDateTime({2026, 3, 14, 12, 0, 30});

// One start to plan: `set` fills in --at or --delay, and then either `delay` and `first` or
// `error` is checked.
struct PlanCase {
    const char* name;
    ChipKind chip_type;
    std::function<void(StartArguments&)> set;
    int delay;          // expected when `error` is empty
    const char* first;  // expected first sample "YYYY-MM-DD HH:MM"
    const char* error;  // expected part of the message
};

// Drops the seconds, to compare a first sample time with the minute texts of the cases.
std::string MinuteOf(zmt2::DateTime moment) {
    const zmt2::CalendarTime t = zmt2::DecodeDateTime(moment);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.Year, t.Month, t.Day, t.Hour,
                  t.Minute);
    return text;
}

TEST(StartLimits, StartDelayFollowsTheTabsLimits) {
    // Each helper returns a setter for a case, so a case names its option and value in one
    // expression.
    const auto at = [](int y, int mo, int d, int h, int mi) {
        return [=](StartArguments& s) { s.At = zmt2::cli::StartAt{y, mo, d, h, mi}; };
    };
    const auto delay = [](int minutes) { return [=](StartArguments& s) { s.Delay = minutes; }; };
    // kNow is 12:00:30, so family 0x21 starts at once at 12:01 and DS1923 at 12:02. 15 March 12:00
    // is 1439 minutes after 12:01; 27 April 23:59 is 719 + 43 x 1440 + 1439 = 64078 minutes after
    // it, the largest delay accepted.
    const PlanCase cases[] = {
        {"at once, family 0x21", ChipKind::Family21, [](StartArguments&) {}, 0, "2026-03-14 12:01",
         ""},
        {"at once, family 0x41 waits a minute", ChipKind::DS1923, [](StartArguments&) {}, 0,
         "2026-03-14 12:02", ""},
        {"a day ahead", ChipKind::DS1922L, at(2026, 3, 15, 12, 0), 1439, "2026-03-15 12:00", ""},
        {"earliest for family 0x21", ChipKind::Family21, at(2026, 3, 14, 12, 1), 0,
         "2026-03-14 12:01", ""},
        {"too early for family 0x41", ChipKind::DS1923, at(2026, 3, 14, 12, 1), 0, "",
         "--at must be from 2026-03-14 12:02 to 2026-04-27 23:59"},
        {"past the last day", ChipKind::Family21, at(2026, 4, 28, 0, 0), 0, "",
         "--at must be from 2026-03-14 12:01 to 2026-04-27 23:59"},
        {"latest delay", ChipKind::Family21, delay(64078), 64078, "2026-04-27 23:59", ""},
        {"delay too long", ChipKind::Family21, delay(64079), 0, "",
         "--delay must be 0 to 64078 minutes (the latest start is 2026-04-27 23:59)"},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        StartArguments start;
        start.Period = 10;
        c.set(start);
        // Error cases must throw CliError with BadArgument status and a message holding the
        // expected limits; reaching the next line means nothing was thrown.
        if (*c.error != '\0') {
            try {
                zmt2::cli::PlanStart(start, kNow, c.chip_type);
                ADD_FAILURE() << "not refused";
            } catch (const CliError& error) {
                EXPECT_EQ(error.Status(), zmt2::cli::ExitStatus::BadArgument);
                EXPECT_THAT(error.what(), HasSubstr(c.error));
            }
            continue;
        }
        const zmt2::cli::StartPlan plan = zmt2::cli::PlanStart(start, kNow, c.chip_type);
        EXPECT_EQ(plan.DelayMinutes, c.delay);
        EXPECT_EQ(MinuteOf(plan.FirstSample), c.first);
    }
}

// Without --low or --high the limits are the logger type's whole range, -40 to 85 for DS1922L and
// 0 to 125 for DS1922T; a limit outside the range is refused, and limits inside it are kept as
// given.
TEST(StartLimits, RangeIsTheLoggerTypes) {
    struct RangeCase {
        ChipKind chip_type;
        std::optional<int> low;
        std::optional<int> high;
        // want_low and want_high are only read when error is empty.
        int want_low;
        int want_high;
        const char* error;
    };
    const RangeCase cases[] = {
        {ChipKind::DS1922L, {}, {}, -40, 85, ""},
        {ChipKind::DS1922T, {}, {}, 0, 125, ""},
        {ChipKind::DS1922T, -10, {}, 0, 0, "--low must be 0 to 125 °C for a DS1922T"},
        {ChipKind::DS1923, {}, 86, 0, 0, "--high must be -40 to 85 °C"},
        {ChipKind::Family21, 20, 25, 20, 25, ""},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(zmt2::ProfileOf(c.chip_type).Name);
        StartArguments start;
        start.Period = 5;
        start.Low = c.low;
        start.High = c.high;
        if (*c.error != '\0') {
            // The inner catch checks the message and rethrows, so EXPECT_THROW still sees a
            // CliError and fails if none is thrown.
            EXPECT_THROW(
                {
                    try {
                        zmt2::cli::MissionOf(start, c.chip_type);
                    } catch (const CliError& error) {
                        EXPECT_THAT(error.what(), HasSubstr(c.error));
                        throw;
                    }
                },
                CliError);
            continue;
        }
        const zmt2::MissionSettings mission = zmt2::cli::MissionOf(start, c.chip_type);
        EXPECT_EQ(mission.LowLimit, c.want_low);
        EXPECT_EQ(mission.HighLimit, c.want_high);
        // The period passes into the mission unchanged.
        EXPECT_EQ(mission.Period, 5);
    }
}

}  // namespace
