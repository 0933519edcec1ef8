// The lock of opens and closes: closes side by side, opens and device work alone.
#include "platform/vcomm/port_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace platform::vcomm {
namespace {

using namespace std::chrono_literals;

// Waits (in real time, generously) until `done` holds.
template <typename Done>
bool Within(Done done) {
    // Ten seconds keeps a slow machine from failing the test; a wait that never ends still returns
    // false.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Each close waits inside its shared lock until both are inside, so met reaches 2 only if two
// shared holders were in at once.
TEST(PortGateTest, ClosesRunSideBySide) {
    PortGate gate;
    std::atomic<int> inside = 0;
    std::atomic<int> met = 0;
    const auto close = [&] {
        std::shared_lock closing(gate);
        ++inside;
        if (Within([&] { return inside.load() == 2; })) ++met;
    };
    std::thread first(close), second(close);
    first.join();
    second.join();
    EXPECT_EQ(met.load(), 2);
}

TEST(PortGateTest, DeviceWorkWaitsForClosesAndClosesWaitForIt) {
    PortGate gate;
    std::atomic<bool> working = false;
    // While this shared hold lasts, the worker's exclusive lock must wait, so working stays false
    // through the 50 ms sleep.
    gate.lock_shared();  // a close under way
    std::thread work([&] {
        std::lock_guard no_opens(gate);
        working = true;
        std::this_thread::sleep_for(50ms);
        working = false;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(working.load()) << "device work ran into a close";
    gate.unlock_shared();
    ASSERT_TRUE(Within([&] { return working.load(); }));
    {
        // Taking the gate shared waits until the worker's exclusive guard ends, so working is
        // already false here.
        std::shared_lock closing(gate);
        EXPECT_FALSE(working.load()) << "a close ran into device work";
    }
    work.join();
}

TEST(PortGateTest, TheHolderMayLockAgainAndClose) {
    PortGate gate;
    gate.lock();  // an open
    {
        // The owner locks again and then takes the gate shared; either step blocking would hang
        // the test.
        std::lock_guard again(gate);
        std::shared_lock closing(gate);  // the open failed and closes what it started
    }
    std::atomic<bool> closed = false;
    std::thread other([&] {
        std::shared_lock closing(gate);
        closed = true;
    });
    // The inner guards are gone, but the first lock still holds the gate, so the other thread's
    // shared lock must wait until unlock.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(closed.load()) << "another thread's close ran into the open";
    gate.unlock();
    EXPECT_TRUE(Within([&] { return closed.load(); }));
    other.join();
}

}  // namespace
}  // namespace platform::vcomm
