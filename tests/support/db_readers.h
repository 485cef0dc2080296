#pragma once
// Readers that go straight to SQLite, so a test sees what is stored rather
// than what the access functions make of it.

#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.h"

namespace quorvane::testing {

// Opens `path` without configuring or migrating it.
Connection open_raw(const std::string& path);

// Every row of `sql`, each row's columns as text ("NULL" for NULL, X'..' for
// blobs) joined by "|".
std::vector<std::string> rows_of(Connection& db, const std::string& sql);

// The single integer `sql` answers.
std::int64_t int_of(Connection& db, const std::string& sql);

std::int64_t user_version(Connection& db);

// PRAGMA integrity_check's answer joined, "ok" for a sound file.
std::string integrity(Connection& db);

enum class Clock : bool { Kept, Masked };

// Every row of every table of the schema, each as "table: a|b|c", tables in
// a fixed order, rows by rowid. Masked: the columns that take the clock
// (created_at, updated_at, issued_at, ...) read "T" and every UUID-shaped
// text reads "<uuid N>", N counting the distinct ids in order of first
// appearance, so two runs of the same work compare equal. The settings rows
// recording file writes in progress are left out: bookkeeping, not data.
std::vector<std::string> all_rows(Connection& db, Clock clock = Clock::Kept);

}  // namespace quorvane::testing
