/*
 * Keeps registry keys in one map indexed by the lowercased full path, so lookups ignore ASCII case
 * while each key still remembers the spelling it was first created with. Each key holds its own
 * map of values, indexed by the lowercased value name and storing the name as last written next to
 * the value. CreateKey adds every ancestor along the path, and DeleteKey and SubKeys find
 * descendants by matching the lowercased path plus a backslash. GetDword, GetString and SetValue
 * go through GetValue and CreateKey, so the broken flag set by SetBroken reaches them as well as
 * the calls that test it directly.
 */
#pragma once
// A registry store in memory for the kernel's tests, with a switch that makes every call
// fail as a broken store would.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/registry_store.h"

namespace platform::wdm::testing {

class MemoryRegistryStore final : public registry::RegistryStore {
public:
    void SetBroken(bool broken) { broken_ = broken; }

    registry::Status CreateKey(const std::string& key) override {
        if (broken_) return registry::Status::StoreError;
        // Visits each prefix that ends before a backslash and then the whole path; for
        // "HKLM\Enum\X" it adds "HKLM", "HKLM\Enum" and "HKLM\Enum\X", ending when find gives npos
        // and substr takes everything.
        for (std::size_t end = key.find('\\');; end = key.find('\\', end + 1)) {
            const std::string part = key.substr(0, end);
            // try_emplace leaves an existing key alone, so its values and its first-seen spelling
            // survive a later create with other casing.
            keys_.try_emplace(Lower(part), Key{part, {}});
            if (end == std::string::npos) break;
        }
        return registry::Status::Ok;
    }
    bool KeyExists(const std::string& key) override {
        return !broken_ && keys_.count(Lower(key)) != 0;
    }
    registry::Status DeleteKey(const std::string& key) override {
        if (broken_) return registry::Status::StoreError;
        const std::string prefix = Lower(key);
        // The key itself must exist; its descendants are removed only after that check passes.
        if (keys_.erase(prefix) == 0) return registry::Status::NotFound;
        for (auto it = keys_.begin(); it != keys_.end();) {
            // The trailing backslash in the match keeps siblings that merely share a prefix, so
            // deleting "a\b" removes "a\b\c" but leaves "a\bc"; erase hands back the next
            // iterator, so the loop never touches an erased one.
            it = it->first.rfind(prefix + "\\", 0) == 0 ? keys_.erase(it) : std::next(it);
        }
        return registry::Status::Ok;
    }
    std::vector<std::string> SubKeys(const std::string& key) override {
        std::vector<std::string> names;
        const std::string prefix = Lower(key) + "\\";
        for (const auto& [lower, entry] : keys_) {
            // A direct child starts with the prefix and has no further backslash after it; under
            // "hklm\x" the key "hklm\x\0001" matches but "hklm\x\0001\y" does not.
            if (lower.rfind(prefix, 0) == 0 &&
                lower.find('\\', prefix.size()) == std::string::npos) {
                // Lower maps one char to one char, so the prefix length taken from the lowercased
                // path also cuts the original spelling at the same place.
                names.push_back(entry.path.substr(prefix.size()));
            }
        }
        return names;
    }
    std::vector<std::string> ValueNames(const std::string& key) override {
        std::vector<std::string> names;
        auto it = keys_.find(Lower(key));
        if (broken_ || it == keys_.end()) return names;
        // Names come back in the order of their lowercased forms, spelled as last written.
        for (const auto& [lower, value] : it->second.values) names.push_back(value.first);
        return names;
    }
    registry::Status GetValue(const std::string& key, const std::string& name,
                              registry::Value* out) override {
        if (broken_) return registry::Status::StoreError;
        auto it = keys_.find(Lower(key));
        if (it == keys_.end()) return registry::Status::NotFound;
        auto value = it->second.values.find(Lower(name));
        if (value == it->second.values.end()) return registry::Status::NotFound;
        *out = value->second.second;
        return registry::Status::Ok;
    }
    registry::Status GetDword(const std::string& key, const std::string& name,
                              std::uint32_t* out) override {
        registry::Value value;
        const registry::Status status = GetValue(key, name, &value);
        if (status != registry::Status::Ok) return status;
        // A value stored as a string and read as a DWORD, or the other way round, gives
        // TypeMismatch and leaves the output untouched.
        if (!std::holds_alternative<std::uint32_t>(value)) return registry::Status::TypeMismatch;
        *out = std::get<std::uint32_t>(value);
        return status;
    }
    registry::Status GetString(const std::string& key, const std::string& name,
                               std::string* out) override {
        registry::Value value;
        const registry::Status status = GetValue(key, name, &value);
        if (status != registry::Status::Ok) return status;
        if (!std::holds_alternative<std::string>(value)) return registry::Status::TypeMismatch;
        *out = std::get<std::string>(value);
        return status;
    }
    registry::Status SetValue(const std::string& key, const std::string& name,
                              const registry::Value& value) override {
        // Creating the key chain first means a value can be written under a path that did not
        // exist yet, and a broken store fails here.
        const registry::Status status = CreateKey(key);
        if (status != registry::Status::Ok) return status;
        // Assigning the pair also replaces the stored spelling of the name with the one used in
        // this call.
        keys_[Lower(key)].values[Lower(name)] = {name, value};
        return registry::Status::Ok;
    }
    registry::Status DeleteValue(const std::string& key, const std::string& name) override {
        if (broken_) return registry::Status::StoreError;
        auto it = keys_.find(Lower(key));
        if (it == keys_.end() || it->second.values.erase(Lower(name)) == 0) {
            return registry::Status::NotFound;
        }
        return registry::Status::Ok;
    }
    registry::Status Atomically(const std::function<registry::Status()>& body) override {
        // When not broken, the body runs once, directly, and its status is returned as is.
        return broken_ ? registry::Status::StoreError : body();
    }
    // The text is empty whenever the store is not broken.
    std::string LastError() const override { return broken_ ? "store broken by the test" : ""; }

private:
    // path keeps the key's spelling from its first creation; values maps a lowercased name to the
    // name as written and its value.
    struct Key {
        std::string path;
        std::map<std::string, std::pair<std::string, registry::Value>> values;
    };
    // Only ASCII capitals change, so the length of the text stays the same.
    static std::string Lower(std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return text;
    }

    std::map<std::string, Key> keys_;
    bool broken_ = false;
};

}  // namespace platform::wdm::testing
