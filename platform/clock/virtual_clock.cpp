/*
 * Keeps virtual time as a millisecond count behind one mutex, and wall time is the fixed start
 * plus that count. Auto sleeps jump the count forward, while Manual sleeps block on a condition
 * variable until Advance reaches their wake time. Every change notifies all waiters, which is also
 * how WaitForSleepers learns of new sleepers.
 */
#include "virtual_clock.h"

namespace platform {

VirtualClock::VirtualClock(Mode mode, WallTime start) : mode_(mode), start_(start) {}

Clock::WallTime VirtualClock::DefaultStart() {
    using namespace std::chrono;
    return sys_days{year{2026} / March / 14} + hours{12};
}

std::int64_t VirtualClock::TickMs() const {
    std::lock_guard lock(mutex_);
    return now_ms_;
}

Clock::WallTime VirtualClock::WallNow() const {
    std::lock_guard lock(mutex_);
    return start_ + std::chrono::milliseconds(now_ms_);
}

bool VirtualClock::SleepFor(std::int64_t ms, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (stop.stop_requested()) return false;
    if (ms <= 0) return true;
    const std::int64_t wake = now_ms_ + ms;
    if (mode_ == Mode::Auto) {
        if (now_ms_ < wake) now_ms_ = wake;
        changed_.notify_all();
        return !stop.stop_requested();
    }
    // Counting the sleeper and notifying before the wait lets WaitForSleepers return once this
    // thread is committed to its wake time.
    ++sleepers_;
    changed_.notify_all();
    const bool woke = changed_.wait(lock, stop, [&] { return now_ms_ >= wake; });
    --sleepers_;
    changed_.notify_all();
    return woke;
}

void VirtualClock::Advance(std::int64_t ms) {
    std::lock_guard lock(mutex_);
    now_ms_ += ms;
    changed_.notify_all();
}

void VirtualClock::WaitForSleepers(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return sleepers_ >= count; });
}

int VirtualClock::Sleepers() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

}  // namespace platform
