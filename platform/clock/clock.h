#pragma once
// Time source of every program in the suite: a millisecond tick, the wall clock and
// sleeps. Production code uses SystemClock; tests use VirtualClock so that cycles of
// one second, 10 ms register pauses and emulated device clocks run in microseconds.
#include <chrono>
#include <cstdint>
#include <stop_token>

namespace platform {

class Clock {
public:
    using WallTime = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;

    // Monotonic milliseconds since an arbitrary origin (the tick count).
    virtual std::int64_t TickMs() const = 0;

    // The wall clock (UTC); local time is derived from it by the caller.
    virtual WallTime WallNow() const = 0;

    // Sleeps `ms` milliseconds. Returns early, with false, when `stop` is requested;
    // true when the full time has passed. A non-positive `ms` returns at once.
    virtual bool SleepFor(std::int64_t ms, std::stop_token stop = {}) = 0;
};

}  // namespace platform
