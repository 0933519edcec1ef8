// The pieces both logger families share: CRC-16, the calendar, the surroundings.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/onewire/models/common/calendar.h"
#include "platform/onewire/models/common/crc16.h"
#include "platform/onewire/models/environment/daily_cycle.h"

namespace platform::onewire::models {
namespace {

// Over the nine ASCII digits, from a start of 0, the models' Crc16 (which takes the running value
// first) must give the standard check value 0xBB3D.
TEST(Crc16, MatchesTheStandardCheckValueAndLeavesTheResidueAfterItsComplement) {
    constexpr std::string_view kCheck = "123456789";
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(kCheck.data()), kCheck.size());
    const std::uint16_t crc = Crc16(0, bytes);
    EXPECT_EQ(crc, 0xBB3D);
    // A sender appends the CRC's complement, low byte first; running the CRC on over those two
    // bytes must end on kCrc16Residue, which is what a receiver tests for.
    const std::uint16_t sent = static_cast<std::uint16_t>(~crc);
    EXPECT_EQ(Crc16(Crc16(crc, static_cast<std::uint8_t>(sent & 0xFF)),
                    static_cast<std::uint8_t>(sent >> 8)),
              kCrc16Residue);
}

// Registers go to chip time, then to a DateTime, and back to registers. The cases cover the first
// day of 2000, the leap day of 2028 and both sides of the turn to 2100.
TEST(Calendar, RegistersRoundTripThroughChipTime) {
    const DateTime cases[] = {
        {2000, 1, 1, 0, 0, 0},      {2026, 3, 14, 12, 0, 0}, {2028, 2, 29, 23, 59, 59},
        {2099, 12, 31, 23, 59, 59}, {2100, 3, 1, 6, 30, 15},
    };
    for (const DateTime& date_time : cases) {
        SCOPED_TRACE(date_time.year);
        const DateTimeRegisters registers = ToRegisters(date_time);
        const DateTime back = ToDateTime(FromDateTime(FromRegisters(registers)));
        EXPECT_EQ(ToRegisters(back), registers);
    }
    // Register 4 holds the BCD month 03, with 0x80 added for the year 2100.
    EXPECT_EQ(ToRegisters({2100, 3, 1, 6, 30, 15})[4], 0x83);  // the century bit
    // The impossible 30 February 2026 comes back as day 28, the month's last day, rather than
    // being rolled into March.
    EXPECT_EQ(ToDateTime(FromDateTime({2026, 2, 30, 0, 0, 0})).day, 28);
}

TEST(DailyCycle, SameSeedSameWeatherWithWarmAfternoonsAndSomeExcursions) {
    DailyCycleOptions options;
    options.seed = 7;
    const DailyCycle weather(options);
    const DailyCycle again(options);
    options.seed = 8;
    const DailyCycle other(options);

    constexpr std::int64_t kHour = 3'600'000;
    int differing = 0;
    int excursions = 0;
    double afternoons = 0.0;
    double nights = 0.0;
    // Sixty days sampled every 10 minutes give 8640 points, and more than 8000 of them must differ
    // between seeds 7 and 8.
    for (std::int64_t day = 0; day < 60; ++day) {
        afternoons += weather.At(day * kMsPerDay + 15 * kHour).temperature;
        nights += weather.At(day * kMsPerDay + 3 * kHour).temperature;
        for (std::int64_t minute = 0; minute < 24 * 60; minute += 10) {
            const std::int64_t at = day * kMsPerDay + minute * kMsPerMinute;
            const Conditions conditions = weather.At(at);
            EXPECT_EQ(conditions.temperature, again.At(at).temperature);
            EXPECT_GE(conditions.humidity, 0.0);
            EXPECT_LE(conditions.humidity, 100.0);
            if (conditions.temperature != other.At(at).temperature) ++differing;
            if (std::abs(conditions.temperature - 20.0) > 12.0) ++excursions;
        }
    }
    EXPECT_GT(afternoons / 60, nights / 60 + 5.0);
    EXPECT_GT(differing, 8000);
    EXPECT_GT(excursions, 10);
}

}  // namespace
}  // namespace platform::onewire::models
