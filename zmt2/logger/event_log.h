#pragma once
// The out-of-range events of a family-0x21 logger's mission, as its event log (logger
// pages 17 to 19, LoggerState::Mission.AlarmLogRaw) records them, and the lines the
// data tab's event memo shows for them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zmt2/logger/logger_state.h"

namespace zmt2 {

inline constexpr int kLowEventsOffset = 0;
inline constexpr int kHighEventsOffset = 48;

struct OutOfRangeEvent {
    DateTime Start = 0.0;
    DateTime Stop = 0.0;  // the time of its last sample
    int Samples = 0;      // how many it lasted
};

// The mission's start stamp as a date-time; nothing when the stamp holds no date.
std::optional<DateTime> MissionStartMoment(const LoggerState& state);

// The events of the list at `offset` (kLowEventsOffset or kHighEventsOffset): twelve
// records of four bytes, the first two the number of the sample the event began at (low
// byte first, counted from 1), the fourth the number of samples it lasted. A start number
// of 0 ends the list.
std::vector<OutOfRangeEvent> DecodeEvents(const std::array<std::uint8_t, 96>& raw, int offset,
                                          DateTime mission_start, int period_minutes);

// An event as the data tab's memo lists it.
struct ListedEvent {
    bool High = false;  // above the range, else below it
    int Threshold = 0;  // °C: the alarm threshold it passed
    OutOfRangeEvent Event;
};

// The mission's events as the data tab's memo lists them: the low ones, then the high
// ones, each with its threshold. The caller holds state.Lock().
std::vector<ListedEvent> ListedEvents(const LoggerState& state);

// "          <-5 °C:" (sign '<' for the low list, '>' for the high one).
std::string EventHeaderLine(char sign, int threshold);
// "Старт 05.01.2017 9:05" and "Стоп   05.01.2017 9:15".
std::string EventStartLine(DateTime time);
std::string EventStopLine(DateTime time);

}  // namespace zmt2
