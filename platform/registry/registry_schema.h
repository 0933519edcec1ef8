#pragma once
// The tables of a registry store file: made in a new file, recognised in an existing one.
#include <string>

#include "platform/registry/sqlite_database.h"

namespace platform::registry {

// Gets `db` ready for use as a registry store: makes the tables in an empty database, and
// otherwise checks that the file is a registry store of this format and undamaged. Shared
// files are switched to write-ahead logging. On failure `error` says why, naming `label`.
bool PrepareRegistrySchema(SqliteDatabase& db, const std::string& label, std::string* error);

}  // namespace platform::registry
