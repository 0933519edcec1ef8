#include "zmt2/cli/start_limits.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "zmt2/cli/exit_status.h"
#include "zmt2/logger/start_time_logic.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::cli {
namespace {

constexpr std::uint8_t kDs1922T = 2;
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

void CheckRange(const char* name, int value, RangeLimits limits, std::uint8_t chip_type) {
    if (value >= limits.Low && value <= limits.High) return;
    Bad(std::string(name) + " must be " + std::to_string(limits.Low) + " to " +
        std::to_string(limits.High) + " °C" + (chip_type == kDs1922T ? " for a DS1922T" : ""));
}

}  // namespace

RangeLimits RangeLimitsOf(std::uint8_t chip_type) {
    return chip_type == kDs1922T ? RangeLimits{0, 125} : RangeLimits{-40, 85};
}

MissionSettings MissionOf(const StartArguments& start, std::uint8_t chip_type) {
    const RangeLimits limits = RangeLimitsOf(chip_type);
    MissionSettings mission;
    mission.Period = start.Period;
    mission.LowLimit = start.Low.value_or(limits.Low);
    mission.HighLimit = start.High.value_or(limits.High);
    mission.RollOver = start.RollOver;
    CheckRange("--low", mission.LowLimit, limits, chip_type);
    CheckRange("--high", mission.HighLimit, limits, chip_type);
    return mission;
}

StartPlan PlanStart(const StartArguments& start, DateTime now, std::uint8_t chip_type) {
    const CalendarTime today = DecodeDateTime(now);
    const DateTime this_minute = std::floor(now * 1440.0 + 1e-6) / 1440.0;
    const std::int32_t min_delay = chip_type == 0 ? 0 : 1;
    const DateTime last_day = std::floor(now) + kLatestStartDays;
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
        if (delay < min_delay || delay > max_delay) {
            Bad("--at must be from " + MinuteText(this_minute + (min_delay + 1) * kMinute) +
                " to " + MinuteText(last_day + 1439 * kMinute));
        }
    }
    // The family-0x41 loggers wait at least one minute; the worker raises 0 to 1.
    const std::int32_t effective = std::max(delay, min_delay);
    return {delay, this_minute + (effective + 1) * kMinute};
}

}  // namespace zmt2::cli
