#pragma once
// A thin owner of an SQLite connection and its prepared statements, reporting failures as
// SQLite's own words.
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::registry {

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& Bind(int index, const std::string& text);
    SqliteStatement& Bind(int index, std::int64_t number);
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step();
    // Steps to the end; true when that went without error.
    bool Run();

    std::string Text(int column) const;
    std::int64_t Integer(int column) const;
    int ColumnType(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
};

class SqliteDatabase {
public:
    // Opens with read-write and create access; Valid() tells whether that worked.
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    bool Valid() const { return db_ != nullptr; }
    sqlite3* get() const { return db_; }
    // Runs statements without results; true on success.
    bool Exec(const char* sql);
    // The first column of the first row of a query; false when there is none or it failed.
    bool QueryInteger(const char* sql, std::int64_t* out);
    bool QueryText(const char* sql, std::string* out);
    // Exec and QueryText that try again, up to the busy time-out, while another connection
    // holds a lock: for the statements whose locks SQLite's own busy handler does not wait
    // for (a change of the journal mode).
    bool ExecWaiting(const char* sql);
    bool QueryTextWaiting(const char* sql, std::string* out);
    std::string ErrorMessage() const;
    // The last failure was a file that is not an SQLite database.
    bool NotADatabase() const;
    void SetBusyTimeout(int ms);

private:
    template <typename Attempt>
    bool WhileBusy(Attempt attempt);

    sqlite3* db_ = nullptr;
    std::string open_error_;
    int busy_timeout_ms_ = 0;
};

}  // namespace platform::registry
