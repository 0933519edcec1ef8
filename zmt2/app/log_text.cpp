/*
 * Builds the data tab's sample-date text and the start tab's longest-mission text. The numeric
 * forms go through one snprintf helper.
 */
#include "zmt2/app/log_text.h"

#include <array>
#include <cstdio>

#include "zmt2/files/mission_text_format.h"
#include "zmt2/logger/text_format.h"

namespace zmt2 {
namespace {

constexpr int kLongestMissionPeriods = 2047;

template <typename... Args>
std::string Format(const char* format, Args... args) {
    // snprintf cuts off output past 63 bytes. The texts formatted here are much shorter than that.
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), format, args...);
    return buffer.data();
}

}  // namespace

std::string LogDateText(DateTime time, bool numeric) {
    if (!numeric) return files::FormatDMmmYyyy(time);
    const CalendarTime t = DecodeDateTime(time);
    // The year keeps two digits, so 5 January 2017 gives "5.01.17".
    return Format("%d.%02d.%02d", t.Day, t.Month, t.Year % 100);
}

std::string LongestMissionText(int period_minutes) {
    // Period 1 gives 2047 minutes: 1 day, 607 minutes left, so 10 hours 7 minutes. Period 255
    // gives 521985 minutes, well within int.
    const int minutes = period_minutes * kLongestMissionPeriods;
    return Format("%d дн %d час %2d мин", minutes / 1440, minutes % 1440 / 60, minutes % 60);
}

}  // namespace zmt2
