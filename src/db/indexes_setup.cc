#include "db/indexes_setup.h"

#include <array>
#include <string_view>

#include "db/migrations.h"

namespace quorvane {

namespace {

// Each serves a query that benchmarks showed scanning its whole table and
// sorting the rows of every profile:
// - the parties of a profile by name, and the prefix search on the name;
// - the catalogue lines of a profile in list order.
constexpr std::array<std::string_view, 2> kAccessIndexes{
    "CREATE INDEX IF NOT EXISTS idx_counterparties_profile_name ON counterparties(profile_id, "
    "name)",
    "CREATE INDEX IF NOT EXISTS idx_catalog_lines_profile_order "
    "ON catalog_lines(profile_id, sort_order, description)",
};

}  // namespace

DbResult<void> create_access_indexes(Connection& db) {
  QV_ASSIGN_OR_RETURN(Statement version, db.prepare("PRAGMA user_version"));
  QV_ASSIGN_OR_RETURN(const bool row, version.step());
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  QV_ASSIGN_OR_RETURN(const std::int64_t current, version.read_i64(0));
  version = Statement();
  if (current != kSchemaVersion) return {};

  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  for (const std::string_view sql : kAccessIndexes) QV_TRY(db.execute(sql));
  QV_TRY(sp.release());
  return {};
}

}  // namespace quorvane
