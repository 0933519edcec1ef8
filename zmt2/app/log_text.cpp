#include "zmt2/app/log_text.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "zmt2/logger/text_format.h"

namespace zmt2 {
namespace {

constexpr int kLongestMissionPeriods = 2047;

CalendarTime ToTheSecond(DateTime time) {
    return DecodeDateTime(std::round(time * 86400.0) / 86400.0);
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), format, args...);
    return buffer.data();
}

}  // namespace

std::string LogDateText(DateTime time, bool numeric) {
    const CalendarTime t = ToTheSecond(time);
    if (numeric) return Format("%d.%02d.%02d", t.Day, t.Month, t.Year % 100);
    return Format("%d ", t.Day) + LoggerState::MonthNames[static_cast<std::size_t>(t.Month)] +
           Format(" %d", t.Year);
}

std::string LogTimeText(DateTime time) {
    const CalendarTime t = ToTheSecond(time);
    return Format("%02d:%02d", t.Hour, t.Minute);
}

std::string LongestMissionText(int period_minutes) {
    const int minutes = period_minutes * kLongestMissionPeriods;
    return Format("%d дн %d час %2d мин", minutes / 1440, minutes % 1440 / 60, minutes % 60);
}

}  // namespace zmt2
