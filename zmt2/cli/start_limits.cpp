/*
 * Checks the start arguments and turns them into the mission's settings and its start delay.
 * MissionOf fills in a missing --low or --high from the kind's range, then checks both limits
 * against it. PlanStart derives the delay from --delay, --at or neither, checks it against the
 * allowed window, and computes the first sample's moment. Every refusal is CliError (BadArgument),
 * with the limits in the message.
 */
#include "zmt2/cli/start_limits.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "zmt2/cli/exit_status.h"
#include "zmt2/logger/start_time_logic.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::cli {
namespace {

// One minute, as a DateTime counts in days.
constexpr DateTime kMinute = 1.0 / 1440.0;

[[noreturn]] void Bad(const std::string& message) {
    throw CliError(ExitStatus::BadArgument, message);
}

// "2026-12-16 09:05".
std::string MinuteText(DateTime moment) {
    const CalendarTime time = DecodeDateTime(moment);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time.Year, time.Month, time.Day,
                  time.Hour, time.Minute);
    return text;
}

// The message names the DS1922T, the one kind whose range is not the usual one.
void CheckRange(const char* name, int value, const ChipProfile& profile) {
    if (value >= profile.RangeLow && value <= profile.RangeHigh) return;
    Bad(std::string(name) + " must be " + std::to_string(profile.RangeLow) + " to " +
        std::to_string(profile.RangeHigh) + " °C" +
        (profile.Kind == ChipKind::DS1922T ? " for a DS1922T" : ""));
}

}  // namespace

MissionSettings MissionOf(const StartArguments& start, ChipKind kind) {
    const ChipProfile& profile = ProfileOf(kind);
    MissionSettings mission;
    mission.Period = start.Period;
    mission.LowLimit = start.Low.value_or(profile.RangeLow);
    mission.HighLimit = start.High.value_or(profile.RangeHigh);
    mission.RollOver = start.RollOver;
    CheckRange("--low", mission.LowLimit, profile);
    CheckRange("--high", mission.HighLimit, profile);
    return mission;
}

StartPlan PlanStart(const StartArguments& start, DateTime now, ChipKind kind) {
    const CalendarTime today = DecodeDateTime(now);
    // The small addition keeps a moment that lies exactly on a minute from flooring to the minute
    // before through rounding error.
    const DateTime this_minute = std::floor(now * 1440.0 + 1e-6) / 1440.0;
    const std::int32_t min_delay = ProfileOf(kind).MinStartDelay;
    const DateTime last_day = std::floor(now) + kLatestStartDays;
    // The largest delay is the number of minutes from now to 23:59 of the last allowed day.
    const std::int32_t max_delay = StartDelay(today, DecodeDateTime(last_day), 23, 59);

    std::int32_t delay = 0;
    if (start.Delay) {
        delay = *start.Delay;
        if (delay > max_delay) {
            Bad("--delay must be 0 to " + std::to_string(max_delay) +
                " minutes (the latest start is " + MinuteText(last_day + 1439 * kMinute) + ")");
        }
    } else if (start.At) {
        const StartAt& at = *start.At;
        delay = StartDelay(today, {at.Year, at.Month, at.Day}, at.Hour, at.Minute);
        // An --at delay below the kind's minimum is refused. The earliest time in the message is
        // this minute plus that minimum plus one.
        if (delay < min_delay || delay > max_delay) {
            Bad("--at must be from " + MinuteText(this_minute + (min_delay + 1) * kMinute) +
                " to " + MinuteText(last_day + 1439 * kMinute));
        }
    }
    // The family-0x41 loggers wait at least one minute; the worker raises 0 to 1.
    const std::int32_t effective = std::max(delay, min_delay);
    // The first sample falls one minute after the current minute plus the effective delay. At
    // 09:05:30 with delay 0 that is 09:06, or 09:07 when the minimum is 1. DelayMinutes keeps the
    // requested delay.
    return {delay, this_minute + (effective + 1) * kMinute};
}

}  // namespace zmt2::cli
