#pragma once
// When a mission samples: the first sample after the start delay, then one every
// period. Samples are taken late, all at once, when the logger is next touched; each
// gets the chip time it was due at.
#include <cstdint>

#include "platform/onewire/models/state/state_codec.h"

namespace platform::onewire::models {

struct SampleSchedule {
    std::int64_t first_ms = 0;
    std::int64_t period_ms = 0;
    std::int64_t taken = 0;

    bool Sampling(std::int64_t now) const { return now >= first_ms; }

    // Calls take(chip_ms) for every sample due by `now`, in order.
    template <typename Take>
    void TakeDue(std::int64_t now, Take&& take) {
        while (period_ms > 0 && first_ms + taken * period_ms <= now) {
            take(first_ms + taken * period_ms);
            ++taken;
        }
    }

    void Save(StateWriter& out) const {
        out.I64(first_ms);
        out.I64(period_ms);
        out.I64(taken);
    }
    void Load(StateReader& in) {
        first_ms = in.I64();
        period_ms = in.I64();
        taken = in.I64();
        if (period_ms < 0 || taken < 0) throw StateFileError("the state holds an invalid mission");
    }
};

}  // namespace platform::onewire::models
