/*
 * Converts between date-times (day counts from the 30 December 1899 epoch, with the time of day as
 * the fraction) and calendar fields, and renders numbers, dates and times as fixed text. Split is
 * the shared decoding step: it yields whole days and milliseconds into the day, and DecodeDateTime
 * and DayOfWeek build on it, with FormatDate and FormatTime going through DecodeDateTime.
 * EncodeDateTime goes the other way, and EncodeDate and LocalDateTime feed it after checking or
 * gathering the fields. FormatFloat rounds the printed decimal digits rather than the double.
 */
#include "zmt2/logger/text_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace zmt2 {

namespace {

// 24 * 60 * 60 * 1000 milliseconds, the unit that one whole date-time step stands for.
constexpr std::int64_t kMsPerDay = 86'400'000;

// Date-time 0.0 is midnight at the start of this day.
constexpr std::chrono::sys_days kEpoch =
    std::chrono::sys_days{std::chrono::year{1899} / std::chrono::December / 30};

// Days since the epoch and milliseconds into that day.
struct DayAndMs {
    std::int64_t day;
    std::int64_t ms;
};

DayAndMs Split(DateTime value) {
    // Rounding to whole milliseconds first means a value within half a millisecond of midnight
    // decodes as that midnight rather than as 23:59:59.999.
    const auto total = static_cast<std::int64_t>(std::llround(value * kMsPerDay));
    std::int64_t day = total / kMsPerDay;
    std::int64_t ms = total % kMsPerDay;
    // Integer division truncates toward zero, so a negative value leaves a negative remainder:
    // -0.25 gives total -21,600,000, day 0 and ms -21,600,000, which becomes day -1 and 64,800,000
    // ms, that is 18:00 on 29 December 1899.
    if (ms < 0) {
        ms += kMsPerDay;
        --day;
    }
    return {day, ms};
}

// The format must take exactly three ints; snprintf cuts the text at 47 characters.
std::string ThreeNumbers(const char* format, int a, int b, int c) {
    std::array<char, 48> buffer{};
    std::snprintf(buffer.data(), buffer.size(), format, a, b, c);
    return buffer.data();
}

}  // namespace

std::string FormatFloat(double value, int decimals) {
    // Rounded from the shortest digits that read back as the value, half away from zero,
    // the way people round the numbers they read: 23.25 gives "23,3", 23.125 gives "23,13".
    std::array<char, 400> buffer{};  // room for any double in fixed notation
    const auto shortest = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                        std::chars_format::fixed);
    std::string text(buffer.data(), shortest.ptr);
    // Infinity and NaN come back as to_chars wrote them, with no comma or rounding.
    if (!std::isfinite(value)) return text;
    const bool negative = text.starts_with('-');
    if (negative) text.erase(0, 1);
    const std::size_t point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    // Padding guarantees that fraction[decimals], the first dropped digit that decides the
    // rounding, exists; with 0 decimals the text is the whole part alone, so 2.5 gives "3".
    fraction.resize(std::max<std::size_t>(fraction.size(), decimals + 1), '0');
    std::string digits = whole + fraction.substr(0, decimals);
    if (fraction[decimals] >= '5') {
        auto it = digits.rbegin();
        // The carry runs left through nines: 9.96 with 1 decimal gives digits "99" and dropped
        // digit '6', both nines turn to '0' and a '1' is put in front, so "100" splits into
        // "10,0".
        for (; it != digits.rend() && *it == '9'; ++it) *it = '0';
        if (it == digits.rend()) {
            digits.insert(digits.begin(), '1');
        } else {
            ++*it;
        }
    }
    const std::size_t whole_size = digits.size() - decimals;
    text = digits.substr(0, whole_size);
    if (decimals > 0) text += ',' + digits.substr(whole_size);
    // -0.04 with 1 decimal becomes "0,0", which holds only zeros and the comma, so no sign is put
    // back.
    if (negative && text.find_first_not_of("0,") != std::string::npos) text.insert(0, 1, '-');
    return text;
}

DateTime EncodeDateTime(const CalendarTime& time) {
    using namespace std::chrono;
    const sys_days date{year{time.Year} / month{static_cast<unsigned>(time.Month)} /
                        day{static_cast<unsigned>(time.Day)}};
    const std::int64_t ms =
        ((time.Hour * 60LL + time.Minute) * 60 + time.Second) * 1000 + time.Millisecond;
    // The fraction is added to the day count even before the epoch: 31 December 1899 12:00 gives
    // 1.5, and 29 December 1899 06:00 gives -1 + 0.25 = -0.75, which Split reads back as day -1
    // and 06:00.
    return static_cast<double>((date - kEpoch).count()) + static_cast<double>(ms) / kMsPerDay;
}

std::optional<DateTime> EncodeDate(int year, int month, int day) {
    // Checked before the casts to unsigned, where a negative would wrap to a huge value; ok() then
    // turns away dates such as 31 February or month 13.
    if (month < 1 || day < 1) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) return std::nullopt;
    // The clock fields keep their zero defaults, so the result is midnight of that date.
    return EncodeDateTime({year, month, day});
}

CalendarTime DecodeDateTime(DateTime value) {
    using namespace std::chrono;
    const DayAndMs parts = Split(value);
    const year_month_day date{kEpoch + days{parts.day}};
    CalendarTime time;
    time.Year = static_cast<int>(date.year());
    time.Month = static_cast<int>(static_cast<unsigned>(date.month()));
    time.Day = static_cast<int>(static_cast<unsigned>(date.day()));
    // Split keeps ms in 0 .. kMsPerDay - 1, so the hour is 0..23.
    time.Hour = static_cast<int>(parts.ms / 3'600'000);
    time.Minute = static_cast<int>(parts.ms / 60'000 % 60);
    time.Second = static_cast<int>(parts.ms / 1000 % 60);
    time.Millisecond = static_cast<int>(parts.ms % 1000);
    return time;
}

int DayOfWeek(DateTime value) {
    using namespace std::chrono;
    // c_encoding counts 0 for Sunday, so the +1 gives 1..7; the epoch day was a Saturday, so
    // DayOfWeek(0.0) is 7.
    return static_cast<int>(weekday{kEpoch + days{Split(value).day}}.c_encoding()) + 1;
}

DateTime LocalDateTime(platform::Clock::WallTime wall) {
    using namespace std::chrono;
    // Flooring to whole seconds keeps the calendar second right for times before 1970 too; the
    // remainder taken below is then 0..999 ms.
    const std::time_t seconds = system_clock::to_time_t(floor<std::chrono::seconds>(wall));
    std::tm local{};
    // Fills the fields for the local time zone, including any daylight-saving shift.
    localtime_r(&seconds, &local);
    const auto ms = duration_cast<milliseconds>(wall - floor<std::chrono::seconds>(wall));
    return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec, static_cast<int>(ms.count())});
}

DateTime Now(const platform::Clock& clock) {
    return LocalDateTime(clock.WallNow());
}

std::string FormatDate(DateTime value) {
    const CalendarTime time = DecodeDateTime(value);
    return ThreeNumbers("%02d.%02d.%04d", time.Day, time.Month, time.Year);
}

std::string FormatTime(DateTime value) {
    const CalendarTime time = DecodeDateTime(value);
    return ThreeNumbers("%02d:%02d:%02d", time.Hour, time.Minute, time.Second);
}

}  // namespace zmt2
