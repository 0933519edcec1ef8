#pragma once
#include "clock.h"

namespace platform {

// The real clocks of the machine: steady_clock for ticks, system_clock for wall time.
class SystemClock final : public Clock {
public:
    std::int64_t TickMs() const override;
    WallTime WallNow() const override;
    bool SleepFor(std::int64_t ms, std::stop_token stop = {}) override;

    // The process-wide instance used by the programs.
    static SystemClock& Instance();
};

}  // namespace platform
