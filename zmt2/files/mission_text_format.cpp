/*
 * Turns DateTime values into date and clock texts and histogram classes into range labels. Each
 * date and time formatter decodes the value into calendar fields and prints them into a fixed
 * stack buffer. Month names come from the LoggerState tables by 1-based month number. Histogram
 * edges step 2 °C from the chip kind's HistogramBase.
 */
#include "zmt2/files/mission_text_format.h"

#include <cstdio>

#include "zmt2/logger/text_format.h"

namespace zmt2::files {
namespace {

// Output longer than 63 characters is cut short by snprintf, which still ends the buffer with a
// terminator.
std::string Printf(const char* format, int a, const std::string& text, int b) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, text.c_str(), b);
    return buffer;
}

// Only hour and minute are printed; any seconds in the value are dropped.
std::string Clock(const char* format, DateTime value) {
    const CalendarTime time = DecodeDateTime(value);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, time.Hour, time.Minute);
    return buffer;
}

}  // namespace

const std::string& MonthAbbreviation(int month) {
    static const std::string kNone;
    return month >= 1 && month <= 12 ? LoggerState::MonthNames[static_cast<std::size_t>(month)]
                                     : kNone;
}

std::string FormatDdMmmYyyy(DateTime value) {
    const CalendarTime time = DecodeDateTime(value);
    return Printf("%02d %s %04d", time.Day, MonthAbbreviation(time.Month), time.Year);
}

std::string FormatDMmmYyyy(DateTime value) {
    const CalendarTime time = DecodeDateTime(value);
    return Printf("%d %s %04d", time.Day, MonthAbbreviation(time.Month), time.Year);
}

std::string FormatDayGenitiveMonthYear(DateTime value) {
    const CalendarTime time = DecodeDateTime(value);
    return Printf("%d %s %04d", time.Day,
                  LoggerState::MonthNamesGenitive[static_cast<std::size_t>(time.Month)], time.Year);
}

std::string FormatHhMm(DateTime value) {
    return Clock("%02d:%02d", value);
}

std::string FormatHMm(DateTime value) {
    return Clock("%d:%02d", value);
}

// Example: a base of -40 and k = 19 give -40 + 2·19 = -2.
int HistogramClassLow(ChipKind kind, int k) {
    return ProfileOf(kind).HistogramBase + kHistogramClassWidth * k;
}

// The upper edge is low + 1.9 with one decimal, so class 19 of a -40 base reads "-2...-0,1", as
// the clipboard test expects.
std::string HistogramClassLabel(ChipKind kind, int k) {
    const int low = HistogramClassLow(kind, k);
    return FormatFloat(low, 0) + "..." + FormatFloat(low + 1.9, 1);
}

}  // namespace zmt2::files
