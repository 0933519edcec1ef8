#pragma once
// Time the traffic with one logger took on the 1-Wire line: its resets with their
// presence windows, and eight time slots per byte, each at the speed it ran at.
#include <cstdint>

#include "platform/onewire/bus_speed.h"

namespace platform::onewire::models {

struct BusTiming {
    std::int64_t resets = 0;  // at standard speed
    std::int64_t bytes = 0;
    std::int64_t overdrive_resets = 0;
    std::int64_t overdrive_bytes = 0;

    std::int64_t Microseconds() const {
        return resets * ResetMicroseconds(BusSpeed::Standard) +
               bytes * 8 * SlotMicroseconds(BusSpeed::Standard) +
               overdrive_resets * ResetMicroseconds(BusSpeed::Overdrive) +
               overdrive_bytes * 8 * SlotMicroseconds(BusSpeed::Overdrive);
    }
};

}  // namespace platform::onewire::models
