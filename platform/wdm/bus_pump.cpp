#include "platform/wdm/bus_pump.h"

#include <algorithm>
#include <optional>

#include "platform/wdm/usb_bus.h"

namespace platform::wdm {
namespace {

// How long the pump sleeps when no device expects anything by time alone; a change ends
// the sleep at once.
constexpr std::int64_t kIdleSleepMs = 3'600'000;

}  // namespace

BusPump::BusPump(Clock& clock, UsbBus& bus) : clock_(clock), bus_(bus) {
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

BusPump::~BusPump() {
    Stop();
}

void BusPump::Wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    sleep_.request_stop();
}

void BusPump::Stop() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    Wake();
    thread_.join();
}

void BusPump::Run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::stop_token sleep;
        {
            std::lock_guard lock(mutex_);
            woken_ = false;
            sleep_ = std::stop_source();
            sleep = sleep_.get_token();
        }
        // Transfers that moved may let others move (room freed, a status change): go on
        // until a round moves nothing.
        while (bus_.Service() && !stop.stop_requested()) {
        }
        std::int64_t wait = kIdleSleepMs;
        if (const std::optional<std::int64_t> next = bus_.NextEventTick()) {
            wait = std::max<std::int64_t>(*next - clock_.TickMs(), 1);
        }
        {
            std::lock_guard lock(mutex_);
            if (woken_ || stop.stop_requested()) continue;
        }
        clock_.SleepFor(wait, sleep);
    }
}

}  // namespace platform::wdm
