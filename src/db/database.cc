#include "db/database.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "db/fault.h"
#include "db/indexes.h"
#include "db/list_sql.h"
#include "db/migrations.h"
#include "db/short_search.h"
#include "util/utf8.h"
#include "util/uuid.h"

namespace quorvane {

namespace {

// SQLite's URI for the file `path` with the query `query`: every byte but
// the unreserved characters and "/" percent-encoded, so that a "?", "#" or
// "%" in a folder's name stays part of the path.
std::string file_uri(std::string_view path, std::string_view query) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = path.starts_with('/') ? "file://" : "file:";
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  out += '?';
  out += query;
  return out;
}

// A path Connection::open takes; anything else goes straight to it, to be
// refused there in its words.
bool passable(std::string_view path) { return path.find('\0') == std::string_view::npos && is_valid_utf8(path); }

// A read-only connection on `path` that creates and writes nothing: a log
// that holds nothing is left alone (immutable), so no log or index file
// appears beside a file that had none.
SqlResult<Connection> open_read_only_connection(std::string_view path) {
  const std::string uri =
      file_uri(path, database_log_holds_frames(path) ? "mode=ro" : "mode=ro&immutable=1");
  QV_ASSIGN_OR_RETURN(Connection db,
                      Connection::open(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));
  // A read-only connection cannot checkpoint anyway; this keeps its close
  // from even trying.
  sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return db;
}

DbResult<void> refuse_newer_schema(std::int64_t version) {
  if (version > kSchemaVersion) return unexpected(DbError::newer_schema(version, kSchemaVersion));
  return {};
}

SqlResult<Connection> open_connection(std::string_view path, const platform::Clock& clock) {
  QV_ASSIGN_OR_RETURN(Connection db, Connection::open(path));
  db.use_clock(clock);
  QV_TRY(db.set_busy_timeout(kBusyTimeoutMs));
  return db;
}

DbResult<Connection> open_and_configure(std::string_view path, const platform::Clock& clock) {
  QV_ASSIGN_OR_RETURN(Connection db, open_connection(path, clock));
  return configure_and_migrate(std::move(db));
}

// A failure of the configuration or the migrations that a log file opened
// for reading only, or not at all, explains (the database file itself
// opened, or the open would have failed before).
bool open_failure(const DbError& e) {
  const SqliteError* s = e.sqlite_error();
  return s != nullptr && s->kind == SqliteError::Kind::Engine &&
         (s->primary_code() == SQLITE_READONLY || s->primary_code() == SQLITE_CANTOPEN);
}

// Whether a write can begin on `db`: SQLite opens the database, its log or
// the log's index for reading only where it cannot have them for writing,
// and says so of the database at once, of the log files only when a write
// begins. Any other failure is left to the write that meets it.
bool takes_writes(Connection& db) {
  if (db.read_only()) return false;
  SqlResult<void> begun = db.execute("BEGIN IMMEDIATE");
  if (!begun) {
    const SqliteError& e = begun.error();
    return !(e.kind == SqliteError::Kind::Engine && e.primary_code() == SQLITE_READONLY);
  }
  (void)db.execute("ROLLBACK");
  return true;
}

// The first of the database and its two log files that the system does not
// open for writing (or make, for a log file that is missing), with its
// reason, opened as SQLite opens them; nothing when each opens. A file
// made here to see is removed again.
std::optional<DbError> unwritable_file(std::string_view path) {
  const std::string files[] = {std::string(path), std::string(path) + "-wal", std::string(path) + "-shm"};
  for (const std::string& file : files) {
    std::error_code ec;
    const bool existed = std::filesystem::exists(std::filesystem::path(file), ec);
    if (!existed && &file == &files[0]) continue;
    const int fd = open_as_the_vfs(file.c_str(), O_RDWR | O_CLOEXEC | (existed ? 0 : O_CREAT | O_EXCL), 0600);
    if (fd < 0) {
      return DbError(
          SqliteError::engine(SQLITE_READONLY, "cannot open " + file + " for writing: " + std::strerror(errno)));
    }
    ::close(fd);
    if (!existed) ::unlink(file.c_str());
  }
  return std::nullopt;
}

}  // namespace

DbResult<void> check_database_file_schema(std::string_view path) {
  std::error_code ec;
  if (!passable(path) || std::filesystem::symlink_status(std::filesystem::path(path), ec).type() ==
                             std::filesystem::file_type::not_found) {
    return {};
  }
  QV_ASSIGN_OR_RETURN(Connection probe, open_read_only_connection(path));
  QV_ASSIGN_OR_RETURN(const std::int64_t version, read_schema_version(probe));
  return refuse_newer_schema(version);
}

DbResult<Connection> open_database_file(std::string_view path, const platform::Clock& clock,
                                        std::string_view list_locale) {
  // The probe's connection is closed before the file is opened for writing.
  QV_TRY(check_database_file_schema(path));
  // Books that take no writes would refuse every change for the whole run:
  // opened once more (a failure that passes, say a moment short of file
  // descriptors, mends itself), then refused naming the file and why.
  for (int attempt = 1;; ++attempt) {
    QV_ASSIGN_OR_RETURN(Connection opened, open_connection(path, clock));
    DbResult<Connection> db = configure_and_migrate(std::move(opened), list_locale);
    if (db ? takes_writes(*db) : !open_failure(db.error())) return db;
    if (attempt < 2) continue;
    if (std::optional<DbError> why = unwritable_file(path)) return unexpected(std::move(*why));
    if (!db) return db;
    return unexpected(DbError(SqliteError::engine(
        SQLITE_READONLY, "the books at " + std::string(path) + " could be opened for reading only")));
  }
}

DbResult<Connection> open_database_file_read_only(std::string_view path, const platform::Clock& clock) {
  if (!passable(path)) return open_and_configure(path, clock);
  QV_ASSIGN_OR_RETURN(Connection db, open_read_only_connection(path));
  db.use_clock(clock);
  QV_ASSIGN_OR_RETURN(std::int64_t version, read_schema_version(db));
  QV_TRY(refuse_newer_schema(version));
  if (version < kSchemaVersion) {
    return unexpected(DbError(SqliteError::engine(
        SQLITE_READONLY, "the database needs an update to schema version " + std::to_string(kSchemaVersion) +
                             ", which cannot be written now")));
  }
  QV_TRY(db.set_busy_timeout(kBusyTimeoutMs));
  QV_TRY(db.execute("PRAGMA foreign_keys = ON"));
  QV_TRY(use_recorded_list_collation(db));
  return db;
}

bool database_log_holds_frames(std::string_view path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::path(std::string(path) + "-wal"), ec);
  return !ec && size > 0;
}

DbResult<Connection> open_memory_database(const platform::Clock& clock) {
  return open_and_configure(":memory:", clock);
}

DbResult<Connection> configure_and_migrate(Connection db, std::string_view list_locale) {
  // A file that is not a database is found here, at the first statement
  // that reads it. Returning the error drops `db`, which closes it.
  QV_TRY(db.execute("PRAGMA journal_mode = WAL"));
  QV_TRY(db.execute("PRAGMA foreign_keys = ON"));
  // The list's indexes are read and kept in the order they were made in,
  // migrations included. A file older than the list has none yet: the
  // migration makes them in the locale asked for, so that a large book's
  // list is built once at a start, not built and then ordered anew.
  QV_ASSIGN_OR_RETURN(const std::int64_t version, read_schema_version(db));
  const bool makes_list = version < kListSchemaVersion;
  if (makes_list) {
    QV_TRY(order_new_list_in(db, list_locale));
  } else {
    QV_TRY(use_recorded_list_collation(db));
  }
  QV_TRY(run_migrations(db));
  if (makes_list && !list_locale.empty()) QV_TRY(record_list_collation(db, list_locale));
  QV_TRY(ensure_access_indexes_at_open(db));
  // The list's keys and printed bits, which no trigger can work out, are
  // filled before anything reads the list, and then with every commit.
  // Best effort, as the indexes are: a list read fills what is left, and
  // the next start makes the keys anew if their collator changed.
  if (!db.read_only()) {
    if (auto keyed = bring_list_rows_up_to_date(db); !keyed && db.in_transaction()) return unexpected(keyed.error());
    db.set_before_commit(&fill_list_rows);
  }
  // Best effort, as the indexes are: a search does without what is not
  // indexed yet, and the next search or start tries again.
  QV_TRY(bring_short_search_up_to_date_at_open(db));
  return db;
}

std::string new_uuid_string() { return new_uuid_v4(); }

std::int64_t now_unix_secs(const Connection& db) { return db.clock().now_unix_secs(); }

}  // namespace quorvane
