/*
 * Thin wrappers over the SQLite C interface. SqliteStatement owns one prepared statement until it
 * is destroyed. SqliteDatabase owns the connection and offers one-shot helpers that prepare a
 * statement, step once and read column 0. Extended result codes are on, so error checks mask them
 * with & 0xFF down to the primary code. The Waiting calls retry busy and locked failures in 5 ms
 * steps, up to the time-out set by SetBusyTimeout.
 */
#include "platform/registry/sqlite_database.h"

#include <sqlite3.h>

namespace platform::registry {

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) {
    // A failed prepare leaves statement_ null; Step then answers SQLITE_ERROR instead of stepping.
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::Bind(int index, const std::string& text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t number) {
    sqlite3_bind_int64(statement_, index, number);
    return *this;
}

int SqliteStatement::Step() {
    return statement_ ? sqlite3_step(statement_) : SQLITE_ERROR;
}

bool SqliteStatement::Run() {
    int rc = Step();
    while (rc == SQLITE_ROW) rc = Step();
    return rc == SQLITE_DONE;
}

std::string SqliteStatement::Text(int column) const {
    // The text is fetched before its byte count, the order the SQLite interface asks for, and the
    // count keeps embedded NUL bytes.
    const auto* text = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                : std::string();
}

std::int64_t SqliteStatement::Integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

int SqliteStatement::ColumnType(int column) const {
    return sqlite3_column_type(statement_, column);
}

SqliteDatabase::SqliteDatabase(const std::string& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // The message is copied before close frees the handle. It is kept so that ErrorMessage
        // still answers once db_ is null.
        open_error_ = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    sqlite3_extended_result_codes(db_, 1);
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close(db_);
}

bool SqliteDatabase::Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteDatabase::QueryInteger(const char* sql, std::int64_t* out) {
    SqliteStatement query(db_, sql);
    if (query.Step() != SQLITE_ROW) return false;
    *out = query.Integer(0);
    return true;
}

bool SqliteDatabase::QueryText(const char* sql, std::string* out) {
    SqliteStatement query(db_, sql);
    if (query.Step() != SQLITE_ROW) return false;
    *out = query.Text(0);
    return true;
}

template <typename Attempt>
bool SqliteDatabase::WhileBusy(Attempt attempt) {
    constexpr int kStepMs = 5;
    // With a 5000 ms time-out this makes attempts at 0, 5, … 5000 ms, 1001 in all, before giving
    // up; a time-out of 0 allows one attempt.
    for (int waited = 0;; waited += kStepMs) {
        if (attempt()) return true;
        const int code = sqlite3_errcode(db_) & 0xFF;
        if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || waited >= busy_timeout_ms_) {
            return false;
        }
        sqlite3_sleep(kStepMs);
    }
}

bool SqliteDatabase::ExecWaiting(const char* sql) {
    return WhileBusy([&] { return Exec(sql); });
}

bool SqliteDatabase::QueryTextWaiting(const char* sql, std::string* out) {
    return WhileBusy([&] { return QueryText(sql, out); });
}

bool SqliteDatabase::NotADatabase() const {
    return db_ != nullptr && (sqlite3_errcode(db_) & 0xFF) == SQLITE_NOTADB;
}

std::string SqliteDatabase::ErrorMessage() const {
    return db_ ? sqlite3_errmsg(db_) : open_error_;
}

void SqliteDatabase::SetBusyTimeout(int ms) {
    busy_timeout_ms_ = ms;
    sqlite3_busy_timeout(db_, ms);
}

}  // namespace platform::registry
