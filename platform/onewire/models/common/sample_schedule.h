#pragma once
// When a mission samples: the first sample after the start delay, then one every
// period. Samples are taken late, all at once, when the logger is next touched; each
// gets the chip time it was due at.
#include <array>
#include <cstdint>

#include "platform/onewire/models/common/calendar.h"
#include "platform/onewire/models/state/state_codec.h"

namespace platform::onewire::models {

// The schedules a chip can have: periods of 1 to `max_units` of one of its `units`, and
// a first sample at most `max_delay_ms` after the end of the calendar.
struct ScheduleLimits {
    std::array<std::int64_t, 2> units;
    std::int64_t max_units = 0;
    std::int64_t max_delay_ms = 0;
};

// How many samples a state may owe its mission (due and not yet taken): what the chip's
// 24-bit sample counter can count. A program that keeps a logger catches it up far more
// often.
inline constexpr std::int64_t kMaxOwedSamples = std::int64_t{1} << 24;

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
    // Throws StateFileError for a schedule the chip cannot have.
    void Load(StateReader& in, const ScheduleLimits& limits) {
        first_ms = in.I64();
        period_ms = in.I64();
        taken = in.I64();
        if (period_ms == 0) {
            if (first_ms != 0 || taken != 0) throw StateFileError("the state holds an invalid mission");
            return;
        }
        bool possible = false;
        for (const std::int64_t unit : limits.units) {
            possible = possible || (period_ms > 0 && period_ms % unit == 0 &&
                                    period_ms / unit <= limits.max_units);
        }
        if (!possible) throw StateFileError("the state holds a sample period the chip cannot have");
        if (first_ms < 0 || first_ms > kCalendarEndMs + limits.max_delay_ms) {
            throw StateFileError("the state holds a mission start outside the chip's calendar");
        }
        // No sample is taken after the calendar's end.
        const std::int64_t most = first_ms < kCalendarEndMs
                                      ? (kCalendarEndMs - first_ms) / period_ms + 1
                                      : 0;
        if (taken < 0 || taken > most) {
            throw StateFileError("the state holds more samples than the mission can have taken");
        }
    }
    // Throws StateFileError when more samples are due by `now` than the mission may owe.
    void CheckOwed(std::int64_t now) const {
        if (period_ms == 0 || now < first_ms) return;
        if ((now - first_ms) / period_ms + 1 - taken > kMaxOwedSamples) {
            throw StateFileError("the state owes its mission more samples than the chip can count");
        }
    }
    // Throws StateFileError unless the chip's 24-bit sample counter `counted` counts the
    // samples taken.
    void CheckCounted(std::uint32_t counted) const {
        if (static_cast<std::uint32_t>(taken & 0xFFFFFF) != counted) {
            throw StateFileError("the state's sample counter does not match its mission");
        }
    }
};

}  // namespace platform::onewire::models
