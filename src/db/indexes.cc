#include "db/indexes.h"

#include <array>

#include "db/migrations.h"

namespace quorvane {

namespace {

// Each one turns a full scan into an index search (the storage benchmark
// prints the query plans):
// - a profile's documents in creation order: the document list, the reports
//   and the pack writer (the number index is partial and serves no list);
// - the credit notes that point at a document: every derived status and
//   open balance reads them;
// - a document's payments by date: the payment list, the payment sum of
//   every derived status, and the foreign key check when a draft is deleted.
constexpr std::array<AccessIndex, 3> kIndexes{{
    {"idx_documents_profile_created",
     "CREATE INDEX IF NOT EXISTS idx_documents_profile_created ON documents(profile_id, created_at)"},
    {"idx_documents_original", "CREATE INDEX IF NOT EXISTS idx_documents_original ON documents(original_doc_id)"},
    {"idx_payments_document", "CREATE INDEX IF NOT EXISTS idx_payments_document ON payments(document_id, paid_on)"},
}};

}  // namespace

std::span<const AccessIndex> access_indexes() { return kIndexes; }

DbResult<void> ensure_access_indexes(Connection& db) {
  {
    QV_ASSIGN_OR_RETURN(Statement version, db.prepare("PRAGMA user_version"));
    QV_ASSIGN_OR_RETURN(const bool row, version.step());
    if (!row) return unexpected(DbError(SqliteError::no_row()));
    QV_ASSIGN_OR_RETURN(const std::int64_t v, version.read_i64(0));
    if (v != kSchemaVersion) return {};
  }
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  for (const AccessIndex& index : kIndexes) QV_TRY(db.execute(index.sql));
  QV_TRY(sp.release());
  return {};
}

DbResult<void> ensure_access_indexes_at_open(Connection& db) {
  auto made = ensure_access_indexes(db);
  if (!made && db.in_transaction()) return made;
  return {};
}

}  // namespace quorvane
