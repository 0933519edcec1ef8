#pragma once
// The thread that runs the USB bus when the machine runs in real time: it services the
// bus whenever a connected device reports a change and whenever time brings a device's
// next event (a character finishing on a serial line), and sleeps on the clock otherwise,
// so that an idle machine costs nothing.
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/clock/clock.h"

namespace platform::wdm {

class UsbBus;

class BusPump {
public:
    BusPump(Clock& clock, UsbBus& bus);
    // Stop() if that was not done.
    ~BusPump();
    BusPump(const BusPump&) = delete;
    BusPump& operator=(const BusPump&) = delete;

    // From any thread, also from a device's change listener: services the bus soon.
    void Wake();
    // Ends the thread (after the round it is in).
    void Stop();

private:
    void Run(std::stop_token stop);

    Clock& clock_;
    UsbBus& bus_;
    std::mutex mutex_;
    bool woken_ = false;
    std::stop_source sleep_;  // ends the current sleep early
    std::jthread thread_;
};

}  // namespace platform::wdm
