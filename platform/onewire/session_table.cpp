/*
 * Issues positive int32 session handles under one mutex. Each open handle's port and adapter type
 * stay in a sorted map until End erases that handle. Find returns a copy of the entry, or nothing
 * for a handle that is not in the map.
 */
#include "platform/onewire/session_table.h"

#include <limits>

namespace platform::onewire {

std::int32_t SessionTable::Open(const SessionInfo& info) {
    std::lock_guard lock(mutex_);
    std::int32_t session = 0;
    do {
        session = next_;
        // After the largest int32 the counter wraps to 1, not to 0 or a negative value. The loop
        // skips any handle still in the map, so a reissued handle never collides with an open one.
        next_ = next_ == std::numeric_limits<std::int32_t>::max() ? 1 : next_ + 1;
    } while (open_.contains(session));
    open_.emplace(session, info);
    return session;
}

void SessionTable::End(std::int32_t session) {
    std::lock_guard lock(mutex_);
    open_.erase(session);
}

std::optional<SessionInfo> SessionTable::Find(std::int32_t session) const {
    std::lock_guard lock(mutex_);
    const auto it = open_.find(session);
    if (it == open_.end()) return std::nullopt;
    return it->second;
}

}  // namespace platform::onewire
