/*
 * Implements RegistryStore over the keys and key_values tables. Every write runs through Write,
 * which holds mutex_ and wraps the body in BEGIN IMMEDIATE and COMMIT, or joins the transaction
 * already open when Atomically called it. Reads take mutex_ and query directly. Keys are addressed
 * by folded path, and MakeKey makes a row for every ancestor, while the first spelling of each
 * name is kept for listing. Failures record a message in last_error_ through Fail, and LastError
 * returns it.
 */
#include "platform/registry/sqlite_registry_store.h"

#include <sqlite3.h>

#include "platform/registry/registry_path.h"
#include "platform/registry/registry_schema.h"

namespace platform::registry {

namespace {
// These are the type numbers stored in key_values.type. GetValue trusts a row only when its type
// and the column's storage class agree.
constexpr std::int64_t kRegDword = 4;
constexpr std::int64_t kRegSz = 1;

// label names the file in messages; OpenInMemory passes no error pointer and a zero busy time-out.
std::unique_ptr<RegistryStore> OpenDatabase(const std::string& path, const std::string& label,
                                            int busy_timeout_ms, std::string* error) {
    auto db = std::make_unique<SqliteDatabase>(path);
    if (!db->Valid()) {
        if (error) *error = "cannot open the registry store " + label + ": " + db->ErrorMessage();
        return nullptr;
    }
    // The time-out is set before the schema step, so its BEGIN IMMEDIATE and journal switch wait
    // within it.
    db->SetBusyTimeout(busy_timeout_ms);
    if (!PrepareRegistrySchema(*db, label, error)) return nullptr;
    return std::make_unique<SqliteRegistryStore>(std::move(db));
}

// The folded path of the key holding `names`, i.e. the parent of the next name.
std::string FoldedPath(const std::vector<std::string>& names, std::size_t count) {
    return FoldName(JoinKeyPath(names, count));
}
}  // namespace

std::unique_ptr<RegistryStore> RegistryStore::Open(const std::string& path, std::string* error,
                                                   int busy_timeout_ms) {
    return OpenDatabase(path, path, busy_timeout_ms, error);
}

std::unique_ptr<RegistryStore> RegistryStore::OpenInMemory() {
    // Each :memory: connection gets its own private database, so nothing is shared.
    return OpenDatabase(":memory:", "in memory", 0, nullptr);
}

Status SqliteRegistryStore::Fail(const std::string& what) {
    // The SQLite message is read at once, before a later statement can replace it.
    last_error_ = what + ": " + db_->ErrorMessage();
    return Status::StoreError;
}

Status SqliteRegistryStore::Write(const std::function<Status()>& body) {
    std::lock_guard lock(mutex_);
    // Nested writes, such as a SetValue inside Atomically, run in the outer transaction, because
    // SQLite refuses a second BEGIN. Only the outer Write commits or rolls back.
    if (in_transaction_) return body();
    if (!db_->Exec("BEGIN IMMEDIATE")) return Fail("cannot start a write");
    in_transaction_ = true;
    Status status = body();
    in_transaction_ = false;
    // A failed COMMIT is recorded before ROLLBACK, so last_error_ keeps the commit's own message.
    // Any non-Ok answer from body undoes everything it wrote.
    if (status == Status::Ok && !db_->Exec("COMMIT")) status = Fail("cannot commit a write");
    if (status != Status::Ok) db_->Exec("ROLLBACK");
    return status;
}

// Inserts one row per depth, so every ancestor exists, and OR IGNORE keeps rows already there with
// their first spelling. For {HKLM, Software} the rows are (hklm, '', HKLM) and (hklm\software,
// hklm, Software), and *path becomes hklm\software.
Status SqliteRegistryStore::MakeKey(const std::vector<std::string>& names, std::string* path) {
    // A path with no names is no key, so nothing is written.
    if (names.empty()) return Status::NotFound;
    for (std::size_t depth = 1; depth <= names.size(); ++depth) {
        SqliteStatement insert(db_->get(),
                               "INSERT OR IGNORE INTO keys(path, parent, name) VALUES(?, ?, ?)");
        insert.Bind(1, FoldedPath(names, depth))
            .Bind(2, FoldedPath(names, depth - 1))
            .Bind(3, names[depth - 1]);
        if (!insert.Run()) return Fail("cannot create key " + JoinKeyPath(names, depth));
    }
    *path = FoldedPath(names, names.size());
    return Status::Ok;
}

Status SqliteRegistryStore::FindKey(const std::string& key, std::string* path) {
    const std::vector<std::string> names = SplitKeyPath(key);
    if (names.empty()) return Status::NotFound;
    *path = FoldedPath(names, names.size());
    SqliteStatement query(db_->get(), "SELECT 1 FROM keys WHERE path = ?");
    query.Bind(1, *path);
    const int rc = query.Step();
    // A row means the key is present and done means it is absent; anything else is a read failure.
    if (rc == SQLITE_ROW) return Status::Ok;
    if (rc == SQLITE_DONE) return Status::NotFound;
    return Fail("cannot read key " + key);
}

Status SqliteRegistryStore::CreateKey(const std::string& key) {
    return Write([&] {
        std::string path;
        return MakeKey(SplitKeyPath(key), &path);
    });
}

bool SqliteRegistryStore::KeyExists(const std::string& key) {
    std::lock_guard lock(mutex_);
    std::string path;
    // A read failure also counts as absent here; the reason stays in LastError.
    return FindKey(key, &path) == Status::Ok;
}

Status SqliteRegistryStore::DeleteKey(const std::string& key) {
    return Write([&] {
        std::string path;
        if (const Status found = FindKey(key, &path); found != Status::Ok) return found;
        // The key itself, and every path that continues it past a backslash: those sort
        // between path + '\' and path + ']' (the character after the backslash).
        SqliteStatement keys(db_->get(),
                             "DELETE FROM keys WHERE path = ?1 OR "
                             "(path >= ?1 || '\\' AND path < ?1 || ']')");
        SqliteStatement values(db_->get(),
                               "DELETE FROM key_values WHERE key = ?1 OR "
                               "(key >= ?1 || '\\' AND key < ?1 || ']')");
        keys.Bind(1, path);
        values.Bind(1, path);
        if (!keys.Run() || !values.Run()) return Fail("cannot delete key " + key);
        return Status::Ok;
    });
}

// A failed read returns an empty list, the same as having no names; only last_error_ tells the two
// apart.
std::vector<std::string> SqliteRegistryStore::Names(const char* sql, const std::string& path) {
    std::vector<std::string> names;
    SqliteStatement query(db_->get(), sql);
    query.Bind(1, path);
    int rc = query.Step();
    for (; rc == SQLITE_ROW; rc = query.Step()) names.push_back(query.Text(0));
    if (rc != SQLITE_DONE) {
        Fail("cannot list " + path);
        names.clear();
    }
    return names;
}

std::vector<std::string> SqliteRegistryStore::SubKeys(const std::string& key) {
    std::lock_guard lock(mutex_);
    const std::vector<std::string> names = SplitKeyPath(key);
    // An empty key folds to '', the parent value of top keys, so it lists the top keys. Rows sort
    // by folded path, but the stored spellings are returned.
    return Names("SELECT name FROM keys WHERE parent = ? ORDER BY path",
                 FoldedPath(names, names.size()));
}

std::vector<std::string> SqliteRegistryStore::ValueNames(const std::string& key) {
    std::lock_guard lock(mutex_);
    const std::vector<std::string> names = SplitKeyPath(key);
    // Unlike in SubKeys, an empty path has no values.
    if (names.empty()) return {};
    return Names("SELECT name FROM key_values WHERE key = ? ORDER BY seq",
                 FoldedPath(names, names.size()));
}

Status SqliteRegistryStore::GetValue(const std::string& key, const std::string& name, Value* out) {
    std::lock_guard lock(mutex_);
    const std::vector<std::string> names = SplitKeyPath(key);
    if (names.empty()) return Status::NotFound;
    SqliteStatement query(db_->get(),
                          "SELECT type, data FROM key_values WHERE key = ? AND fold = ?");
    query.Bind(1, FoldedPath(names, names.size())).Bind(2, FoldName(name));
    const int rc = query.Step();
    if (rc == SQLITE_DONE) return Status::NotFound;
    if (rc != SQLITE_ROW) return Fail("cannot read value " + name + " of " + key);
    const std::int64_t type = query.Integer(0);
    if (type == kRegDword && query.ColumnType(1) == SQLITE_INTEGER) {
        const std::int64_t number = query.Integer(1);
        // Only a REG_DWORD in 0 to 0xFFFFFFFF converts; anything else in the row falls through to
        // the damaged answer below.
        if (number >= 0 && number <= 0xFFFFFFFF) {
            *out = static_cast<std::uint32_t>(number);
            return Status::Ok;
        }
    } else if (type == kRegSz && query.ColumnType(1) == SQLITE_TEXT) {
        *out = query.Text(1);
        return Status::Ok;
    }
    last_error_ = "value " + name + " of " + key + " is damaged";
    return Status::StoreError;
}

Status SqliteRegistryStore::GetDword(const std::string& key, const std::string& name,
                                     std::uint32_t* out) {
    Value value;
    const Status status = GetValue(key, name, &value);
    if (status != Status::Ok) return status;
    if (!std::holds_alternative<std::uint32_t>(value)) return Status::TypeMismatch;
    *out = std::get<std::uint32_t>(value);
    return Status::Ok;
}

Status SqliteRegistryStore::GetString(const std::string& key, const std::string& name,
                                      std::string* out) {
    Value value;
    const Status status = GetValue(key, name, &value);
    if (status != Status::Ok) return status;
    if (!std::holds_alternative<std::string>(value)) return Status::TypeMismatch;
    *out = std::get<std::string>(value);
    return Status::Ok;
}

Status SqliteRegistryStore::SetValue(const std::string& key, const std::string& name,
                                     const Value& value) {
    return Write([&] {
        std::string path;
        if (const Status made = MakeKey(SplitKeyPath(key), &path); made != Status::Ok) {
            return made;
        }
        // On conflict only type and data change, so a value keeps its first spelling and its seq,
        // and ValueNames keeps listing it where it was first set.
        SqliteStatement upsert(db_->get(),
                               "INSERT INTO key_values(key, fold, name, type, data) "
                               "VALUES(?, ?, ?, ?, ?) ON CONFLICT(key, fold) "
                               "DO UPDATE SET type = excluded.type, data = excluded.data");
        upsert.Bind(1, path).Bind(2, FoldName(name)).Bind(3, name);
        if (const auto* number = std::get_if<std::uint32_t>(&value)) {
            // The uint32_t is widened to a signed 64-bit integer, SQLite's integer type, so
            // 0xFFFFFFFF stays positive.
            upsert.Bind(4, kRegDword).Bind(5, static_cast<std::int64_t>(*number));
        } else {
            upsert.Bind(4, kRegSz).Bind(5, std::get<std::string>(value));
        }
        if (!upsert.Run()) return Fail("cannot write value " + name + " of " + key);
        return Status::Ok;
    });
}

Status SqliteRegistryStore::DeleteValue(const std::string& key, const std::string& name) {
    return Write([&] {
        const std::vector<std::string> names = SplitKeyPath(key);
        if (names.empty()) return Status::NotFound;
        SqliteStatement remove(db_->get(), "DELETE FROM key_values WHERE key = ? AND fold = ?");
        remove.Bind(1, FoldedPath(names, names.size())).Bind(2, FoldName(name));
        if (!remove.Run()) return Fail("cannot delete value " + name + " of " + key);
        // Success with no row removed means the value was missing; a missing key gets the same
        // answer.
        return sqlite3_changes(db_->get()) > 0 ? Status::Ok : Status::NotFound;
    });
}

Status SqliteRegistryStore::Atomically(const std::function<Status()>& body) {
    // Atomically is Write itself, so the store calls made inside body nest into one transaction.
    return Write(body);
}

std::string SqliteRegistryStore::LastError() const {
    std::lock_guard lock(mutex_);
    return last_error_;
}

}  // namespace platform::registry
