/*
 * Derives chip time from the host wall clock through an anchor pair of chip and host milliseconds,
 * scaled by speed_. It starts at the host's current time measured from 2000. Set and SetRunning
 * re-anchor. Save stores the current chip time with the host time, so after Load, Now counts the
 * time that passed in between.
 */
#include "platform/onewire/models/common/chip_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/onewire/models/common/calendar.h"

namespace platform::onewire::models {
namespace {

// Milliseconds from the Unix epoch to 2000-01-01 00:00:00 UTC.
constexpr std::int64_t kChipEpochMs = 946'684'800'000;

}  // namespace

ChipClock::ChipClock(const platform::Clock& host, double speed) : host_(host), speed_(speed) {
    anchor_host_ = HostMs();
    anchor_chip_ = anchor_host_ - kChipEpochMs;
}

std::int64_t ChipClock::HostMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(host_.WallNow().time_since_epoch()).count();
}

std::int64_t ChipClock::Now() const {
    if (!running_) return anchor_chip_;
    // Host time scaled by speed: at speed 60, 1000 host ms add 60 000 chip ms. The result is
    // clamped to the chip's calendar.
    const double elapsed = static_cast<double>(HostMs() - anchor_host_) * speed_;
    const double now = static_cast<double>(anchor_chip_) + elapsed;
    return std::llround(std::clamp(now, 0.0, static_cast<double>(kCalendarEndMs - 1)));
}

void ChipClock::Set(std::int64_t chip_ms) {
    anchor_chip_ = chip_ms;
    anchor_host_ = HostMs();
}

// Re-anchors at the current time before switching, so the value does not jump: stopping freezes
// it, and starting counts on from it.
void ChipClock::SetRunning(bool running) {
    if (running == running_) return;
    Set(Now());
    running_ = running;
}

void ChipClock::Save(StateWriter& out) const {
    out.I64(Now());
    out.I64(HostMs());
    out.Bool(running_);
}

void ChipClock::Load(StateReader& in) {
    anchor_chip_ = in.I64();
    anchor_host_ = in.I64();
    running_ = in.Bool();
    // Reject anchors outside the calendar or saved before 2000, throwing StateFileError after the
    // fields have already been read in.
    if (anchor_chip_ < 0 || anchor_chip_ >= kCalendarEndMs) {
        throw StateFileError("the state holds a clock outside the chip's calendar");
    }
    if (anchor_host_ < kChipEpochMs || anchor_host_ >= kChipEpochMs + kCalendarEndMs) {
        throw StateFileError("the state was saved at an impossible time");
    }
}

}  // namespace platform::onewire::models
