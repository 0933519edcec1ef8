/*
 * Converts chip milliseconds to calendar fields with std::chrono civil dates, and converts back
 * after clamping each field. Also converts between the fields and the BCD clock registers.
 */
#include "platform/onewire/models/common/calendar.h"

#include <algorithm>
#include <chrono>

namespace platform::onewire::models {
namespace {

using namespace std::chrono;

constexpr sys_days kEpoch = sys_days{year{2000} / January / 1};

// Rounds toward negative infinity: FloorDiv(-1, kMsPerDay) is -1 where / gives 0. Negative chip
// times therefore fall on the previous day with a non-negative time of day.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
    return value / divisor - ((value % divisor != 0 && value < 0) ? 1 : 0);
}

}  // namespace

DateTime ToDateTime(std::int64_t chip_ms) {
    const std::int64_t days = FloorDiv(chip_ms, kMsPerDay);
    // Always in [0, kMsPerDay) thanks to the floor division.
    const std::int64_t ms_of_day = chip_ms - days * kMsPerDay;
    const year_month_day date{kEpoch + std::chrono::days{days}};
    const std::int64_t seconds = ms_of_day / kMsPerSecond;
    return DateTime{
        static_cast<int>(date.year()),          static_cast<int>(unsigned{date.month()}),
        static_cast<int>(unsigned{date.day()}), static_cast<int>(seconds / 3600),
        static_cast<int>(seconds / 60 % 60),    static_cast<int>(seconds % 60)};
}

std::int64_t FromDateTime(const DateTime& date_time) {
    const int y = std::clamp(date_time.year, 2000, 2199);
    const int m = std::clamp(date_time.month, 1, 12);
    const year_month_day_last last{year{y} / month{static_cast<unsigned>(m)} / std::chrono::last};
    // The day is clamped to the month's real length: 2001-02-30 becomes 2001-02-28, while
    // 2004-02-30 becomes 2004-02-29.
    const int d = std::clamp(date_time.day, 1, static_cast<int>(unsigned{last.day()}));
    const sys_days date{year{y} / month{static_cast<unsigned>(m)} / day{static_cast<unsigned>(d)}};
    const std::int64_t seconds = std::clamp(date_time.hour, 0, 23) * 3600 +
                                 std::clamp(date_time.minute, 0, 59) * 60 +
                                 std::clamp(date_time.second, 0, 59);
    // The fields have no milliseconds, so the result is always a whole second.
    return (date - kEpoch).count() * kMsPerDay + seconds * kMsPerSecond;
}

std::int64_t DayNumber(std::int64_t chip_ms) {
    return FloorDiv(chip_ms, kMsPerDay);
}

// Meant for 0 to 99: 59 gives 5*16+9 = 0x59.
std::uint8_t ToBcd(int value) {
    return static_cast<std::uint8_t>((value / 10) * 16 + value % 10);
}

// 0x59 gives 59; nibbles above 9 are not rejected.
int FromBcd(std::uint8_t bcd) {
    return (bcd >> 4) * 10 + (bcd & 0x0F);
}

DateTimeRegisters ToRegisters(const DateTime& date_time) {
    return {ToBcd(date_time.second),
            ToBcd(date_time.minute),
            ToBcd(date_time.hour),
            ToBcd(date_time.day),
            static_cast<std::uint8_t>(ToBcd(date_time.month) | (date_time.year >= 2100 ? 0x80 : 0)),
            ToBcd(date_time.year % 100)};
}

DateTime FromRegisters(const DateTimeRegisters& registers) {
    DateTime date_time;
    // The masks drop bits outside each field, such as the month's century bit, which is read
    // separately for the year.
    date_time.second = FromBcd(registers[0] & 0x7F);
    date_time.minute = FromBcd(registers[1] & 0x7F);
    date_time.hour = FromBcd(registers[2] & 0x3F);
    date_time.day = FromBcd(registers[3] & 0x3F);
    date_time.month = FromBcd(registers[4] & 0x1F);
    date_time.year = 2000 + ((registers[4] & 0x80) != 0 ? 100 : 0) + FromBcd(registers[5]);
    return date_time;
}

}  // namespace platform::onewire::models
