/*
 * Computes room conditions as a pure function of seed and chip time: a cosine daily cycle,
 * per-second noise drawn from a hash for each channel, and excursions chosen per day from the same
 * hash.
 */
#include "platform/onewire/models/environment/daily_cycle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/onewire/models/common/calendar.h"

namespace platform::onewire::models {
namespace {

constexpr double kWarmestHour = 15.0;
constexpr std::int64_t kRampMs = 15 * kMsPerMinute;

std::uint64_t Mix(std::uint64_t value) {  // splitmix64 finaliser
    value += 0x9E3779B97F4A7C15ULL;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
    return value ^ (value >> 31);
}

}  // namespace

double DailyCycle::Uniform(std::uint64_t a, std::uint64_t b, std::uint64_t c) const {
    const std::uint64_t hash = Mix(Mix(Mix(options_.seed) ^ a) ^ b) ^ c;
    // The top 53 bits of the hash divided by 2^53 give a double in [0, 1), exact for every value.
    return static_cast<double>(Mix(hash) >> 11) / static_cast<double>(1ULL << 53);
}

double DailyCycle::Noise(std::int64_t second, std::uint64_t channel) const {
    const auto s = static_cast<std::uint64_t>(second);
    // The sum of three uniform values: bell-shaped, standard deviation 1.
    const double sum = Uniform(s, channel, 1) + Uniform(s, channel, 2) + Uniform(s, channel, 3);
    // Three uniforms have mean 1.5 and standard deviation 0.5, so centring and doubling give mean
    // 0 and deviation 1.
    return (sum - 1.5) * 2.0;
}

double DailyCycle::Excursion(std::int64_t day, std::int64_t chip_ms) const {
    const auto d = static_cast<std::uint64_t>(day);
    // Channels 100 to 103 keep the draws for chance, start, length and sign independent of each
    // other.
    if (Uniform(d, 100, 0) >= options_.excursion_chance) return 0.0;
    const std::int64_t start =
        day * kMsPerDay + static_cast<std::int64_t>(Uniform(d, 101, 0) * 22.0 * 60) * kMsPerMinute;
    const std::int64_t length =
        (30 + static_cast<std::int64_t>(Uniform(d, 102, 0) * 150.0)) * kMsPerMinute;
    const double sign = Uniform(d, 103, 0) < 0.5 ? -1.0 : 1.0;
    const std::int64_t into = chip_ms - start;
    if (into < 0 || into > length) return 0.0;
    // Rises over a quarter of an hour, stays, falls over a quarter of an hour.
    const double ramp = std::min(
        {1.0, static_cast<double>(into) / kRampMs, static_cast<double>(length - into) / kRampMs});
    return sign * options_.excursion_size * ramp;
}

Conditions DailyCycle::At(std::int64_t chip_ms) const {
    const std::int64_t day = DayNumber(chip_ms);
    const double hour = static_cast<double>(chip_ms - day * kMsPerDay) / (60.0 * kMsPerMinute);
    // The cycle is 1 at 15:00 and -1 at 03:00.
    const double cycle = std::cos(2.0 * std::numbers::pi * (hour - kWarmestHour) / 24.0);
    // The previous day's excursion is added because it can run past midnight into this day.
    const double excursion = Excursion(day, chip_ms) + Excursion(day - 1, chip_ms);
    // The noise changes only once per second, so samples within one second agree.
    const std::int64_t second = chip_ms / kMsPerSecond;

    Conditions conditions;
    conditions.temperature = options_.mean_temperature + options_.daily_swing * cycle + excursion +
                             options_.temperature_noise * Noise(second, 1);
    // Warm air holds more water: the relative humidity falls as the room warms.
    conditions.humidity =
        std::clamp(options_.mean_humidity - options_.humidity_swing * cycle - 0.8 * excursion +
                       options_.humidity_noise * Noise(second, 2),
                   0.0, 100.0);
    return conditions;
}

}  // namespace platform::onewire::models
