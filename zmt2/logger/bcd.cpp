#include "zmt2/logger/bcd.h"

#include <array>

namespace zmt2 {

int FromBcd(std::uint8_t bcd) {
    return (bcd >> 4) * 10 + (bcd & 0x0F);
}

std::uint8_t ToBcd(int n) {
    return static_cast<std::uint8_t>((n / 10) * 16 + n % 10);
}

int LoggerDayOfWeek(int day, int month, int year) {
    // The weekday offset of the first of each month in a common year.
    static constexpr std::array<int, 12> kMonthKey{4, 0, 0, 3, 5, 1, 3, 6, 2, 4, 7, 2};
    const int key = month >= 1 && month <= 12 ? kMonthKey[static_cast<std::size_t>(month - 1)] : 0;
    int sum = key + day + year + (year + 3) / 4 + 1;
    if (year % 4 == 0 && month > 2) ++sum;
    return sum % 7 + 1;
}

}  // namespace zmt2
