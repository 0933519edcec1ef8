/*
 * Copies share one heap block holding the name and an atomic flag, so a Set on any copy reaches
 * TryWait on every copy.
 */
#include "platform/sync/auto_reset_event.h"

#include <atomic>

namespace platform {

struct AutoResetEvent::Shared {
    explicit Shared(std::string event_name) : name(std::move(event_name)) {}
    const std::string name;
    std::atomic<bool> signalled{false};
};

AutoResetEvent::AutoResetEvent(std::string name)
    : shared_(std::make_shared<Shared>(std::move(name))) {}

const std::string& AutoResetEvent::Name() const {
    return shared_->name;
}

void AutoResetEvent::Set() {
    shared_->signalled.store(true);
}

bool AutoResetEvent::TryWait() {
    // Reading and clearing in one atomic step lets only one caller consume a given signal.
    return shared_->signalled.exchange(false);
}

}  // namespace platform
