#pragma once
// Open registry key handles: each names a key of the store and the access it was opened
// with.
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/wdm/nt_types.h"

namespace platform::wdm {

struct KeyHandle {
    std::string path;  // store path ("HKLM\...")
    ACCESS_MASK access = 0;
};

class HandleTable {
public:
    HANDLE Open(KeyHandle key);
    std::optional<KeyHandle> Find(HANDLE handle) const;
    bool Close(HANDLE handle);
    std::size_t Count() const;

private:
    mutable std::mutex mutex_;
    std::map<HANDLE, KeyHandle> handles_;
    std::uintptr_t next_ = 0x80000004;
};

}  // namespace platform::wdm
