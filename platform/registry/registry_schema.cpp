#include "platform/registry/registry_schema.h"

#include <cstdint>

namespace platform::registry {

namespace {
constexpr std::int64_t kApplicationId = 0x5A524547;  // "ZREG": the file is a registry store
constexpr std::int64_t kFormatVersion = 1;

// Keys are found by their folded path; values are kept in the order they were first set.
constexpr const char* kCreateTables = R"sql(
    CREATE TABLE IF NOT EXISTS keys(
        path TEXT PRIMARY KEY,   -- folded names joined by backslashes
        parent TEXT NOT NULL,    -- the parent's folded path, '' for a top key
        name TEXT NOT NULL       -- the key's own name as first spelled
    ) WITHOUT ROWID;
    CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, path);
    CREATE TABLE IF NOT EXISTS key_values(
        seq INTEGER PRIMARY KEY AUTOINCREMENT,
        key TEXT NOT NULL,       -- the key's folded path
        fold TEXT NOT NULL,      -- the folded value name
        name TEXT NOT NULL,      -- the value name as first spelled
        type INTEGER NOT NULL,   -- 4 REG_DWORD, 1 REG_SZ
        data,
        UNIQUE(key, fold)
    );
)sql";

bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

bool CreateTables(SqliteDatabase& db, const std::string& label, std::string* error) {
    if (!db.Exec("BEGIN IMMEDIATE")) {
        return Fail(error, "cannot set up the registry store " + label + ": " + db.ErrorMessage());
    }
    const std::string create = std::string(kCreateTables) +
                               "PRAGMA application_id = " + std::to_string(kApplicationId) +
                               "; PRAGMA user_version = " + std::to_string(kFormatVersion) + ";";
    std::int64_t tables = 0;
    // Another process may have set the file up while this one waited for the lock.
    const bool ok = db.QueryInteger("SELECT count(*) FROM sqlite_master", &tables) &&
                    (tables > 0 || db.Exec(create.c_str())) && db.Exec("COMMIT");
    if (!ok) {
        const std::string why = db.ErrorMessage();
        db.Exec("ROLLBACK");
        return Fail(error, "cannot set up the registry store " + label + ": " + why);
    }
    return true;
}
}  // namespace

bool PrepareRegistrySchema(SqliteDatabase& db, const std::string& label, std::string* error) {
    std::int64_t application_id = 0, version = 0, tables = 0;
    if (!db.QueryInteger("PRAGMA application_id", &application_id) ||
        !db.QueryInteger("PRAGMA user_version", &version) ||
        !db.QueryInteger("SELECT count(*) FROM sqlite_master", &tables)) {
        return Fail(error, label + " is not a registry store: " + db.ErrorMessage());
    }
    const bool fresh = application_id == 0 && tables == 0;
    if (!fresh && application_id != kApplicationId) {
        return Fail(error, label + " is not a registry store: it holds another program's data");
    }
    if (!fresh && version != kFormatVersion) {
        return Fail(error, "the registry store " + label + " has format " +
                               std::to_string(version) + "; this program reads format " +
                               std::to_string(kFormatVersion));
    }
    std::string check;
    if (!fresh && (!db.QueryText("PRAGMA quick_check", &check) || check != "ok")) {
        return Fail(error, "the registry store " + label +
                               " is damaged: " + (check.empty() ? db.ErrorMessage() : check));
    }
    std::string mode;
    // With write-ahead logging, NORMAL syncing keeps the file sound; only the last writes
    // before a power loss may be missing.
    if (!db.QueryText("PRAGMA journal_mode=WAL", &mode) || !db.Exec("PRAGMA synchronous=NORMAL")) {
        return Fail(error, "cannot open the registry store " + label + ": " + db.ErrorMessage());
    }
    return !fresh || CreateTables(db, label, error);
}

}  // namespace platform::registry
