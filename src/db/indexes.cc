#include "db/indexes.h"

#include <array>

#include <vector>

#include "db/document_list.h"
#include "db/indexes_setup.h"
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
//   every derived status, and the foreign key check when a draft is deleted;
// - the parties of a profile by name, and the prefix search on the name
//   (the LIKE test stays a filter over the profile's rows: it ignores ASCII
//   case and has an escape character, so no index can range over it);
// - the catalogue lines of a profile in list order;
// - the check of a typed number, which finds it in every profile ignoring
//   ASCII case (the unique number index is per profile and exact);
// - the check of a PDF file by its digest, compared in lower case;
// - a profile's documents by issue date: the range summary reads a range's
//   documents, not the profile's;
// - a party's documents in creation order: the statement of account;
// - the drafts a recurring schedule made, which the home summary lists (the
//   source column sits after the stored PDF in the row, so testing it row by
//   row would read every PDF);
// - a profile's numbered documents by the prefix and value of their
//   number's trailing digits (the expressions of db/document_briefs.h),
//   with what the register orders them by, so that a register finds the
//   numbers around its range's in the index alone and reads whole rows only
//   for the numbers it prints;
// - a profile's documents that carry no stored PDF into a data pack
//   (drafts and those without a path), and its void documents with a path,
//   with their id: export counts a pack's PDFs before anything is read as
//   the profile's documents less these few, so that only the void ones'
//   bytes are looked for in the stored PDFs' key (the path sits after the
//   layout in the row, so testing it row by row would read every layout).
// - the payments of a month, by date with what their sum needs: the home
//   screen's "paid this month";
// - a profile's documents in one currency in creation order: the
//   documents a credit note may be linked to (the currency first, so that
//   no read of a profile's documents by profile alone takes it), and the
//   earliest one the home screen's kept figures of a currency name;
// - the documents whose kept balance the home screen cannot take (see
//   db/home_figures.h), looked for before every summary.
// The fourth and fifth serve the profile tables
// (profile_table_access_indexes). The records list's follow them
// (document_list_indexes).
constexpr std::array<AccessIndex, 16> kIndexes{{
    {"idx_documents_profile_created",
     "CREATE INDEX IF NOT EXISTS idx_documents_profile_created ON documents(profile_id, "
     "created_at)"},
    {"idx_documents_original",
     "CREATE INDEX IF NOT EXISTS idx_documents_original ON documents(original_doc_id)"},
    {"idx_payments_document",
     "CREATE INDEX IF NOT EXISTS idx_payments_document ON payments(document_id, paid_on)"},
    {"idx_counterparties_profile_name",
     "CREATE INDEX IF NOT EXISTS idx_counterparties_profile_name ON counterparties(profile_id, "
     "name)"},
    {"idx_catalog_lines_profile_order",
     "CREATE INDEX IF NOT EXISTS idx_catalog_lines_profile_order ON catalog_lines(profile_id, "
     "sort_order, description)"},
    {"idx_documents_number_nocase",
     "CREATE INDEX IF NOT EXISTS idx_documents_number_nocase ON documents(number_text COLLATE NOCASE)"},
    {"idx_documents_pdf_sha256_lower",
     "CREATE INDEX IF NOT EXISTS idx_documents_pdf_sha256_lower ON documents(lower(pdf_sha256))"},
    {"idx_documents_profile_issue",
     "CREATE INDEX IF NOT EXISTS idx_documents_profile_issue ON documents(profile_id, issue_date)"},
    {"idx_documents_profile_party",
     "CREATE INDEX IF NOT EXISTS idx_documents_profile_party ON documents(profile_id, party_id, created_at)"},
    {"idx_documents_recurring_drafts",
     "CREATE INDEX IF NOT EXISTS idx_documents_recurring_drafts ON documents(profile_id, created_at) "
     "WHERE status = 'draft' AND recurring_source_id IS NOT NULL"},
    {"idx_documents_profile_number_runs",
     "CREATE INDEX IF NOT EXISTS idx_documents_profile_number_runs ON documents(profile_id, "
     "rtrim(number_text, '0123456789'), CAST(substr(CAST(number_text AS BLOB), "
     "length(CAST(rtrim(number_text, '0123456789') AS BLOB)) + 1) AS INTEGER), type_id, number_text, issue_date, "
     "status, imported_duplicate, created_at) WHERE number_text IS NOT NULL"},
    {"idx_documents_profile_unfiled",
     "CREATE INDEX IF NOT EXISTS idx_documents_profile_unfiled ON documents(profile_id) "
     "WHERE status = 'draft' OR pdf_path IS NULL"},
    {"idx_documents_profile_void_filed",
     "CREATE INDEX IF NOT EXISTS idx_documents_profile_void_filed ON documents(profile_id, id) "
     "WHERE status = 'void' AND pdf_path IS NOT NULL"},
    {"idx_payments_paid_on",
     "CREATE INDEX IF NOT EXISTS idx_payments_paid_on ON payments(paid_on, document_id, amount_minor, id)"},
    {"idx_documents_profile_unkept",
     "CREATE INDEX IF NOT EXISTS idx_documents_profile_unkept ON documents(profile_id) WHERE "
     "typeof(balance_minor) <> 'integer' OR (totals_json IS NOT NULL AND gross_minor IS NULL)"},
    {"idx_documents_profile_currency",
     "CREATE INDEX IF NOT EXISTS idx_documents_profile_currency ON documents(currency, profile_id, created_at)"},
}};

// Made at open by an earlier build and read by nothing now: dropped with
// the same care, so that writes do not keep them up to date for nobody.
constexpr std::array<std::string_view, 7> kRetiredIndexes{{"idx_documents_profile_numbers",
                                                          "idx_documents_profile_pack_pdfs",
                                                          "idx_documents_profile_no_pack_pdf",
                                                          "idx_documents_profile_figures",
                                                          "idx_documents_profile_filed_pdf",
                                                          "idx_documents_profile_open",
                                                          "idx_documents_profile_open_key"}};

}  // namespace

std::span<const AccessIndex> access_indexes() {
  static const std::vector<AccessIndex> all = [] {
    std::vector<AccessIndex> out(kIndexes.begin(), kIndexes.end());
    const std::span<const AccessIndex> listed = document_list_indexes();
    out.insert(out.end(), listed.begin(), listed.end());
    return out;
  }();
  return all;
}

std::span<const AccessIndex> profile_table_access_indexes() {
  return access_indexes().subspan(3, 2);
}

DbResult<void> ensure_access_indexes(Connection& db) {
  {
    QV_ASSIGN_OR_RETURN(Statement version, db.prepare("PRAGMA user_version"));
    QV_ASSIGN_OR_RETURN(const bool row, version.step());
    if (!row) return unexpected(DbError(SqliteError::no_row()));
    QV_ASSIGN_OR_RETURN(const std::int64_t v, version.read_i64(0));
    if (v != kSchemaVersion) return {};
  }
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  for (const AccessIndex& index : access_indexes()) QV_TRY(db.execute(index.sql));
  for (const std::string_view name : kRetiredIndexes) QV_TRY(db.execute("DROP INDEX IF EXISTS " + std::string(name)));
  QV_TRY(sp.release());
  return {};
}

DbResult<void> ensure_access_indexes_at_open(Connection& db) {
  auto made = ensure_access_indexes(db);
  if (!made && db.in_transaction()) return made;
  return {};
}

}  // namespace quorvane
