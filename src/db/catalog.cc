/*
 * Reads, saves and deletes a profile's reusable lines. Both selects share one column list and one
 * row reader, so they fill a CatalogLine the same way. The plain save and delete pass the current
 * time to the variants that take a time, where the actual writes are.
 */
#include "db/catalog.h"

#include "db/database.h"
#include "db/deletions.h"

namespace quorvane {

namespace {

// collect_lines reads these columns by index, so both must change together. The trailing space
// lets a WHERE clause be appended directly.
constexpr std::string_view kLineSelect =
    "SELECT id, profile_id, description, unit, unit_price, tax_rate FROM catalog_lines ";

// Expects a statement already bound and steps it to its end. Unit and tax rate may be NULL, hence
// their optional readers.
DbResult<std::vector<CatalogLine>> collect_lines(Statement& stmt) {
  std::vector<CatalogLine> out;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return out;
    CatalogLine line;
    QV_ASSIGN_OR_RETURN(line.id, stmt.read_text(0));
    QV_ASSIGN_OR_RETURN(line.profile_id, stmt.read_text(1));
    QV_ASSIGN_OR_RETURN(line.description, stmt.read_text(2));
    QV_ASSIGN_OR_RETURN(line.unit, stmt.read_optional_text(3));
    QV_ASSIGN_OR_RETURN(line.unit_price, stmt.read_i64(4));
    QV_ASSIGN_OR_RETURN(line.default_tax_rate, stmt.read_optional_i64(5));
    out.push_back(std::move(line));
  }
}

}  // namespace

DbResult<std::vector<CatalogLine>> select_catalog_lines_by_profile(Connection& db,
                                                                   std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare(std::string(kLineSelect) + "WHERE profile_id = ?1 ORDER BY sort_order, description"));
  QV_TRY(stmt.bind_all(profile_id));
  return collect_lines(stmt);
}

DbResult<CatalogLine> select_catalog_line_by_id(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(std::string(kLineSelect) + "WHERE id = ?1"));
  QV_TRY(stmt.bind_all(id));
  QV_ASSIGN_OR_RETURN(std::vector<CatalogLine> lines, collect_lines(stmt));
  if (lines.empty()) return unexpected(DbError::not_found());
  return std::move(lines.front());
}

DbResult<void> save_catalog_line_row(Connection& db, const CatalogLine& line) {
  QV_TRY(write_catalog_line_row(db, line, now_unix_secs(db)));
  return {};
}

DbResult<bool> write_catalog_line_row(Connection& db, const CatalogLine& line, std::int64_t edited_at) {
  QV_ASSIGN_OR_RETURN(CachedStatement probe, db.prepare_cached("SELECT 1 FROM catalog_lines WHERE id = ?1"));
  QV_TRY(probe->bind_all(line.id));
  QV_ASSIGN_OR_RETURN(const bool exists, probe->step());
  // The probe was stepped only once, so after finding a row it would still be an open read on the
  // table; the reset ends it before the write.
  probe->reset();
  if (exists) {
    QV_TRY(db.execute(
        "UPDATE catalog_lines SET description = ?2, unit = ?3, unit_price = ?4, tax_rate = ?5, "
        "edited_at = ?6 WHERE id = ?1",
        line.id, line.description, line.unit, line.unit_price, line.default_tax_rate, edited_at));
    return true;
  }
  // ?7 fills both edited_at and created_at. A line inserted with time 1000 and written again with
  // 2000 ends up edited at 2000 and created at 1000.
  QV_TRY(
      db.execute("INSERT INTO catalog_lines(id, profile_id, description, unit, unit_price, "
                 "tax_rate, sort_order, edited_at, created_at)\n"
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, ?7)",
                 line.id, line.profile_id, line.description, line.unit, line.unit_price,
                 line.default_tax_rate, edited_at));
  return false;
}

DbResult<void> delete_catalog_line_row(Connection& db, const std::string& id) {
  return delete_catalog_line_row_at(db, id, now_unix_secs(db));
}

DbResult<void> delete_catalog_line_row_at(Connection& db, const std::string& id, std::int64_t deleted_at) {
  // Holds the deletion record and the row's removal together, so neither stands without the other.
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  QV_TRY(record_deletion(db, DeletedKind::catalog_line, id, deleted_at));
  QV_TRY(db.execute("DELETE FROM catalog_lines WHERE id = ?1", id));
  // The count belongs to the latest write, so this check must directly follow the DELETE.
  // Returning before the release also undoes the deletion record, so an unknown id leaves no
  // trace.
  if (db.changes() == 0) return unexpected(DbError::not_found());
  QV_TRY(sp.release());
  return {};
}

}  // namespace quorvane
