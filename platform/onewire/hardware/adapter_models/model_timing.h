#pragma once
// How the adapter models keep time.
#include "platform/clock/clock.h"

namespace platform::onewire::adapter_models {

struct ModelTiming {
    // The clock of the program that uses the adapter: the serial models note on it when
    // the program's characters arrive. Null: nothing is noted.
    platform::Clock* clock = nullptr;
    // The models hold their answers back on `clock` for the time they take on real wires
    // (characters at the line rate, USB transfers, 1-Wire slots at the bus speed), for
    // benchmarks with the system clock. Off: answers come at once.
    bool real_time = false;

    platform::Clock* Pacing() const { return real_time ? clock : nullptr; }
};

}  // namespace platform::onewire::adapter_models
