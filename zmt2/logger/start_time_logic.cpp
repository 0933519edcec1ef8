#include "zmt2/logger/start_time_logic.h"

#include <chrono>
#include <cmath>

#include "zmt2/logger/ds1923.h"

namespace zmt2 {

namespace {

constexpr std::int32_t kMinutesPerDay = 1440;

std::chrono::sys_days DateOf(const CalendarTime& time) {
    using namespace std::chrono;
    return sys_days{year{time.Year} / month{static_cast<unsigned>(time.Month)} /
                    day{static_cast<unsigned>(time.Day)}};
}

int MinuteOfDay(DateTime time_of_day) {
    const CalendarTime time = DecodeDateTime(time_of_day);
    return time.Hour * 60 + time.Minute;
}

}  // namespace

std::int32_t StartDelay(const CalendarTime& now, const CalendarTime& start_date, int hour,
                        int minute) {
    const auto days = static_cast<std::int32_t>((DateOf(start_date) - DateOf(now)).count());
    return days * kMinutesPerDay + (hour - now.Hour) * 60 + minute - now.Minute - 1;
}

DateTime EarliestStartTime(int hour, int minute, ChipKind kind) {
    const DateTime next = (hour + (minute + 1.01) / 60.0) / 24.0;
    return next + ProfileOf(kind).MinStartDelay / static_cast<double>(kMinutesPerDay);
}

DateTime SnapToMinute(DateTime time_of_day) {
    // A little over 1440, so that a value a rounding error short of a minute keeps it.
    return IntegerPart(time_of_day * 1440.24) / static_cast<double>(kMinutesPerDay);
}

void StartTimeLogic::Run(DateTime now_moment, ChipKind kind, LoggerState& state,
                         GaugeWindowSync& window) {
    const CalendarTime now = DecodeDateTime(now_moment);
    if (now.Minute != last_minute_) {
        last_minute_ = now.Minute;
        state.RefreshStartTab = true;
    }
    if (!state.RefreshStartTab.exchange(false)) return;

    // In the day's last minutes the earliest start falls on the next day: today has no
    // start left, and the date picker moves on to tomorrow.
    const DateTime today = std::floor(now_moment);
    DateTime earliest = EarliestStartTime(now.Hour, now.Minute, kind);
    const DateTime first_day = std::floor(SnapToMinute(earliest));
    earliest -= first_day;
    const DateTime min_start_date = today + first_day;
    const DateTime picked_date = std::floor(window.ReadStartPickers().Date);
    const DateTime start_date_value =
        window.SetStartDateLimits(min_start_date, today + kLatestStartDays);

    // A start before the earliest one the logger can make (on a day gone by, or earlier
    // on the first day allowed) moves to it.
    DateTime time = window.ReadStartPickers().Time;
    if (std::floor(start_date_value) == min_start_date &&
        (picked_date < min_start_date || MinuteOfDay(time) < MinuteOfDay(earliest))) {
        time = earliest;
        window.SetStartTime(time);
    }
    const DateTime start_time_value = SnapToMinute(time);
    if (start_time_value != time) window.SetStartTime(start_time_value);

    const CalendarTime start = DecodeDateTime(start_time_value);
    // Kept in 16 bits; the logger takes them as unsigned, which holds the 45 days the
    // date picker allows.
    state.StartDelayMinutes = static_cast<std::int16_t>(
        StartDelay(now, DecodeDateTime(start_date_value), start.Hour, start.Minute));
}

}  // namespace zmt2
