#pragma once
// The schema of the database and the forward steps that build it.
//
// The schema version lives in SQLite's user_version header field. Step n
// (counted from 1) brings a database from version n - 1 to version n; each
// runs as one transaction that also sets the version, so a step leaves both
// its change and its version, or neither.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/error.h"
#include "db/sqlite.h"

namespace quorvane {

inline constexpr std::int64_t kSchemaVersion = 16;

// The first version that keeps the records list (`document_list`).
inline constexpr std::int64_t kListSchemaVersion = 10;

// The SQL text of each step, step 1 first.
const std::array<std::string_view, kSchemaVersion>& migration_steps();

// The statements that fill anew what is keyed by the documents' rowids
// (the search index) or ordered by them (the home figures' earliest
// document of a currency), from the documents as they stand: for a file
// whose rowids may have been renumbered. Run inside one transaction.
std::string rowid_keyed_tables_refill_sql();

// The schema version the database on `db` says it has (its user_version;
// negative as stored).
DbResult<std::int64_t> read_schema_version(Connection& db);

// Brings the database on `db` up to kSchemaVersion. A database at that
// version is left untouched, one at a later version is refused with
// DbError::newer_schema and left untouched too; a negative version counts
// as 0.
// Steps 2 to 4 each add one column to `documents`; a database that already
// has the column only gets the step's version. On failure the failing step
// is rolled back, the steps before it stay done, and the error is returned.
// The caller must not hold a transaction open.
DbResult<void> run_migrations(Connection& db);

}  // namespace quorvane
