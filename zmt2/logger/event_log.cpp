/*
 * Turns the family-0x21 mission's raw event log into timed out-of-range events and formats the
 * memo lines. MissionStartMoment supplies the time base. DecodeEvents converts one list's records
 * with SampleTime, and ListedEvents runs both lists with their thresholds. DateTime counts days,
 * with the time of day as a fraction.
 */
#include "zmt2/logger/event_log.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "zmt2/logger/sample_time.h"
#include "zmt2/logger/text_format.h"

namespace zmt2 {
namespace {

constexpr int kRecordSize = 4;

std::string EventTimeLine(const char* format, DateTime time) {
    // Rounding to the whole second first stops a value just under a minute, such as 9:04:59.9999,
    // from showing as 9:04.
    const CalendarTime t = DecodeDateTime(std::round(time * 86400.0) / 86400.0);
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), format, t.Day, t.Month, t.Year, t.Hour, t.Minute);
    return buffer.data();
}

}  // namespace

std::optional<DateTime> MissionStartMoment(const LoggerState& state) {
    const int year = 2000 + state.MissionStartYear;
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{state.MissionStartMonth},
                                           std::chrono::day{state.MissionStartDay}};
    // Impossible stamps such as 30 February give nothing, instead of a shifted date.
    if (!date.ok()) return std::nullopt;
    // Hours and minutes are added as day fractions. For example, 9:05 adds 0.375 + 0.00347.
    return EncodeDateTime({year, state.MissionStartMonth, state.MissionStartDay}) +
           state.MissionStartHour / 24.0 + state.MissionStartMinute / 1440.0;
}

std::vector<OutOfRangeEvent> DecodeEvents(const std::array<std::uint8_t, 96>& raw, int offset,
                                          DateTime mission_start, int period_minutes) {
    std::vector<OutOfRangeEvent> events;
    const std::chrono::minutes period{period_minutes};
    for (int j = 0; j < kMaxEvents; ++j) {
        const auto* record = raw.data() + offset + kRecordSize * j;
        const int start_sample = record[0] | record[1] << 8;
        // A zero start number ends the list, and later records are ignored.
        if (start_sample == 0) break;
        const int samples = record[3];
        // Sample numbers count from 1, the first sample taken at the mission's start.
        const std::int64_t first = start_sample - 1;
        // For example, start sample 3 lasting 2 samples gives first = 2, so it starts 2 periods
        // after the mission start and stops at 3 periods.
        events.push_back({SampleTime(mission_start, period, first),
                          SampleTime(mission_start, period, first + samples - 1), samples});
    }
    return events;
}

std::vector<ListedEvent> ListedEvents(const LoggerState& state) {
    // A stamp without a valid date falls back to time 0, so events still list, timed from that
    // base.
    const DateTime start = MissionStartMoment(state).value_or(0.0);
    std::vector<ListedEvent> listed;
    // The low list is walked first and the high one second, giving the memo's order.
    for (const bool high : {false, true}) {
        for (const OutOfRangeEvent& event :
             DecodeEvents(state.Mission.AlarmLogRaw, high ? kHighEventsOffset : kLowEventsOffset,
                          start, state.SampleRate)) {
            listed.push_back({high, high ? state.HighAlarmT : state.LowAlarmT, event});
        }
    }
    return listed;
}

std::string EventHeaderLine(char sign, int threshold) {
    std::array<char, 48> buffer{};
    // The threshold is zero-padded to two digits. For example, sign '<' and 5 give "          <05
    // °C:".
    std::snprintf(buffer.data(), buffer.size(), "          %c%02d °C:", sign, threshold);
    return buffer.data();
}

std::string EventStartLine(DateTime time) {
    return EventTimeLine("Старт %02d.%02d.%d %d:%02d", time);
}

std::string EventStopLine(DateTime time) {
    return EventTimeLine("Стоп   %02d.%02d.%d %d:%02d", time);
}

}  // namespace zmt2
