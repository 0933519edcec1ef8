#pragma once
#include <condition_variable>
#include <mutex>

#include "clock.h"

namespace platform {

// A clock whose time moves only when told to.
//
// Auto mode (default): a sleep moves virtual time forward by its length and returns at
// once, so a thread that sleeps in a loop runs through virtual seconds at full speed.
//
// Manual mode: sleepers block until the test calls Advance(); WaitForSleepers() lets a
// test step a thread from one sleep to the next deterministically.
class VirtualClock final : public Clock {
public:
    enum class Mode { Auto, Manual };

    explicit VirtualClock(Mode mode = Mode::Auto, WallTime start = DefaultStart());

    std::int64_t TickMs() const override;
    WallTime WallNow() const override;
    bool SleepFor(std::int64_t ms, std::stop_token stop = {}) override;

    // Moves time forward and wakes every sleeper whose time has come.
    void Advance(std::int64_t ms);
    // Blocks until at least `count` threads sleep (Manual mode).
    void WaitForSleepers(int count);
    int Sleepers() const;

    // 2026-03-14 12:00:00 UTC: a fixed, ordinary moment for reproducible tests.
    static WallTime DefaultStart();

private:
    const Mode mode_;
    const WallTime start_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::int64_t now_ms_ = 0;
    int sleepers_ = 0;
};

}  // namespace platform
