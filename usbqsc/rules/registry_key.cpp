/*
 * Wraps one store path with typed reads and writes, and each call turns the store's Status into
 * true only for Ok. Open only checks that the key exists. The key keeps a pointer to the store, so
 * the store must outlive every key opened on it.
 */
#include "usbqsc/rules/registry_key.h"

namespace usbqsc {

using platform::registry::Status;
using platform::registry::Value;

std::optional<RegistryKey> RegistryKey::Open(platform::registry::RegistryStore& store,
                                             std::string path) {
    if (!store.KeyExists(path)) return std::nullopt;
    return RegistryKey(store, std::move(path));
}

bool RegistryKey::QueryDword(const std::string& name, std::uint32_t* value) const {
    return store_->GetDword(path_, name, value) == Status::Ok;
}

bool RegistryKey::SetDword(const std::string& name, std::uint32_t value) {
    return store_->SetValue(path_, name, Value(value)) == Status::Ok;
}

bool RegistryKey::QueryString(const std::string& name, std::string* value,
                              std::size_t buffer_size) const {
    std::string text;
    // The terminator counts toward the buffer, so with 100 bytes a 99-character string fits and a
    // 100-character one fails; on failure `*value` is left unchanged.
    if (store_->GetString(path_, name, &text) != Status::Ok || text.size() + 1 > buffer_size) {
        return false;
    }
    *value = std::move(text);
    return true;
}

bool RegistryKey::SetString(const std::string& name, const std::string& value) {
    return store_->SetValue(path_, name, Value(value)) == Status::Ok;
}

bool RegistryKey::DeleteValue(const std::string& name) {
    return store_->DeleteValue(path_, name) == Status::Ok;
}

std::uint32_t RegistryKey::ReadWithDefault(const std::string& name, std::uint32_t fallback,
                                           bool* write_failed) {
    std::uint32_t value = 0;
    // A readable DWORD is returned as it is, and nothing is written.
    if (QueryDword(name, &value)) return value;
    // The fallback is returned even when writing it back fails.
    if (!SetDword(name, fallback)) *write_failed = true;
    return fallback;
}

}  // namespace usbqsc
