#pragma once
// The start time of a new mission, kept in step with the clock while the start/stop tab
// is shown: the date picker may choose today to today + 44 days, a start time that is
// not in the future moves to the earliest one allowed, the time snaps to whole minutes,
// and the start delay that a mission start sends to the logger follows the pickers.
#include <cstdint>

#include "zmt2/logger/gauge_window_sync.h"
#include "zmt2/logger/logger_state.h"
#include "zmt2/logger/text_format.h"

namespace zmt2 {

inline constexpr int kLatestStartDays = 44;

// Minutes from `now` (whole minutes) to a start on `start_date` at `hour`:`minute`, less
// one: the logger starts its first sample one minute after the delay has run out. Days
// are counted on the calendar, so 29 February counts and a start in January counts the
// whole of a leap year before it.
std::int32_t StartDelay(const CalendarTime& now, const CalendarTime& start_date, int hour,
                        int minute);
// The earliest start time of day after `hour`:`minute`: the next whole minute, plus the
// kind's least start delay (one more minute for family 0x41); 1 or more is on the next day.
DateTime EarliestStartTime(int hour, int minute, ChipKind kind);
// A time of day cut to whole minutes.
DateTime SnapToMinute(DateTime time_of_day);

class StartTimeLogic {
public:
    // Runs on every poll while the start/stop tab is active, with the reference moment
    // (the computer's time, or the logger clock's), and keeps StartDelayMinutes.
    void Run(DateTime now_moment, ChipKind kind, LoggerState& state, GaugeWindowSync& window);

private:
    int last_minute_ = -5;  // so that the first poll recomputes
};

}  // namespace zmt2
