/*
 * Reads the logger clock registers as a local date and time, counting the year register from 2000.
 */
#include "zmt2/cli/logger_facts.h"

#include <optional>

#include "zmt2/cli/sample_export.h"
#include "zmt2/logger/text_format.h"

namespace zmt2::cli {
namespace {

std::optional<DateTime> ClockDate(const LoggerState& state) {
    // When EncodeDate gives no value, both callers treat the registers as holding no date.
    return EncodeDate(2000 + state.ClockYear, state.ClockMonth, state.ClockDay);
}

}  // namespace

std::string LoggerClockIso(const LoggerState& state) {
    const std::optional<DateTime> date = ClockDate(state);
    if (!date) return {};
    // The time is added as fractions of a day: 12:30:00 adds 12/24 + 30/1440, about 0.5208.
    return IsoLocalTime(*date + state.ClockHour / 24.0 + state.ClockMinute / 1440.0 +
                        state.ClockSecond / 86400.0);
}

DateTime LoggerClockMoment(const LoggerState& state, DateTime fallback) {
    const std::optional<DateTime> date = ClockDate(state);
    if (!date) return fallback;
    return *date + state.ClockHour / 24.0 + state.ClockMinute / 1440.0;
}

}  // namespace zmt2::cli
