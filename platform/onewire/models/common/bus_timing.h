#pragma once
// Time the traffic with one logger would take on a standard-speed 1-Wire line: a reset
// with its presence window, and eight time slots per byte.
#include <cstdint>

namespace platform::onewire::models {

struct BusTiming {
    static constexpr std::int64_t kResetUs = 960;  // 480 µs reset low, 480 µs presence window
    static constexpr std::int64_t kSlotUs = 65;    // 60 µs slot and its recovery time

    std::int64_t resets = 0;
    std::int64_t bytes = 0;

    std::int64_t Microseconds() const { return resets * kResetUs + bytes * 8 * kSlotUs; }
};

}  // namespace platform::onewire::models
