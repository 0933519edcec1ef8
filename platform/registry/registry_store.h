#pragma once
// The machine's registry as the driver host and the configuration utility share it:
// keys with absolute paths ("HKLM\System\CurrentControlSet\..."; names compare without
// regard to case), each holding REG_DWORD and REG_SZ values. Kept in an SQLite file so
// that separate processes share it safely. No call throws; failures come back as status.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::registry {

enum class Status {
    Ok,
    NotFound,     // key or value missing
    TypeMismatch, // value exists with the other type
    StoreError,   // the store could not be read or written (corrupt, locked, I/O error)
};

using Value = std::variant<std::uint32_t, std::string>;  // REG_DWORD or REG_SZ

class RegistryStore {
public:
    virtual ~RegistryStore() = default;

    // Opens (creating when missing) the store at `path`. A store that cannot be opened
    // or is not a registry store yields nullptr and a message in `error`.
    static std::unique_ptr<RegistryStore> Open(const std::string& path, std::string* error);
    // A private store in memory, for tests.
    static std::unique_ptr<RegistryStore> OpenInMemory();

    virtual Status CreateKey(const std::string& key) = 0;  // with every missing parent
    virtual bool KeyExists(const std::string& key) = 0;
    virtual Status DeleteKey(const std::string& key) = 0;  // with its sub-keys and values
    virtual std::vector<std::string> SubKeys(const std::string& key) = 0;  // names, sorted
    virtual std::vector<std::string> ValueNames(const std::string& key) = 0;

    virtual Status GetValue(const std::string& key, const std::string& name, Value* out) = 0;
    virtual Status GetDword(const std::string& key, const std::string& name,
                            std::uint32_t* out) = 0;
    virtual Status GetString(const std::string& key, const std::string& name,
                             std::string* out) = 0;
    // Creates the key when missing.
    virtual Status SetValue(const std::string& key, const std::string& name,
                            const Value& value) = 0;
    virtual Status DeleteValue(const std::string& key, const std::string& name) = 0;

    // The last StoreError in words, for the caller's message.
    virtual std::string LastError() const = 0;
};

}  // namespace platform::registry
