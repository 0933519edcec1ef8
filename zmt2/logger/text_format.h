#pragma once
// Numbers and dates as the program shows them, whatever the system locale: numbers with
// a decimal comma, dates as DD.MM.YYYY and times as HH:MM:SS. Date-times are doubles
// counting days since 30 December 1899, the time of day as the fraction.
#include <optional>
#include <string>

#include "platform/clock/clock.h"
#include "zmt2/logger/logger_state.h"

namespace zmt2 {

// Fixed `decimals` digits after a decimal comma: FormatFloat(23.5, 1) == "23,5". A value
// that rounds to zero has no minus sign.
std::string FormatFloat(double value, int decimals);

// Local calendar fields of a date-time.
struct CalendarTime {
    int Year = 1899;
    int Month = 12;  // 1..12
    int Day = 30;    // 1..31
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

DateTime EncodeDateTime(const CalendarTime& time);
// The date, when the calendar has it (a logger register may hold any digits).
std::optional<DateTime> EncodeDate(int year, int month, int day);
// Rounded to the millisecond.
CalendarTime DecodeDateTime(DateTime value);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(DateTime value);

// The wall time in the local time zone.
DateTime LocalDateTime(platform::Clock::WallTime wall);
DateTime Now(const platform::Clock& clock);

std::string FormatDate(DateTime value);  // DD.MM.YYYY
std::string FormatTime(DateTime value);  // HH:MM:SS

}  // namespace zmt2
