#pragma once
// What the logger's sensors are exposed to, as a function of the logger's own time.
#include <cstdint>

namespace platform::onewire::models {

struct Conditions {
    double temperature = 20.0;  // °C
    double humidity = 50.0;     // % relative humidity
};

class Environment {
public:
    virtual ~Environment() = default;
    // Must give the same answer for the same time: missions are sampled late, in bulk.
    virtual Conditions At(std::int64_t chip_ms) const = 0;
};

}  // namespace platform::onewire::models
