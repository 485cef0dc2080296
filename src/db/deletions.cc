/*
 * Keeps one row per deleted record in the deletions table and reads those rows back, either the
 * time for one kind and id or everything a profile lost. A fixed table ties each kind to the name
 * stored in the kind column and to the query that finds the record's profile. Recording runs that
 * query first and only then writes, so the record must still be stored at that moment.
 */
#include "db/deletions.h"

#include <array>
#include <string>

namespace quorvane {

namespace {

struct KindRow {
  DeletedKind kind;
  std::string_view name;
  // Reads the record's profile; ?1 its id.
  std::string_view profile_sql;
};

// The rows stand in the order of the enumerators, since row_of uses the enum's value as the index:
// payment is 1 and takes the second row. A kind added to the enum needs its row at the same place.
constexpr std::array kKinds = {
    KindRow{DeletedKind::document, record_kinds::kDocument, "SELECT profile_id FROM documents WHERE id = ?1"},
    KindRow{DeletedKind::payment, record_kinds::kPayment,
            "SELECT d.profile_id FROM payments p JOIN documents d ON d.id = p.document_id WHERE p.id = ?1"},
    KindRow{DeletedKind::catalog_line, record_kinds::kCatalogLine,
            "SELECT profile_id FROM catalog_lines WHERE id = ?1"},
    KindRow{DeletedKind::signer, record_kinds::kSigner, "SELECT profile_id FROM signers WHERE id = ?1"},
};

const KindRow& row_of(DeletedKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view deleted_kind_name(DeletedKind kind) { return row_of(kind).name; }

std::optional<DeletedKind> deleted_kind_of(std::string_view name) {
  for (const KindRow& row : kKinds) {
    if (row.name == name) return row.kind;
  }
  return std::nullopt;
}

DbResult<void> record_deletion(Connection& db, DeletedKind kind, std::string_view id, std::int64_t at) {
  std::string profile_id;
  {
    QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(row_of(kind).profile_sql));
    QV_TRY(stmt.bind_all(id));
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    // The record is already gone, or it is a payment whose document is: the join then finds
    // nothing. The call fails before anything is written.
    if (!row) return unexpected(DbError::not_found());
    QV_ASSIGN_OR_RETURN(profile_id, stmt.read_text(0));
  }
  QV_TRY(db.execute(
      "INSERT INTO deletions(kind, id, profile_id, deleted_at) VALUES (?1, ?2, ?3, ?4)\n"
      "ON CONFLICT(kind, id) DO UPDATE SET profile_id = excluded.profile_id, deleted_at = excluded.deleted_at",
      deleted_kind_name(kind), id, profile_id, at));
  return {};
}

DbResult<std::optional<std::int64_t>> deletion_time(Connection& db, DeletedKind kind, std::string_view id) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt,
                      db.prepare_cached("SELECT deleted_at FROM deletions WHERE kind = ?1 AND id = ?2"));
  QV_TRY(stmt->bind_all(deleted_kind_name(kind), id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  if (!row) return std::optional<std::int64_t>{};
  QV_ASSIGN_OR_RETURN(const std::int64_t at, stmt->read_i64(0));
  return std::optional<std::int64_t>{at};
}

DbResult<std::vector<Deletion>> select_deletions_by_profile(Connection& db, std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT kind, id, deleted_at FROM deletions WHERE profile_id = ?1 "
                                                 "ORDER BY kind, id"));
  QV_TRY(stmt.bind_all(profile_id));
  std::vector<Deletion> out;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) break;
    Deletion& d = out.emplace_back();
    // The kind stays the stored text here and is not turned back into a DeletedKind, so a name
    // this table does not know does not fail the read.
    QV_ASSIGN_OR_RETURN(d.kind, stmt.read_text(0));
    QV_ASSIGN_OR_RETURN(d.id, stmt.read_text(1));
    QV_ASSIGN_OR_RETURN(d.deleted_at, stmt.read_i64(2));
  }
  return out;
}

}  // namespace quorvane
