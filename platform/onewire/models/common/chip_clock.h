#pragma once
// The logger's real-time clock. Its time is derived from the host clock whenever it is
// asked for, so that hours or days of virtual time cost nothing; `speed` makes it run
// that many times faster than the host clock. A stopped oscillator holds the time.
#include <cstdint>

#include "platform/clock/clock.h"
#include "platform/onewire/models/state/state_codec.h"

namespace platform::onewire::models {

class ChipClock {
public:
    // Starts running at the host's wall time.
    ChipClock(const platform::Clock& host, double speed);

    // Within the chips' calendar: a clock that would run past its end stays at its last
    // millisecond.
    std::int64_t Now() const;
    bool Running() const { return running_; }
    void Set(std::int64_t chip_ms);
    void SetRunning(bool running);

    // The saved clock goes on running (when it ran) through the time the state spent on
    // disk: a logger's clock does not stop while no program looks at it.
    void Save(StateWriter& out) const;
    // Throws StateFileError for a time outside the chips' calendar, or saved at a host
    // time outside it.
    void Load(StateReader& in);
    // The time the clock showed when it was saved or last set.
    std::int64_t Anchor() const { return anchor_chip_; }

private:
    std::int64_t HostMs() const;

    const platform::Clock& host_;
    const double speed_;
    std::int64_t anchor_chip_ = 0;
    std::int64_t anchor_host_ = 0;
    bool running_ = true;
};

}  // namespace platform::onewire::models
