#pragma once
// The open sessions of an adapter library: handles are positive, never reused while
// open, and a handle that was ended or never issued is unknown. Thread-safe (the worker
// thread works in sessions, the window thread may end one at shutdown).
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/onewire/adapter_library.h"

namespace platform::onewire {

// What every call with a 16-bit result answers for a session that is not open.
constexpr std::int16_t kInvalidSession = kSetupInvalidSession;

struct SessionInfo {
    std::int16_t port = 0;
    std::int16_t adapter_type = 0;

    bool operator==(const SessionInfo&) const = default;
};

class SessionTable {
public:
    std::int32_t Open(const SessionInfo& info);
    void End(std::int32_t session);
    std::optional<SessionInfo> Find(std::int32_t session) const;

private:
    mutable std::mutex mutex_;
    std::map<std::int32_t, SessionInfo> open_;
    std::int32_t next_ = 1;
};

}  // namespace platform::onewire
