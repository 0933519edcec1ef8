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

// What went wrong with the file, in words that name it.
bool FailOpening(SqliteDatabase& db, const std::string& label, std::string* error) {
    if (db.NotADatabase()) return Fail(error, label + " is not a registry store: " + db.ErrorMessage());
    return Fail(error, "cannot open the registry store " + label + ": " + db.ErrorMessage());
}

// Inside the transaction: makes the tables of a new file, or checks an existing one.
bool MakeOrCheck(SqliteDatabase& db, const std::string& label, std::string* error) {
    std::int64_t application_id = 0, version = 0, tables = 0;
    if (!db.QueryInteger("PRAGMA application_id", &application_id) ||
        !db.QueryInteger("PRAGMA user_version", &version) ||
        !db.QueryInteger("SELECT count(*) FROM sqlite_master", &tables)) {
        return Fail(error, label + " is not a registry store: " + db.ErrorMessage());
    }
    if (application_id == 0 && tables == 0) {
        const std::string create = std::string(kCreateTables) +
                                   "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                   "; PRAGMA user_version = " + std::to_string(kFormatVersion) + ";";
        if (!db.Exec(create.c_str())) {
            return Fail(error, "cannot set up the registry store " + label + ": " + db.ErrorMessage());
        }
        return true;
    }
    if (application_id != kApplicationId) {
        return Fail(error, label + " is not a registry store: it holds another program's data");
    }
    if (version != kFormatVersion) {
        return Fail(error, "the registry store " + label + " has format " +
                               std::to_string(version) + "; this program reads format " +
                               std::to_string(kFormatVersion));
    }
    std::string check;
    if (!db.QueryText("PRAGMA quick_check", &check) || check != "ok") {
        return Fail(error, "the registry store " + label +
                               " is damaged: " + (check.empty() ? db.ErrorMessage() : check));
    }
    return true;
}

}  // namespace

bool PrepareRegistrySchema(SqliteDatabase& db, const std::string& label, std::string* error) {
    // One write transaction sees the file whole, made by another program or not at all;
    // several programs may open a new file at once. A file that is not a registry store is
    // refused before anything in it changes.
    if (!db.ExecWaiting("BEGIN IMMEDIATE")) return FailOpening(db, label, error);
    if (!MakeOrCheck(db, label, error)) {
        db.Exec("ROLLBACK");
        return false;
    }
    if (!db.Exec("COMMIT")) {
        const std::string why = db.ErrorMessage();
        db.Exec("ROLLBACK");
        return Fail(error, "cannot set up the registry store " + label + ": " + why);
    }
    // Shared files use write-ahead logging; the switch waits for the other programs as
    // long as the busy time-out allows. With it, NORMAL syncing keeps the file sound; only
    // the last writes before a power loss may be missing.
    std::string mode;
    if (!db.QueryTextWaiting("PRAGMA journal_mode=WAL", &mode) ||
        !db.Exec("PRAGMA synchronous=NORMAL")) {
        return FailOpening(db, label, error);
    }
    return true;
}

}  // namespace platform::registry
