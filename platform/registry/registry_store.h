#pragma once
// The machine's registry as the driver host and the configuration utility share it:
// keys with absolute paths ("HKLM\System\CurrentControlSet\..."; names compare without
// regard to case), each holding REG_DWORD and REG_SZ values. Kept in an SQLite file so
// that separate processes share it safely. No call throws; failures come back as status.
//
// Names are kept as first spelled and compare with ASCII letters folded. A key path is its
// names joined by backslashes; empty names (doubled, leading or trailing backslashes) are
// ignored, and a path without any name is no key (SubKeys takes it for the root). Every
// write is one transaction, so a write of another store object or process is never lost;
// a write that finds the file busy waits up to the busy time-out for it and answers
// StoreError after that.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform::registry {

enum class Status {
    Ok,
    NotFound,      // key or value missing
    TypeMismatch,  // value exists with the other type
    StoreError,    // the store could not be read or written (corrupt, locked, I/O error)
};

using Value = std::variant<std::uint32_t, std::string>;  // REG_DWORD or REG_SZ

class RegistryStore {
public:
    virtual ~RegistryStore() = default;

    static constexpr int kDefaultBusyTimeoutMs = 5000;

    // Opens (creating when missing) the store at `path`. A store that cannot be opened,
    // is damaged or is not a registry store yields nullptr and a message in `error`.
    static std::unique_ptr<RegistryStore> Open(const std::string& path, std::string* error,
                                               int busy_timeout_ms = kDefaultBusyTimeoutMs);
    // A private store in memory, for tests.
    static std::unique_ptr<RegistryStore> OpenInMemory();

    virtual Status CreateKey(const std::string& key) = 0;  // with every missing parent
    virtual bool KeyExists(const std::string& key) = 0;
    virtual Status DeleteKey(const std::string& key) = 0;  // with its sub-keys and values
    // The names of the key's sub-keys, sorted; of an empty path, the top keys.
    virtual std::vector<std::string> SubKeys(const std::string& key) = 0;
    virtual std::vector<std::string> ValueNames(const std::string& key) = 0;  // as first set

    virtual Status GetValue(const std::string& key, const std::string& name, Value* out) = 0;
    virtual Status GetDword(const std::string& key, const std::string& name,
                            std::uint32_t* out) = 0;
    virtual Status GetString(const std::string& key, const std::string& name, std::string* out) = 0;
    // Creates the key when missing.
    virtual Status SetValue(const std::string& key, const std::string& name,
                            const Value& value) = 0;
    virtual Status DeleteValue(const std::string& key, const std::string& name) = 0;

    // Runs `body` as one transaction: the writes it makes through this store all happen, or
    // none of them when it answers other than Ok (its answer is returned). Other threads
    // wait meanwhile; other processes see the writes only when they are all made.
    virtual Status Atomically(const std::function<Status()>& body) = 0;

    // The last StoreError in words, for the caller's message.
    virtual std::string LastError() const = 0;
};

}  // namespace platform::registry
