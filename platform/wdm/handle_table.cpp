/*
 * Hands out registry key handles as increasing numbers, four apart, starting from next_ and
 * guarded by one mutex. Numbers are never reused, even after Close, and Find returns a copy of the
 * entry.
 */
#include "platform/wdm/handle_table.h"

namespace platform::wdm {

HANDLE HandleTable::Open(KeyHandle key) {
    std::lock_guard lock(mutex_);
    HANDLE handle = reinterpret_cast<HANDLE>(next_);
    next_ += 4;
    handles_.emplace(handle, std::move(key));
    return handle;
}

std::optional<KeyHandle> HandleTable::Find(HANDLE handle) const {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(handle);
    if (it == handles_.end()) return std::nullopt;
    return it->second;
}

bool HandleTable::Close(HANDLE handle) {
    std::lock_guard lock(mutex_);
    // Closing an unknown or already closed handle returns false.
    return handles_.erase(handle) != 0;
}

std::size_t HandleTable::Count() const {
    std::lock_guard lock(mutex_);
    return handles_.size();
}

}  // namespace platform::wdm
