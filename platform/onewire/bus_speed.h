#pragma once
// The two speeds of a 1-Wire line and the time its operations take at each, as the
// adapters time them. Devices start at standard speed; those that support overdrive go
// over to it on the overdrive ROM commands and come back on a reset at standard speed.
#include <cstdint>

namespace platform::onewire {

enum class BusSpeed { Standard, Overdrive };

// Reset pulse with its presence window: 480 + 480 µs at standard speed, 70 + 40 µs at
// overdrive.
constexpr std::int64_t ResetMicroseconds(BusSpeed speed) {
    return speed == BusSpeed::Standard ? 960 : 110;
}

// One time slot with its recovery time: eight per byte, three per search position.
constexpr std::int64_t SlotMicroseconds(BusSpeed speed) {
    return speed == BusSpeed::Standard ? 65 : 10;
}

}  // namespace platform::onewire
