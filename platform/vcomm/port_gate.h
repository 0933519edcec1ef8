#pragma once
// The lock of the serial port manager's opens and closes. Opens, and the work of whoever
// adds, removes, stops or starts port devices, run one at a time (lock(): exclusive, and
// the thread that holds it may take it again). Closes take it shared (lock_shared()), so
// that ports close side by side (each close waits out its port driver's stop pauses), but
// never while an exclusive holder works; the exclusive holder may close ports itself.
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform::vcomm {

class PortGate {
public:
    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread::id owner_;  // the exclusive holder, or none
    int depth_ = 0;          // its nested locks
    int shared_ = 0;         // closes under way
};

}  // namespace platform::vcomm
