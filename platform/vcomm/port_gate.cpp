/*
 * Builds the gate from one mutex and one condition variable: an exclusive lock waits until nobody
 * holds the gate, and the owning thread may take it again; a shared lock waits only while another
 * thread holds it exclusively.
 */
#include "platform/vcomm/port_gate.h"

namespace platform::vcomm {

void PortGate::lock() {
    std::unique_lock lock(mutex_);
    const std::thread::id self = std::this_thread::get_id();
    if (depth_ != 0 && owner_ == self) {
        ++depth_;
        return;
    }
    changed_.wait(lock, [&] { return depth_ == 0 && shared_ == 0; });
    owner_ = self;
    depth_ = 1;
}

void PortGate::unlock() {
    std::lock_guard lock(mutex_);
    if (--depth_ == 0) {
        owner_ = {};
        changed_.notify_all();
    }
}

void PortGate::lock_shared() {
    std::unique_lock lock(mutex_);
    const std::thread::id self = std::this_thread::get_id();
    // The owner passes its own exclusive hold, so an open that fails can close what it started
    // without waiting on itself.
    changed_.wait(lock, [&] { return depth_ == 0 || owner_ == self; });
    ++shared_;
}

void PortGate::unlock_shared() {
    std::lock_guard lock(mutex_);
    if (--shared_ == 0) changed_.notify_all();
}

}  // namespace platform::vcomm
