#pragma once
// Opening the application's database, and the helpers every table shares.

#include <cstdint>
#include <string>
#include <string_view>

#include "db/error.h"
#include "db/sqlite.h"

namespace quorvane {

// How long a statement waits for a lock held by another connection.
inline constexpr int kBusyTimeoutMs = 5000;

// Opens (creating when missing) the database file at `path`, a UTF-8 path,
// read-write with URI file names, no SQLite mutex and extended result codes,
// sets the busy timeout, then configure_and_migrate. Answers a connection
// whose schema is at version 4 or later; on any failure the connection is
// closed and only the error is answered. The caller creates the folder.
// Rows written through the connection take their times from `clock`.
DbResult<Connection> open_database_file(std::string_view path,
                                        const platform::Clock& clock = platform::real_clock());

// The same for a new, private, empty in-memory database. Each call gives
// a database of its own.
DbResult<Connection> open_memory_database(const platform::Clock& clock = platform::real_clock());

// Sets journal_mode WAL (an in-memory database keeps its memory journal)
// and foreign_keys ON, then runs the migrations. On failure the connection
// is closed and the error answered.
DbResult<Connection> configure_and_migrate(Connection db);

// A new random version-4 UUID as 36 lower-case characters with hyphens.
std::string new_uuid_string();

// The time of the connection's clock in whole seconds since 1970-01-01
// 00:00:00 UTC (never negative): what every created_at, updated_at and
// issued_at written through `db` holds.
std::int64_t now_unix_secs(const Connection& db);

}  // namespace quorvane
