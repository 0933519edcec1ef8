#pragma once
// Chip time and the BCD calendar registers. Chip time counts milliseconds since
// 2000-01-01 00:00:00 on the logger's own clock; the registers hold it as BCD fields.
// Apart from ZMT2's BCD rules on purpose: the models are an independent model of the chips.
#include <array>
#include <chrono>
#include <cstdint>

namespace platform::onewire::models {

constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr std::int64_t kMsPerDay = 24 * 60 * kMsPerMinute;
// The end of the chips' calendar (2200-01-01 00:00:00): their clocks keep two-digit years
// and a century bit.
constexpr std::int64_t kCalendarEndMs =
    (std::chrono::sys_days{std::chrono::year{2200} / 1 / 1} -
     std::chrono::sys_days{std::chrono::year{2000} / 1 / 1})
        .count() *
    kMsPerDay;

struct DateTime {
    int year = 2000;  // 2000 to 2199 (the month register's century bit adds 100)
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

DateTime ToDateTime(std::int64_t chip_ms);
// Fields out of their range are brought into it, as far as a clock chip can hold them.
std::int64_t FromDateTime(const DateTime& date_time);

// Whole days since 2000-01-01 (a Saturday), for day-of-week counters.
std::int64_t DayNumber(std::int64_t chip_ms);

std::uint8_t ToBcd(int value);
int FromBcd(std::uint8_t bcd);

// The clock registers as both logger families keep them (family 0x21 has its weekday
// register between hours and day): seconds, minutes, hours (24-hour), day, month (bit
// 0x80 set from 2100 on) and year, all BCD.
using DateTimeRegisters = std::array<std::uint8_t, 6>;
DateTimeRegisters ToRegisters(const DateTime& date_time);
DateTime FromRegisters(const DateTimeRegisters& registers);

}  // namespace platform::onewire::models
