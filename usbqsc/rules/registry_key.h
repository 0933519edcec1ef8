#pragma once
// A registry key as the utility uses one: opened for one piece of work and let go again,
// never created by opening, every value read or written at once. Numbers are REG_DWORD,
// names REG_SZ.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/registry/registry_store.h"

namespace usbqsc {

class RegistryKey {
public:
    // The key at `path` when it exists (and the store can be read).
    static std::optional<RegistryKey> Open(platform::registry::RegistryStore& store,
                                           std::string path);

    const std::string& Path() const { return path_; }

    // False when the value is missing, of the other type or unreadable.
    bool QueryDword(const std::string& name, std::uint32_t* value) const;
    bool SetDword(const std::string& name, std::uint32_t value);
    // A REG_SZ value that fits a buffer of `buffer_size` bytes with its terminator.
    bool QueryString(const std::string& name, std::string* value,
                     std::size_t buffer_size) const;
    bool SetString(const std::string& name, const std::string& value);
    bool DeleteValue(const std::string& name);

    // The read with default: a value that cannot be read is replaced by `fallback`, which is
    // written back at once; `*write_failed` is set when that write fails (and left alone
    // otherwise).
    std::uint32_t ReadWithDefault(const std::string& name, std::uint32_t fallback,
                                  bool* write_failed);

private:
    RegistryKey(platform::registry::RegistryStore& store, std::string path)
        : store_(&store), path_(std::move(path)) {}

    platform::registry::RegistryStore* store_;
    std::string path_;
};

}  // namespace usbqsc
