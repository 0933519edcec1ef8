#pragma once
// The loggers' calendar registers: two decimal digits per byte (tens in the high
// nibble), and the day of week of a date of 2000 to 2099 as the loggers count it.
// Apart from the emulated chips' own on purpose: the emulator models the chips independently.
#include <cstdint>

namespace zmt2 {

// tens × 10 + units.
int FromBcd(std::uint8_t bcd);
// (n div 10) × 16 + n mod 10; n is 0..99.
std::uint8_t ToBcd(int n);

// 1 = Sunday .. 7 = Saturday, for day 1..31, month 1..12 and the two-digit year of a
// date in 2000..2099 (a year divisible by 4 counts as a leap year).
int LoggerDayOfWeek(int day, int month, int year);

}  // namespace zmt2
