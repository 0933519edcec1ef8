/*
 * Reads the machine's steady clock for ticks and its system clock for wall time. Sleeps block on a
 * private condition variable, and a function-local static serves as the one shared instance.
 */
#include "system_clock.h"

#include <condition_variable>
#include <mutex>

namespace platform {

std::int64_t SystemClock::TickMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Clock::WallTime SystemClock::WallNow() const { return std::chrono::system_clock::now(); }

bool SystemClock::SleepFor(std::int64_t ms, std::stop_token stop) {
    if (ms <= 0) return !stop.stop_requested();
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // The predicate never holds, so only the time-out or a stop request ends the wait, and
    // spurious wakeups do not. The result therefore comes from the token alone.
    const bool stopped = cv.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
    return !stopped && !stop.stop_requested();
}

SystemClock& SystemClock::Instance() {
    static SystemClock clock;
    return clock;
}

}  // namespace platform
