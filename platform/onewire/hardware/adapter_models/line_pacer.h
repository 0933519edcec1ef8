#pragma once
// Holds an adapter model's answers back until the time they take on real wires. A model
// adds up what a stretch of its work takes (characters at the line rate, transfers, 1-Wire
// slots at the bus speed) from the stretch's start and waits for its end; stretches that
// follow one another without a pause run on from where the last one ended, so rounding
// to the clock's milliseconds does not add up. Without a clock the answers go at once.
#include <algorithm>

#include "platform/clock/clock.h"

namespace platform::onewire::adapter_models {

class LinePacer {
public:
    explicit LinePacer(platform::Clock* clock = nullptr) : clock_(clock) {}

    bool On() const { return clock_ != nullptr; }

    // Microseconds on the clock's scale: now, or the end of the last stretch while the
    // line is still busy with it.
    double Start() const {
        if (clock_ == nullptr) return 0;
        return std::max(static_cast<double>(clock_->TickMs()) * 1000.0, busy_until_us_);
    }

    // The line is busy until `end_us` (on Start's scale).
    void Reserve(double end_us) { busy_until_us_ = std::max(busy_until_us_, end_us); }

    // Waits until `end_us` has come; the line is busy until then.
    void WaitUntil(double end_us) {
        if (clock_ == nullptr) return;
        Reserve(end_us);
        const auto end_ms = static_cast<std::int64_t>(end_us / 1000.0);
        clock_->SleepFor(end_ms - clock_->TickMs());
    }

private:
    platform::Clock* const clock_;
    double busy_until_us_ = 0;
};

}  // namespace platform::onewire::adapter_models
