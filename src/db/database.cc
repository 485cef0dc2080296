#include "db/database.h"

#include "db/indexes.h"
#include "db/migrations.h"
#include "util/uuid.h"

namespace quorvane {

namespace {

DbResult<Connection> open_and_configure(std::string_view path, const platform::Clock& clock) {
  QV_ASSIGN_OR_RETURN(Connection db, Connection::open(path));
  db.use_clock(clock);
  QV_TRY(db.set_busy_timeout(kBusyTimeoutMs));
  return configure_and_migrate(std::move(db));
}

}  // namespace

DbResult<Connection> open_database_file(std::string_view path, const platform::Clock& clock) {
  return open_and_configure(path, clock);
}

DbResult<Connection> open_memory_database(const platform::Clock& clock) {
  return open_and_configure(":memory:", clock);
}

DbResult<Connection> configure_and_migrate(Connection db) {
  // A file that is not a database is found here, at the first statement
  // that reads it. Returning the error drops `db`, which closes it.
  QV_TRY(db.execute("PRAGMA journal_mode = WAL"));
  QV_TRY(db.execute("PRAGMA foreign_keys = ON"));
  QV_TRY(run_migrations(db));
  QV_TRY(ensure_access_indexes_at_open(db));
  return db;
}

std::string new_uuid_string() { return new_uuid_v4(); }

std::int64_t now_unix_secs(const Connection& db) { return db.clock().now_unix_secs(); }

}  // namespace quorvane
