#pragma once
// Indexes that serve the access functions' lists and searches, beyond those
// of the schema. They change neither data nor the schema version, so they
// are made at open rather than by a migration step, and a database that
// lacks them is still a database of the current version.

#include "db/error.h"
#include "db/sqlite.h"

namespace quorvane {

// Creates each access index that is missing (CREATE INDEX IF NOT EXISTS),
// all in one savepoint. Acts only on a database at kSchemaVersion: a file
// written by a later build is left exactly as it is. Call it after the
// migrations, on the thread that opened the connection. On failure nothing
// is created and the error is answered.
DbResult<void> create_access_indexes(Connection& db);

}  // namespace quorvane
