#pragma once
// Indexes that serve the access functions on their hot paths. They are not
// part of the schema: the database opens with or without them, they change
// no data and not the schema version, and they are created at open when
// missing.

#include <span>
#include <string_view>

#include "db/error.h"
#include "db/sqlite.h"

namespace quorvane {

struct AccessIndex {
  std::string_view name;
  std::string_view sql;  // CREATE INDEX IF NOT EXISTS ...
};

// The access indexes, each with its statement.
std::span<const AccessIndex> access_indexes();

// Creates the missing access indexes, all in one savepoint, on a database at
// the current schema version, and drops those an earlier build made that
// nothing reads any more; a database of another version (one written by a
// later build) is left untouched, since its tables may differ. On failure
// nothing is created or dropped and the error is answered.
DbResult<void> ensure_access_indexes(Connection& db);

// ensure_access_indexes as opening a database runs it. The indexes only
// speed reads up, so a database that cannot take them now (a full disk, say)
// still opens, and the next open tries again. Only a failure that leaves the
// connection inside an unfinished transaction is answered, since nothing
// written after it would ever be committed.
DbResult<void> ensure_access_indexes_at_open(Connection& db);

}  // namespace quorvane
