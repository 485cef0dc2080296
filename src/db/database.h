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
// whose schema is at kSchemaVersion; on any failure the connection is
// closed and only the error is answered. The caller creates the folder.
// Rows written through the connection take their times from `clock`.
//
// Books that take no writes (SQLite could open the database, its log or
// the log's index for reading only) are opened once more, and refused the
// second time, with the file that would not open for writing and the
// system's reason, rather than handed out to refuse every write.
//
// An existing file whose schema version is above kSchemaVersion was written
// by a later build, whose tables this one cannot know: it is refused with
// DbError::newer_schema, and nothing is written to it, to its log or beside
// it. The version is the first thing read, on a read-only connection of its
// own, before any pragma, migration or index that writes.
//
// `list_locale` (an ICU locale id, as use_list_collation takes it) is the
// locale the records list is to be ordered in: a file that has no list
// yet has it made in that locale, recorded, so that use_list_collation
// finds nothing to order anew. Empty: the root rules.
DbResult<Connection> open_database_file(std::string_view path,
                                        const platform::Clock& clock = platform::real_clock(),
                                        std::string_view list_locale = {});

// The first step of open_database_file on its own: refuses the file at
// `path` when a newer build wrote it, reading only its version on a
// read-only connection that writes nothing anywhere. A missing file passes
// (it will be made new); so does a path SQLite cannot be given, which the
// open refuses in its own words.
DbResult<void> check_database_file_schema(std::string_view path);

// Opens the existing database file at `path` for reading only, for a start
// on a disk that cannot take writes: every statement that writes fails on
// it. Nothing is created or written beside the file: when its write-ahead
// log holds nothing the file is opened immutable (the whole truth is in
// it), otherwise read-only through the log, which fails where the log's
// index cannot be made (a read-only folder). The schema version is the
// first statement: a newer one is refused as open_database_file refuses it,
// an older one too, since it cannot be migrated without writing. Foreign
// keys are on; the access indexes are not made.
DbResult<Connection> open_database_file_read_only(std::string_view path,
                                                  const platform::Clock& clock = platform::real_clock());

// True when the write-ahead log beside the database file at `path` holds
// something: work of a session that ended without closing the database.
bool database_log_holds_frames(std::string_view path);

// The same for a new, private, empty in-memory database. Each call gives
// a database of its own.
DbResult<Connection> open_memory_database(const platform::Clock& clock = platform::real_clock());

// Sets journal_mode WAL (an in-memory database keeps its memory journal)
// and foreign_keys ON, then runs the migrations, a list they make ordered
// in `list_locale` (open_database_file). On failure the connection is
// closed and the error answered.
DbResult<Connection> configure_and_migrate(Connection db, std::string_view list_locale = {});

// A new random version-4 UUID as 36 lower-case characters with hyphens.
std::string new_uuid_string();

// The time of the connection's clock in whole seconds since 1970-01-01
// 00:00:00 UTC (never negative): what every created_at, updated_at and
// issued_at written through `db` holds.
std::int64_t now_unix_secs(const Connection& db);

}  // namespace quorvane
