#pragma once
// RegistryStore on an SQLite database (see registry_schema.cpp for the tables).
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/registry_store.h"
#include "platform/registry/sqlite_database.h"

namespace platform::registry {

class SqliteRegistryStore final : public RegistryStore {
public:
    // `db` must have passed PrepareRegistrySchema.
    explicit SqliteRegistryStore(std::unique_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

    Status CreateKey(const std::string& key) override;
    bool KeyExists(const std::string& key) override;
    Status DeleteKey(const std::string& key) override;
    std::vector<std::string> SubKeys(const std::string& key) override;
    std::vector<std::string> ValueNames(const std::string& key) override;
    Status GetValue(const std::string& key, const std::string& name, Value* out) override;
    Status GetDword(const std::string& key, const std::string& name, std::uint32_t* out) override;
    Status GetString(const std::string& key, const std::string& name, std::string* out) override;
    Status SetValue(const std::string& key, const std::string& name, const Value& value) override;
    Status DeleteValue(const std::string& key, const std::string& name) override;
    Status Atomically(const std::function<Status()>& body) override;
    std::string LastError() const override;

private:
    // Records the database's complaint about `what` and answers StoreError.
    Status Fail(const std::string& what);
    // Runs `body` inside a write transaction, or inside the one already open.
    Status Write(const std::function<Status()>& body);
    // Makes the key of `names` and its missing parents; the folded path in `path`.
    Status MakeKey(const std::vector<std::string>& names, std::string* path);
    // The names of a query on one folded path, first column.
    std::vector<std::string> Names(const char* sql, const std::string& path);
    // The folded path of `key` when it exists; NotFound or StoreError otherwise.
    Status FindKey(const std::string& key, std::string* path);

    std::unique_ptr<SqliteDatabase> db_;
    mutable std::recursive_mutex mutex_;
    std::string last_error_;
    bool in_transaction_ = false;
};

}  // namespace platform::registry
