#pragma once
// A room that warms in the afternoon and cools at night, with humidity moving the other
// way, some measurement noise and, on some days, an excursion of an hour or two far
// outside the usual range (a door left open, a failed cooler). Everything is derived
// from the seed and the time, so one seed always gives the same weather.
#include <cstdint>

#include "platform/onewire/models/environment/environment.h"

namespace platform::onewire::models {

struct DailyCycleOptions {
    std::uint64_t seed = 1;
    double mean_temperature = 20.0;
    double daily_swing = 4.0;  // half the difference between afternoon and night
    double temperature_noise = 0.25;
    double mean_humidity = 55.0;
    double humidity_swing = 12.0;
    double humidity_noise = 1.5;
    // Chance that a day has an excursion, and how far it goes (up or down).
    double excursion_chance = 0.3;
    double excursion_size = 22.0;
};

class DailyCycle final : public Environment {
public:
    explicit DailyCycle(DailyCycleOptions options) : options_(options) {}

    Conditions At(std::int64_t chip_ms) const override;

private:
    // The excursion's offset at `chip_ms` from the excursion of `day`, if it has one.
    double Excursion(std::int64_t day, std::int64_t chip_ms) const;
    double Noise(std::int64_t second, std::uint64_t channel) const;
    double Uniform(std::uint64_t a, std::uint64_t b, std::uint64_t c) const;

    const DailyCycleOptions options_;
};

}  // namespace platform::onewire::models
