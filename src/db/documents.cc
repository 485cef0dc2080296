#include "db/documents.h"

#include "db/database.h"
#include "model/issuer_snap.h"
#include "model/layout_json.h"
#include "model/line_json.h"
#include "model/party_snap.h"
#include "money/decimal.h"

namespace quorvane {

namespace {

// The one statement's optional text column of the row with `id`; NotFound
// without a row.
DbResult<std::optional<std::string>> optional_text_of(Connection& db, std::string_view sql,
                                                      std::string_view id) {
  // Read once per document in the balance and status loops.
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(sql));
  QV_TRY(stmt->bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  if (!row) return unexpected(DbError::not_found());
  QV_ASSIGN_OR_RETURN(std::optional<std::string> value, stmt->read_optional_text(0));
  return value;
}

// Runs an UPDATE of one row by id; NotFound when it changed none.
DbResult<void> require_changed(Connection& db) {
  if (db.changes() == 0) return unexpected(DbError::not_found());
  return {};
}

bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

template <class T>
DbResult<T> json_column(json::JsonResult<T> read) {
  if (!read) return unexpected(DbError::json(std::move(read).error().message));
  return std::move(read).value();
}

// The JSON texts of a document's nested members, written before any
// statement runs so that a member that cannot be written stores nothing.
struct EncodedDocument {
  std::string party;
  std::string issuer;
  std::string lines;
  std::string layout;
};

DbResult<EncodedDocument> encode_document(const Document& doc) {
  EncodedDocument e;
  write_party_snap_json(e.party, doc.party);
  write_issuer_snap_json(e.issuer, doc.issuer);
  e.lines = encode_line_list_json(doc.lines);
  // Its text would carry null for such a number and never read back.
  if (auto finite = refuse_non_finite_layout(doc.layout); !finite) {
    return unexpected(DbError::json(std::move(finite).error().message));
  }
  e.layout = write_layout_json(doc.layout);
  return e;
}

DbResult<std::vector<Document>> read_documents(Statement& stmt) {
  std::vector<Document> docs;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return docs;
    QV_ASSIGN_OR_RETURN(Document doc, map_document_row(stmt));
    docs.push_back(std::move(doc));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Whole documents

DbResult<Document> map_document_row(const Statement& stmt) {
  Document d;
  {
    QV_ASSIGN_OR_RETURN(const int index, stmt.column_index("status"));
    QV_ASSIGN_OR_RETURN(const std::string status, stmt.read_text(index));
    const std::optional<Status> s = enum_from_name<Status>(status);
    if (!s) return unexpected(DbError(stmt.invalid_column_type(index)));
    d.status = *s;
  }
  {
    std::string text;
    QV_TRY(stmt.read_into("party_json", text));
    QV_ASSIGN_OR_RETURN(d.party, json_column(read_party_snap_from_json_text(text)));
  }
  {
    std::optional<std::string> text;
    QV_TRY(stmt.read_into("issuer_json", text));
    if (text) {
      QV_ASSIGN_OR_RETURN(d.issuer, json_column(read_issuer_snap_from_json_text(*text)));
    }
  }
  {
    std::string text;
    QV_TRY(stmt.read_into("lines_json", text));
    QV_ASSIGN_OR_RETURN(d.lines, json_column(read_line_list_from_json_text(text)));
  }
  {
    std::string text;
    QV_TRY(stmt.read_into("layout_snapshot_json", text));
    QV_ASSIGN_OR_RETURN(d.layout, json_column(read_layout_from_json_text(text)));
  }
  {
    QV_ASSIGN_OR_RETURN(const int index, stmt.column_index("purpose"));
    QV_ASSIGN_OR_RETURN(const std::string purpose, stmt.read_text(index));
    const std::optional<Purpose> p = enum_from_name<Purpose>(purpose);
    if (!p) return unexpected(DbError(stmt.invalid_column_type(index)));
    d.purpose = *p;
  }
  QV_TRY(stmt.read_into("id", d.id));
  QV_TRY(stmt.read_into("profile_id", d.profile_id));
  QV_TRY(stmt.read_into("type_id", d.doc_type_id));
  QV_TRY(stmt.read_into("number_text", d.number_text));
  QV_TRY(stmt.read_into("issue_date", d.issue_date));
  QV_TRY(stmt.read_into("supply_date", d.supply_date));
  QV_TRY(stmt.read_into("due_date", d.due_date));
  QV_TRY(stmt.read_into("valid_until", d.valid_until));
  QV_TRY(stmt.read_into("signer_id", d.signer_id));
  QV_TRY(stmt.read_into("reference", d.reference));
  QV_TRY(stmt.read_into("notes", d.notes));
  QV_TRY(stmt.read_into("currency", d.currency));
  QV_TRY(stmt.read_into("original_doc_id", d.original_doc_id));
  QV_TRY(stmt.read_into("imported_duplicate", d.duplicate_flag));
  return d;
}

DbResult<void> insert_document_row(Connection& db, const Document& doc,
                                   std::optional<std::string_view> party_id, std::int64_t now) {
  QV_ASSIGN_OR_RETURN(const EncodedDocument e, encode_document(doc));
  // Once per row of a batch and per draft of the recurring sweep.
  QV_ASSIGN_OR_RETURN(
      CachedStatement stmt,
      db.prepare_cached(
          "INSERT INTO documents(id, profile_id, type_id, number, number_text, status, "
          "imported_duplicate, party_id, "
          "party_json, issuer_json, currency, issue_date, supply_date, due_date, reference, "
          "notes, lines_json, "
          "totals_json, layout_snapshot_json, original_doc_id, pdf_blob, pdf_sha256, "
          "pdf_path, issued_at, "
          "recurring_source_id, created_at, updated_at, valid_until, signer_id) "
          "VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, "
          "?16, NULL, ?17, ?18, "
          "NULL, NULL, NULL, NULL, NULL, ?19, ?19, ?20, ?21)"));
  QV_TRY(stmt->bind_all(doc.id, doc.profile_id, doc.doc_type_id, doc.number_text,
                        enum_name(doc.status), doc.duplicate_flag, party_id, e.party, e.issuer,
                        doc.currency, doc.issue_date, doc.supply_date, doc.due_date, doc.reference,
                        doc.notes, e.lines, e.layout, doc.original_doc_id, now, doc.valid_until,
                        doc.signer_id));
  QV_TRY(stmt->run());
  return {};
}

const std::string_view kInsertImportedDocumentSql =
    "INSERT INTO documents(id, profile_id, type_id, number, number_text, status, imported_duplicate, party_id, "
    "party_json, issuer_json, currency, issue_date, supply_date, due_date, reference, notes, lines_json, "
    "totals_json, layout_snapshot_json, original_doc_id, pdf_blob, pdf_sha256, pdf_path, issued_at, "
    "recurring_source_id, created_at, updated_at, valid_until, signer_id, void_reason) "
    "VALUES (?1, ?2, ?3, ?22, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?23, ?17, ?18, "
    "NULL, NULL, NULL, NULL, ?24, ?19, ?19, ?20, ?21, ?25)";

DbResult<void> insert_imported_document_row(Statement& stmt, const Document& doc,
                                            std::optional<std::string_view> party_id,
                                            const ImportedDocumentColumns& extra, std::int64_t now) {
  QV_ASSIGN_OR_RETURN(const EncodedDocument e, encode_document(doc));
  std::optional<std::string> totals;
  if (extra.totals != nullptr) totals = write_totals_json(*extra.totals);
  const std::optional<std::string> reason =
      extra.void_reason ? normalise_void_reason(*extra.void_reason) : std::nullopt;
  const auto ran = [&]() -> DbResult<void> {
    QV_TRY(stmt.bind_all(doc.id, doc.profile_id, doc.doc_type_id, doc.number_text, enum_name(doc.status),
                         doc.duplicate_flag, party_id, e.party, e.issuer, doc.currency, doc.issue_date,
                         doc.supply_date, doc.due_date, doc.reference, doc.notes, e.lines, e.layout,
                         doc.original_doc_id, now, doc.valid_until, doc.signer_id, extra.number, totals,
                         extra.recurring_source_id, reason));
    QV_TRY(stmt.run());
    return {};
  }();
  stmt.reset();
  return ran;
}

DbResult<void> save_draft_row(Connection& db, const Document& doc,
                              std::optional<std::string_view> party_id) {
  // Drafts stay drafts: a status moves only through the status commands and
  // issuing, so a document never becomes issued here without its number,
  // totals and PDF.
  if (doc.status != Status::draft) return unexpected(DbError::not_draft());
  // The status read and the write stand together.
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  std::optional<std::string> stored;
  {
    QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT status FROM documents WHERE id = ?1"));
    QV_TRY(stmt.bind_all(doc.id));
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (row) {
      QV_ASSIGN_OR_RETURN(stored, stmt.read_text(0));
    }
  }
  if (!stored) {
    QV_TRY(insert_document_row(db, doc, party_id, now_unix_secs(db)));
  } else if (*stored != enum_name(Status::draft)) {
    return unexpected(DbError::not_draft());
  } else {
    QV_ASSIGN_OR_RETURN(const EncodedDocument e, encode_document(doc));
    QV_TRY(db.execute(
        "UPDATE documents SET type_id = ?2, status = ?3, party_id = ?4, party_json = ?5, "
        "issuer_json = ?6, "
        "currency = ?7, issue_date = ?8, supply_date = ?9, due_date = ?10, reference = ?11, notes "
        "= ?12, "
        "lines_json = ?13, layout_snapshot_json = ?14, original_doc_id = ?15, updated_at = ?16, "
        "valid_until = ?17, signer_id = ?18 WHERE id = ?1",
        doc.id, doc.doc_type_id, enum_name(doc.status), party_id, e.party, e.issuer, doc.currency,
        doc.issue_date, doc.supply_date, doc.due_date, doc.reference, doc.notes, e.lines, e.layout,
        doc.original_doc_id, now_unix_secs(db), doc.valid_until, doc.signer_id));
  }
  QV_TRY(sp.release());
  return {};
}

DbResult<Document> select_document_by_id(Connection& db, std::string_view id) {
  static const std::string kSql = std::string(kDocumentSelect) + " WHERE d.id = ?1";
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kSql));
  QV_TRY(stmt->bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  if (!row) return unexpected(DbError::not_found());
  return map_document_row(*stmt);
}

DbResult<std::vector<Document>> select_documents_by_profile(Connection& db,
                                                            std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare(std::string(kDocumentSelect) +
                                 " WHERE d.profile_id = ?1 ORDER BY d.created_at, d.rowid"));
  QV_TRY(stmt.bind_all(profile_id));
  return read_documents(stmt);
}

DbResult<std::vector<Document>> select_documents_by_party(Connection& db,
                                                          std::string_view profile_id,
                                                          std::string_view party_id) {
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare(std::string(kDocumentSelect) +
                 " WHERE d.profile_id = ?1 AND d.party_id = ?2 ORDER BY d.created_at"));
  QV_TRY(stmt.bind_all(profile_id, party_id));
  return read_documents(stmt);
}

DbResult<std::vector<Document>> select_recurring_drafts(Connection& db,
                                                        std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare(std::string(kDocumentSelect) +
                                 " WHERE d.profile_id = ?1 AND d.recurring_source_id IS NOT NULL "
                                 "AND d.status = 'draft' ORDER BY d.created_at"));
  QV_TRY(stmt.bind_all(profile_id));
  return read_documents(stmt);
}

DbResult<std::optional<RecurringCopy>> select_latest_recurring_copy(Connection& db,
                                                                    std::string_view source_id) {
  // The party link rides as a 21st column after the document's twenty.
  std::string sql(kDocumentSelect);
  sql.insert(sql.find(" FROM documents d"), ", d.party_id");
  sql +=
      " WHERE d.recurring_source_id = ?1 AND d.status != 'void' ORDER BY d.created_at DESC, "
      "d.rowid DESC LIMIT 1";
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(sql));
  QV_TRY(stmt.bind_all(source_id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<RecurringCopy>();
  RecurringCopy copy;
  QV_ASSIGN_OR_RETURN(copy.document, map_document_row(stmt));
  QV_ASSIGN_OR_RETURN(copy.party_id, stmt.read_optional_text(20));
  return std::optional<RecurringCopy>(std::move(copy));
}

// ---------------------------------------------------------------------------
// Single columns and status

DbResult<void> mark_document_issued_row(Connection& db, std::string_view id,
                                        const DocumentIssueRecord& r) {
  const std::int64_t now = now_unix_secs(db);
  // Cached: a batch marks one row after another.
  QV_ASSIGN_OR_RETURN(
      CachedStatement stmt,
      db.prepare_cached("UPDATE documents SET status = 'issued', issuer_json = ?2, layout_snapshot_json = "
                        "?3, totals_json = ?4, "
                        "pdf_blob = ?5, pdf_sha256 = ?6, pdf_path = ?7, issued_at = ?8, updated_at = ?8 "
                        "WHERE id = ?1 AND status = 'draft'"));
  QV_TRY(stmt->bind_all(id, r.issuer_json, r.layout_json, r.totals_json, SqlBlob{r.pdf_bytes}, r.pdf_sha256,
                        r.pdf_path, now));
  QV_TRY(stmt->run());
  if (db.changes() != 1) return unexpected(DbError::not_draft());
  return {};
}

DbResult<bool> count_documents_with_number(Connection& db, std::string_view profile_id,
                                           std::string_view number_text) {
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare("SELECT COUNT(*) FROM documents WHERE profile_id = ?1 AND number_text = ?2 AND "
                 "imported_duplicate = 0"));
  QV_TRY(stmt.bind_all(profile_id, number_text));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  QV_ASSIGN_OR_RETURN(const std::int64_t count, stmt.read_i64(0));
  return count > 0;
}

DbResult<void> update_document_totals_json(Connection& db, std::string_view id,
                                           const Totals& totals) {
  QV_TRY(db.execute("UPDATE documents SET totals_json = ?1 WHERE id = ?2",
                    write_totals_json(totals), id));
  return {};
}

DbResult<void> update_document_pdf_row(Connection& db, std::string_view id,
                                       std::span<const std::uint8_t> pdf, std::string_view sha256,
                                       std::string_view path) {
  QV_TRY(
      db.execute("UPDATE documents SET pdf_blob = ?1, pdf_sha256 = ?2, pdf_path = ?3 WHERE id = ?4",
                 SqlBlob{pdf}, sha256, path, id));
  return {};
}

const std::string_view kUpdateDocumentPdfSql =
    "UPDATE documents SET pdf_blob = ?1, pdf_sha256 = ?2, pdf_path = ?3 WHERE id = ?4";

DbResult<void> run_document_pdf_update(Statement& stmt, std::string_view id, std::span<const std::uint8_t> pdf,
                                       std::string_view sha256, std::string_view path) {
  const auto ran = [&]() -> DbResult<void> {
    QV_TRY(stmt.bind_all(SqlBlob{pdf}, sha256, path, id));
    QV_TRY(stmt.run());
    return {};
  }();
  stmt.reset();
  return ran;
}

DbResult<void> update_document_pdf_path(Connection& db, std::string_view id, std::string_view path) {
  QV_TRY(db.execute("UPDATE documents SET pdf_path = ?1 WHERE id = ?2", path, id));
  return {};
}

std::optional<std::string> normalise_void_reason(std::optional<std::string_view> reason) {
  if (!reason) return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(*reason);
  if (trimmed.empty()) return std::nullopt;
  std::size_t chars = 0;
  std::size_t end = 0;
  for (; end < trimmed.size(); ++end) {
    if (is_utf8_continuation(trimmed[end])) continue;
    if (chars == kMaxVoidReasonChars) break;
    ++chars;
  }
  return std::string(trimmed.substr(0, end));
}

DbResult<void> update_document_void_reason(Connection& db, std::string_view id,
                                           std::string_view reason) {
  QV_TRY(db.execute("UPDATE documents SET void_reason = ?1 WHERE id = ?2",
                    normalise_void_reason(reason), id));
  return {};
}

DbResult<void> update_document_recurring_source(Connection& db, std::string_view id,
                                                std::string_view source_id) {
  QV_ASSIGN_OR_RETURN(
      CachedStatement stmt,
      db.prepare_cached("UPDATE documents SET recurring_source_id = ?1 WHERE id = ?2"));
  QV_TRY(stmt->bind_all(source_id, id));
  QV_TRY(stmt->run());
  return {};
}

DbResult<void> update_document_status(Connection& db, std::string_view id, Status status) {
  QV_TRY(db.execute("UPDATE documents SET status = ?1, updated_at = ?2 WHERE id = ?3",
                    enum_name(status), now_unix_secs(db), id));
  return require_changed(db);
}

DbResult<void> void_document_row(Connection& db, std::string_view id,
                                 std::optional<std::string_view> reason) {
  QV_TRY(db.execute(
      "UPDATE documents SET status = ?1, void_reason = ?2, updated_at = ?3 WHERE id = ?4",
      enum_name(Status::void_), normalise_void_reason(reason), now_unix_secs(db), id));
  return require_changed(db);
}

DbResult<void> delete_draft_document(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  {
    QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT status FROM documents WHERE id = ?1"));
    QV_TRY(stmt.bind_all(id));
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return unexpected(DbError::not_found());
    QV_ASSIGN_OR_RETURN(const std::string status, stmt.read_text(0));
    if (status != enum_name(Status::draft)) return unexpected(DbError::not_draft());
  }
  QV_TRY(db.execute("DELETE FROM documents WHERE id = ?1", id));
  QV_TRY(sp.release());
  return {};
}

DbResult<void> set_document_original(Connection& db, std::string_view note_id,
                                     std::string_view original_id) {
  QV_TRY(db.execute("UPDATE documents SET original_doc_id = ?1, updated_at = ?2 WHERE id = ?3",
                    original_id, now_unix_secs(db), note_id));
  return require_changed(db);
}

// ---------------------------------------------------------------------------
// Reads of single columns

DbResult<std::optional<StoredPdf>> select_document_pdf(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT status, pdf_blob, pdf_path FROM documents WHERE id = ?1"));
  QV_TRY(stmt.bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError::not_found());
  QV_ASSIGN_OR_RETURN(const std::string status, stmt.read_text(0));
  // A draft's columns are not even read: what they hold means nothing yet.
  if (status == enum_name(Status::draft)) return std::optional<StoredPdf>();
  if (stmt.column_kind(1) == ValueKind::Null || stmt.column_kind(2) == ValueKind::Null) {
    return std::optional<StoredPdf>();
  }
  StoredPdf pdf;
  QV_ASSIGN_OR_RETURN(pdf.bytes, stmt.read_blob(1));
  QV_ASSIGN_OR_RETURN(pdf.path, stmt.read_text(2));
  return std::optional<StoredPdf>(std::move(pdf));
}

DbResult<std::optional<Totals>> select_document_totals(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(std::optional<std::string> text,
                      optional_text_of(db, "SELECT totals_json FROM documents WHERE id = ?1", id));
  if (!text) return std::optional<Totals>();
  auto totals = read_totals_from_json_text(*text);
  if (!totals) return unexpected(DbError::json(std::move(totals).error().message));
  return std::optional<Totals>(std::move(*totals));
}

DbResult<std::optional<std::string>> select_document_party_id(Connection& db, std::string_view id) {
  return optional_text_of(db, "SELECT party_id FROM documents WHERE id = ?1", id);
}

DbResult<std::optional<std::string>> select_document_pdf_sha256(Connection& db,
                                                                std::string_view id) {
  return optional_text_of(db, "SELECT pdf_sha256 FROM documents WHERE id = ?1", id);
}

DbResult<std::optional<std::string>> select_document_recurring_source(Connection& db,
                                                                      std::string_view id) {
  return optional_text_of(db, "SELECT recurring_source_id FROM documents WHERE id = ?1", id);
}

DbResult<std::map<std::string, std::string>> select_void_reasons_by_profile(
    Connection& db, std::string_view profile_id) {
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT id, void_reason FROM documents WHERE profile_id = ?1 AND "
                                 "void_reason IS NOT NULL"));
  QV_TRY(stmt.bind_all(profile_id));
  std::map<std::string, std::string> reasons;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return reasons;
    QV_ASSIGN_OR_RETURN(std::string id, stmt.read_text(0));
    QV_ASSIGN_OR_RETURN(std::string reason, stmt.read_text(1));
    reasons.insert_or_assign(std::move(id), std::move(reason));
  }
}

SqlResult<std::optional<std::string>> map_document_id_row(Statement& stmt) {
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<std::string>();
  QV_ASSIGN_OR_RETURN(std::string id, stmt.read_text(0));
  return std::optional<std::string>(std::move(id));
}

SqlResult<std::vector<std::string>> collect_document_ids(Statement& stmt) {
  std::vector<std::string> ids;
  for (;;) {
    QV_ASSIGN_OR_RETURN(std::optional<std::string> id, map_document_id_row(stmt));
    if (!id) return ids;
    ids.push_back(std::move(*id));
  }
}

DbResult<std::vector<std::string>> select_credit_notes_for_original(Connection& db,
                                                                    std::string_view original_id) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt,
                      db.prepare_cached("SELECT id FROM documents WHERE original_doc_id = ?1 AND "
                                        "status IN ('issued', 'sent')"));
  QV_TRY(stmt->bind_all(original_id));
  QV_ASSIGN_OR_RETURN(std::vector<std::string> ids, collect_document_ids(*stmt));
  return ids;
}

}  // namespace quorvane
