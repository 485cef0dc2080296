/*
 * Writes and reads the rows of `documents` and `document_pdfs` over a connection the caller
 * supplies. One column table per database table yields the select, insert and update texts as well
 * as the binding and reading of their values, so the SQL and the C++ members cannot drift apart.
 * Whole documents pass through that table; issuing, voiding, numbering and linking use single
 * statements that touch a few columns. A stored PDF is split: its bytes in one table, its path and
 * digest in the document's row, and the writes that set both do so in that order of dependence.
 * Writes that must stand together run inside a savepoint, released as their last step.
 */
#include "db/documents.h"

#include <limits>

#include "db/column_table.h"
#include "db/database.h"
#include "db/deletions.h"
#include "db/gross_sql.h"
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
  // There are two kinds of absence here: an id without a row is the NotFound error, while a row
  // whose column is NULL succeeds with an empty optional. The callers that read totals, paths,
  // digests and links pass both on unchanged.
  QV_TRY(stmt->bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  if (!row) return unexpected(DbError::not_found());
  QV_ASSIGN_OR_RETURN(std::optional<std::string> value, stmt->read_optional_text(0));
  return value;
}

// After an UPDATE of one row by id: NotFound when it changed none.
DbResult<void> require_changed(Connection& db) {
  // The count belongs to the latest write on the connection, so this has to be called straight
  // after the statement it judges. SQLite counts a row the UPDATE matched even when the new values
  // equal the old ones, so writing the same status twice is not NotFound.
  if (db.changes() == 0) return unexpected(DbError::not_found());
  return {};
}

// In UTF-8 the bytes after a character's first have the top bits 10. The two bytes of é are 0xC3
// and 0xA9: 0xC3 & 0xC0 is 0xC0, a first byte, and 0xA9 & 0xC0 is 0x80, a continuation.
bool is_utf8_continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }

// Turns a failed JSON read into a database error that keeps the parser's message, so that the
// column readers can return it with QV_ASSIGN_OR_RETURN like any failed read.
template <class T>
DbResult<T> json_column(json::JsonResult<T> read) {
  if (!read) return unexpected(DbError::json(std::move(read).error().message));
  return std::move(read).value();
}

// What a documents row is written from: the record, its party link and,
// for an import, the columns the record does not hold.
struct DocumentWrite {
  // Held by reference, as the party link is held by view: a write is built for one bind call and
  // must not outlive the document it was made from.
  const Document& record;
  std::optional<std::string_view> party_id{};
  // Null except for an import's insert. The binders of the import's columns follow it without a
  // check, so they may run only where it was set.
  const ImportedDocumentColumns* extra = nullptr;
};

using columns::Fill;
using DocumentColumn = columns::Column<DocumentWrite, Document>;

// The member is a template argument and not a stored value, so each column gets its own pair of
// plain function pointers and the whole table can be a compile-time constant.
template <auto Member>
constexpr DocumentColumn member_column(std::string_view name, bool updated) {
  return {.name = name,
          .updated = updated,
          .bind = &columns::bind_member<DocumentWrite, Member>,
          .read = &columns::read_member<Document, Member>};
}

// The status is stored under its enum name, the same text that `save_draft_row` and
// `delete_draft_document_at` compare the stored column with.
DbResult<void> bind_status(Statement& stmt, int index, const DocumentWrite& w) {
  QV_TRY(stmt.bind(index, enum_name(w.record.status)));
  return {};
}

DbResult<void> bind_party_json(Statement& stmt, int index, const DocumentWrite& w) {
  std::string text;
  write_party_snap_json(text, w.record.party);
  QV_TRY(stmt.bind(index, text));
  return {};
}

DbResult<void> read_party_json(const Statement& stmt, int index, Document& d) {
  QV_ASSIGN_OR_RETURN(const std::string text, stmt.read_text(index));
  // Text that does not parse fails the read of the whole row, and so of the list the row belongs
  // to; no document comes back with a party left half filled.
  QV_ASSIGN_OR_RETURN(d.party, json_column(read_party_snap_from_json_text(text)));
  return {};
}

DbResult<void> bind_issuer_json(Statement& stmt, int index, const DocumentWrite& w) {
  std::string text;
  write_issuer_snap_json(text, w.record.issuer);
  QV_TRY(stmt.bind(index, text));
  return {};
}

// NULL reads as the empty issuer snapshot.
DbResult<void> read_issuer_json(const Statement& stmt, int index, Document& d) {
  QV_ASSIGN_OR_RETURN(const std::optional<std::string> text, stmt.read_optional_text(index));
  // Without text the member stays as `map_document_row` made it, a default-constructed issuer.
  // Text that is present but does not parse is still an error.
  if (text) {
    QV_ASSIGN_OR_RETURN(d.issuer, json_column(read_issuer_snap_from_json_text(*text)));
  }
  return {};
}

DbResult<void> bind_lines_json(Statement& stmt, int index, const DocumentWrite& w) {
  QV_TRY(stmt.bind(index, encode_line_list_json(w.record.lines)));
  return {};
}

DbResult<void> read_lines_json(const Statement& stmt, int index, Document& d) {
  QV_ASSIGN_OR_RETURN(const std::string text, stmt.read_text(index));
  // The column is read as required text: unlike the issuer, a document's lines have no reading for
  // NULL.
  QV_ASSIGN_OR_RETURN(d.lines, json_column(read_line_list_from_json_text(text)));
  return {};
}

DbResult<void> bind_layout_json(Statement& stmt, int index, const DocumentWrite& w) {
  // Its text would carry null for such a number and never read back.
  if (auto finite = refuse_non_finite_layout(w.record.layout); !finite) {
    // Refusing at the write keeps the failure with the save that caused it; otherwise the row
    // would be stored and every later read of it would fail.
    return unexpected(DbError::json(std::move(finite).error().message));
  }
  QV_TRY(stmt.bind(index, write_layout_json(w.record.layout)));
  return {};
}

DbResult<void> read_layout_json(const Statement& stmt, int index, Document& d) {
  QV_ASSIGN_OR_RETURN(const std::string text, stmt.read_text(index));
  QV_ASSIGN_OR_RETURN(d.layout, json_column(read_layout_from_json_text(text)));
  return {};
}

DbResult<void> bind_party_id(Statement& stmt, int index, const DocumentWrite& w) {
  QV_TRY(stmt.bind(index, w.party_id));
  return {};
}

// The import's columns; bound only by the import's insert, which has them.
DbResult<void> bind_number(Statement& stmt, int index, const DocumentWrite& w) {
  QV_TRY(stmt.bind(index, w.extra->number));
  return {};
}

DbResult<void> bind_totals_json(Statement& stmt, int index, const DocumentWrite& w) {
  std::optional<std::string> text;
  // An import without totals binds the empty optional, not an empty JSON object, so that
  // `select_document_totals` later reports no totals instead of failing on the text.
  if (w.extra->totals != nullptr) text = write_totals_json(*w.extra->totals);
  QV_TRY(stmt.bind(index, text));
  return {};
}

DbResult<void> bind_recurring_source(Statement& stmt, int index, const DocumentWrite& w) {
  QV_TRY(stmt.bind(index, w.extra->recurring_source_id));
  return {};
}

DbResult<void> bind_created_at(Statement& stmt, int index, const DocumentWrite& w) {
  QV_TRY(stmt.bind(index, w.extra->created_at));
  return {};
}

DbResult<void> bind_issued_at(Statement& stmt, int index, const DocumentWrite& w) {
  QV_TRY(stmt.bind(index, w.extra->issued_at));
  return {};
}

DbResult<void> bind_void_reason(Statement& stmt, int index, const DocumentWrite& w) {
  // An imported reason goes through the same trimming and length limit as one given when voiding,
  // so the column holds one form whichever way it was written.
  const std::optional<std::string> reason =
      w.extra->void_reason ? normalise_void_reason(*w.extra->void_reason) : std::nullopt;
  QV_TRY(stmt.bind(index, reason));
  return {};
}

// Every column of `documents`, and the type's purpose that a document
// takes, in the order the select lists them. A row is inserted with every
// column, and a draft's save sets the `updated` ones; the single-column
// writes below set the rest.
constexpr std::array kDocumentColumns{
    member_column<&Document::id>("id", false),
    member_column<&Document::profile_id>("profile_id", false),
    member_column<&Document::doc_type_id>("type_id", true),
    member_column<&Document::number_text>("number_text", false),
    DocumentColumn{.name = "status",
                   .updated = true,
                   .bind = &bind_status,
                   .read = &columns::read_enum_member<Document, &Document::status>,
                   .read_first = true},
    member_column<&Document::duplicate_flag>("imported_duplicate", false),
    DocumentColumn{
        .name = "party_json", .updated = true, .bind = &bind_party_json, .read = &read_party_json, .read_first = true},
    DocumentColumn{.name = "issuer_json",
                   .updated = true,
                   .bind = &bind_issuer_json,
                   .read = &read_issuer_json,
                   .read_first = true},
    member_column<&Document::currency>("currency", true),
    member_column<&Document::issue_date>("issue_date", true),
    member_column<&Document::supply_date>("supply_date", true),
    member_column<&Document::due_date>("due_date", true),
    member_column<&Document::reference>("reference", true),
    member_column<&Document::notes>("notes", true),
    DocumentColumn{
        .name = "lines_json", .updated = true, .bind = &bind_lines_json, .read = &read_lines_json, .read_first = true},
    DocumentColumn{.name = "layout_snapshot_json",
                   .updated = true,
                   .bind = &bind_layout_json,
                   .read = &read_layout_json,
                   .read_first = true},
    member_column<&Document::original_doc_id>("original_doc_id", true),
    DocumentColumn{.name = "purpose",
                   .read = &columns::read_enum_member<Document, &Document::purpose>,
                   .read_first = true,
                   .joined = "t.purpose"},
    member_column<&Document::valid_until>("valid_until", true),
    member_column<&Document::signer_id>("signer_id", true),
    DocumentColumn{.name = "party_id", .updated = true, .bind = &bind_party_id},
    DocumentColumn{.name = "number", .insert = Fill::Extra, .bind = &bind_number},
    DocumentColumn{.name = "totals_json", .insert = Fill::Extra, .bind = &bind_totals_json},
    DocumentColumn{.name = "pdf_sha256", .insert = Fill::Null},
    DocumentColumn{.name = "pdf_path", .insert = Fill::Null},
    DocumentColumn{.name = "issued_at", .insert = Fill::Extra, .bind = &bind_issued_at},
    DocumentColumn{.name = "recurring_source_id", .insert = Fill::Extra, .bind = &bind_recurring_source},
    DocumentColumn{.name = "created_at", .insert = Fill::ExtraOrTime, .bind = &bind_created_at},
    DocumentColumn{.name = "updated_at", .insert = Fill::Time, .updated = true},
    DocumentColumn{.name = "void_reason", .insert = Fill::Extra, .bind = &bind_void_reason},
    // Kept by the schema's triggers from the totals, payments and credit
    // notes (db/migrations.cc); no write of a record sets them (issuing
    // writes them only as the triggers then make them again).
    DocumentColumn{.name = "gross_minor", .insert = Fill::Null},
    DocumentColumn{.name = "balance_minor", .insert = Fill::Zero},
    // Moved by the user's saves of a draft alone (set_document_edited_at).
    DocumentColumn{.name = "edited_at", .insert = Fill::Zero},
};
// The select, both inserts, the draft's update and the matching binds and reads all take this one
// span. Adding a column to it changes all of them together, so its flags decide whether a draft's
// save overwrites the column.
constexpr std::span<const DocumentColumn> kDocumentTable{kDocumentColumns};

// The aliases are part of the contract: `d.` prefixes the document's own columns, and `t` must be
// the type's alias because the purpose column is named `t.purpose`. The callers add their WHERE
// after this text, and `select_latest_recurring_copy` looks for its FROM clause by the exact
// wording.
constexpr auto kDocumentSelectText = [] {
  columns::SqlText<columns::kSqlCapacity> sql;
  sql += "SELECT ";
  columns::append_select_list(sql, kDocumentTable, "d.");
  // An inner join: a document is returned only along with its type's row, from which its purpose
  // comes.
  sql += " FROM documents d JOIN doc_types t ON t.id = d.type_id";
  return sql;
}();
constexpr auto kInsertDocumentText = columns::insert_sql("documents", kDocumentTable, false);
// The last argument says whether the import's own columns are filled from the write. It must agree
// with the flag given to `bind_insert` for the same statement: false in `insert_document_row`,
// true in `insert_imported_document_row`.
constexpr auto kInsertImportedDocumentText = columns::insert_sql("documents", kDocumentTable, true);
// Sets the columns marked `updated` and finds the row by `id`. The number, the duplicate flag and
// the creation time are not among them, so a draft's save leaves those as stored, whatever the
// record holds.
constexpr auto kUpdateDraftText = columns::update_sql("documents", kDocumentTable, "id");

// What a stored PDF row is written from.
struct DocumentPdfWrite {
  // Both members are views, so the id and the bytes must stay alive until the statement has run.
  std::string_view document_id;
  std::span<const std::uint8_t> bytes;
};

using DocumentPdfColumn = columns::Column<DocumentPdfWrite, StoredPdf>;

DbResult<void> bind_pdf_document_id(Statement& stmt, int index, const DocumentPdfWrite& w) {
  QV_TRY(stmt.bind(index, w.document_id));
  return {};
}

DbResult<void> bind_pdf_blob(Statement& stmt, int index, const DocumentPdfWrite& w) {
  QV_TRY(stmt.bind(index, SqlBlob{w.bytes}));
  return {};
}

DbResult<void> read_pdf_blob(const Statement& stmt, int index, StoredPdf& pdf) {
  QV_ASSIGN_OR_RETURN(pdf.bytes, stmt.read_blob(index));
  return {};
}

// Every column of `document_pdfs`: the bytes of an issued document's PDF,
// kept apart from its row so that the walks over a profile's rows never
// read them. The path stays in the row beside the digest.
constexpr std::array kDocumentPdfColumns{
    DocumentPdfColumn{.name = "document_id", .bind = &bind_pdf_document_id},
    DocumentPdfColumn{.name = "pdf_blob", .updated = true, .bind = &bind_pdf_blob, .read = &read_pdf_blob},
};
constexpr std::span<const DocumentPdfColumn> kDocumentPdfTable{kDocumentPdfColumns};

// A document has at most one stored PDF: writing it again replaces it.
constexpr auto kSaveDocumentPdfText = [] {
  auto sql = columns::insert_sql("document_pdfs", kDocumentPdfTable, false);
  // The upsert updates the existing row in place, where a REPLACE would delete it and insert
  // another. `StoredPdfWriter::open` uses the same clause with its own zero-filled value.
  sql += " ON CONFLICT(document_id) DO UPDATE SET pdf_blob = excluded.pdf_blob";
  return sql;
}();

constexpr auto kSelectDocumentPdfText = [] {
  columns::SqlText<columns::kSqlCapacity> sql;
  // `select_document_pdf` reads the status at index 0 and the path at index 1, so these two must
  // stay in front of the columns the table appends.
  sql += "SELECT d.status, d.pdf_path, ";
  columns::append_select_list(sql, kDocumentPdfTable, "p.");
  // A left join, so that a document without stored bytes still gives a row, with a NULL blob. That
  // keeps "no PDF" apart from "no such document", which gives no row at all.
  sql += " FROM documents d LEFT JOIN document_pdfs p ON p.document_id = d.id WHERE d.id = ?1";
  return sql;
}();

DbResult<void> save_document_pdf_row(Connection& db, std::string_view id, std::span<const std::uint8_t> pdf) {
  // Cached: a batch and an import store one PDF after another.
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kSaveDocumentPdfText.view()));
  // The 0 stands where other inserts pass the current time; neither column of this table is filled
  // from it.
  QV_TRY(columns::bind_insert(*stmt, kDocumentPdfTable, DocumentPdfWrite{.document_id = id, .bytes = pdf}, 0,
                              false));
  QV_TRY(stmt->run());
  return {};
}

// Runs a bound statement to its end. The first row that cannot be read ends it with that error, so
// a caller gets the full list or none of it.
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

constinit const std::string_view kDocumentSelect = kDocumentSelectText.view();

std::vector<std::string_view> documents_column_names() { return columns::own_column_names(kDocumentTable); }

std::vector<std::string_view> document_pdfs_column_names() { return columns::own_column_names(kDocumentPdfTable); }

// Reads the row the statement stands on and does not step it: the caller steps first and has seen
// that there is a row. The statement must come from `kDocumentSelect`; columns added after its own
// are left alone.
DbResult<Document> map_document_row(const Statement& stmt) {
  Document d;
  QV_TRY(columns::read_row(stmt, kDocumentTable, d));
  return d;
}

// Inserts without looking for an existing row or checking the status; `save_draft_row` does both
// before it comes here. The number, totals and issue time are not taken from the record, since
// `DocumentWrite` has no import columns here.
DbResult<void> insert_document_row(Connection& db, const Document& doc,
                                   std::optional<std::string_view> party_id, std::int64_t now) {
  // Once per row of a batch and per draft of the recurring sweep.
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kInsertDocumentText.view()));
  QV_TRY(columns::bind_insert(*stmt, kDocumentTable, DocumentWrite{.record = doc, .party_id = party_id}, now,
                              false));
  QV_TRY(stmt->run());
  return {};
}

// Published so that the caller can prepare it once and hand the same statement to
// `insert_imported_document_row` for one document after another.
constinit const std::string_view kInsertImportedDocumentSql = kInsertImportedDocumentText.view();

DbResult<void> insert_imported_document_row(Statement& stmt, const Document& doc,
                                            std::optional<std::string_view> party_id,
                                            const ImportedDocumentColumns& extra, std::int64_t now) {
  // A document made before its pack carried the time was made now.
  ImportedDocumentColumns written = extra;
  // Filled in on a copy, as the caller's columns are const. A pack without a time, imported at
  // 1700000000, gives a row created at 1700000000; a pack that carries 1600000000 keeps that as
  // its creation time.
  if (!written.created_at) written.created_at = now;
  // The lambda catches the early returns of QV_TRY, so that the reset below is reached on failure
  // as well as on success.
  const auto ran = [&]() -> DbResult<void> {
    QV_TRY(columns::bind_insert(stmt, kDocumentTable,
                                DocumentWrite{.record = doc, .party_id = party_id, .extra = &written}, now, true));
    QV_TRY(stmt.run());
    return {};
  }();
  // The statement is the caller's and serves the next document too: it has to be reset even after
  // a failed row, or the next bind would meet a statement still in use.
  stmt.reset();
  return ran;
}

// Inserts the draft if its id is new and otherwise updates it, provided the stored row is still a
// draft. The party link is written either way, so a save that passes none does not keep the link
// stored before. Both the given record and the stored row must be drafts: the record may be an old
// copy of a document issued since.
DbResult<void> save_draft_row(Connection& db, const Document& doc,
                              std::optional<std::string_view> party_id) {
  // Drafts stay drafts: a status moves only through the status commands and
  // issuing, so a document never becomes issued here without its number,
  // totals and PDF.
  if (doc.status != Status::draft) return unexpected(DbError::not_draft());
  // The status read and the write stand together.
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  // Stays empty when no row has the id, which is what tells an insert from an update below. The
  // inner block ends the reading statement before anything is written.
  std::optional<std::string> stored;
  {
    QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT status FROM documents WHERE id = ?1"));
    QV_TRY(stmt.bind_all(doc.id));
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (row) {
      QV_ASSIGN_OR_RETURN(stored, stmt.read_text(0));
    }
  }
  // Taken once, so that the row's own times and its `edited_at` mark carry the same second.
  const std::int64_t now = now_unix_secs(db);
  if (!stored) {
    QV_TRY(insert_document_row(db, doc, party_id, now));
  } else if (*stored != enum_name(Status::draft)) {
    // Leaves before any write, with the savepoint unreleased.
    return unexpected(DbError::not_draft());
  } else {
    QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(kUpdateDraftText.view()));
    QV_TRY(columns::bind_update(stmt, kDocumentTable, "id", DocumentWrite{.record = doc, .party_id = party_id},
                                now));
    QV_TRY(stmt.run());
  }
  // Only the user's own saves count as edits of a draft: a restore keeps
  // whichever copy was saved later.
  QV_TRY(set_document_edited_at(db, doc.id, now));
  QV_TRY(sp.release());
  return {};
}

// Does not report an id without a row. The time is the caller's, and `updated_at` stays as it is,
// so the mark can be set to a time other than now.
DbResult<void> set_document_edited_at(Connection& db, std::string_view id, std::int64_t edited_at) {
  QV_TRY(db.execute("UPDATE documents SET edited_at = ?2 WHERE id = ?1", id, edited_at));
  return {};
}

DbResult<Document> select_document_by_id(Connection& db, std::string_view id) {
  // Static, so the text is put together on the first call and not for every document read.
  static const std::string kSql = std::string(kDocumentSelect) + " WHERE d.id = ?1";
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached(kSql));
  QV_TRY(stmt->bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  if (!row) return unexpected(DbError::not_found());
  return map_document_row(*stmt);
}

DbResult<std::vector<Document>> select_documents_by_profile(Connection& db,
                                                            std::string_view profile_id) {
  // Oldest first. Times are whole seconds, so documents made in one batch often share one; the
  // rowid then keeps them in the order of their insertion.
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare(std::string(kDocumentSelect) +
                                 " WHERE d.profile_id = ?1 ORDER BY d.created_at, d.rowid"));
  QV_TRY(stmt.bind_all(profile_id));
  return read_documents(stmt);
}

DbResult<std::vector<Document>> select_documents_by_party(Connection& db,
                                                          std::string_view profile_id,
                                                          std::string_view party_id) {
  // Goes by the party link in the row, not by the party snapshot inside the document, and takes
  // documents of every status.
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare(std::string(kDocumentSelect) +
                 " WHERE d.profile_id = ?1 AND d.party_id = ?2 ORDER BY d.created_at"));
  QV_TRY(stmt.bind_all(profile_id, party_id));
  return read_documents(stmt);
}

DbResult<std::vector<Document>> select_recurring_drafts(Connection& db,
                                                        std::string_view profile_id) {
  // A document counts as recurring through its source column, which an ordinary insert does not
  // take from the record: `update_document_recurring_source` or an import sets it.
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare(std::string(kDocumentSelect) +
                                 " WHERE d.profile_id = ?1 AND d.recurring_source_id IS NOT NULL "
                                 "AND d.status = 'draft' ORDER BY d.created_at"));
  QV_TRY(stmt.bind_all(profile_id));
  return read_documents(stmt);
}

DbResult<std::optional<RecurringCopy>> select_latest_recurring_copy(Connection& db,
                                                                    std::string_view source_id) {
  // The party link rides as one more column after the document's.
  std::string sql(kDocumentSelect);
  // Put in just before the FROM clause, so the column comes after all those `map_document_row`
  // expects. The search relies on the wording of `kDocumentSelect`; changing its alias or spacing
  // there has to be matched here.
  sql.insert(sql.find(" FROM documents d"), ", d.party_id");
  // Void copies are passed over, so the newest one still standing is found. With copies made at
  // 100, 200 and 300, the last of them void, the one from 200 is returned; of two made in the same
  // second, the one inserted later.
  sql +=
      " WHERE d.recurring_source_id = ?1 AND d.status != 'void' ORDER BY d.created_at DESC, "
      "d.rowid DESC LIMIT 1";
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(sql));
  QV_TRY(stmt.bind_all(source_id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<RecurringCopy>();
  RecurringCopy copy;
  QV_ASSIGN_OR_RETURN(copy.document, map_document_row(stmt));
  // Read by name, so that adding columns to the document table does not shift it.
  QV_TRY(stmt.read_into("party_id", copy.party_id));
  return std::optional<RecurringCopy>(std::move(copy));
}

// ---------------------------------------------------------------------------
// Single columns and status

namespace {

// The issued row's own columns. Its kept gross and balance are written as
// the balance triggers will make them (the gross of the totals, and all of
// it owed: nothing is paid or credited against a draft), so that the
// triggers' own updates of them change nothing and the list, home and open
// count rows the row's update makes are made once, not again for each. The
// triggers still set both: where the guess is wrong, they put it right as
// they would have done from nothing.
const std::string kMarkIssuedSet =
    "UPDATE documents SET status = 'issued', issuer_json = ?2, layout_snapshot_json = ?3, totals_json = ?4, "
    "pdf_sha256 = ?5, pdf_path = ?6, issued_at = ?7, updated_at = ?7, gross_minor = " +
    gross_of_totals_sql("?4") + ", balance_minor = coalesce(" + gross_of_totals_sql("?4") + ", 0)";
// The status condition makes issuing a one-time step: for a document issued already, or an unknown
// id, the UPDATE matches no row and `mark_document_issued_row` sees a count of 0.
constexpr std::string_view kMarkIssuedWhere = " WHERE id = ?1 AND status = 'draft'";
// Built when the program starts, from the strings above. Within one file these are initialised in
// the order they are written, so the shared part has to stay above both statements.
const std::string kMarkIssued = kMarkIssuedSet + std::string(kMarkIssuedWhere);
// The number takes parameters 8 and 9, after the seven shared ones, so both statements bind ?1 to
// ?7 alike.
const std::string kMarkIssuedWithNumber =
    kMarkIssuedSet + ", number = ?8, number_text = ?9" + std::string(kMarkIssuedWhere);

}  // namespace

// Marks the row, then stores the PDF's bytes, under one savepoint, so an issued row and its PDF
// are released together. The snapshots, totals and digest arrive ready made in the record; nothing
// is computed or compared here.
DbResult<void> mark_document_issued_row(Connection& db, std::string_view id,
                                        const DocumentIssueRecord& r) {
  const std::int64_t now = now_unix_secs(db);
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  // Without a number in the record the number columns are left out of the UPDATE, so whatever the
  // row holds in them stays.
  if (r.number) {
    QV_ASSIGN_OR_RETURN(
        CachedStatement stmt,
        db.prepare_cached(kMarkIssuedWithNumber));
    QV_TRY(stmt->bind_all(id, r.issuer_json, r.layout_json, r.totals_json, r.pdf_sha256, r.pdf_path, now, *r.number,
                          r.number_text));
    QV_TRY(stmt->run());
  } else {
    // Cached: a batch marks one row after another.
    QV_ASSIGN_OR_RETURN(
        CachedStatement stmt,
        db.prepare_cached(kMarkIssued));
    QV_TRY(stmt->bind_all(id, r.issuer_json, r.layout_json, r.totals_json, r.pdf_sha256, r.pdf_path, now));
    QV_TRY(stmt->run());
  }
  // Has to come before the PDF is saved, since that insert would replace the count. It also keeps
  // bytes from being stored for a document that was not issued. An unknown id is reported as
  // NotDraft too.
  if (db.changes() != 1) return unexpected(DbError::not_draft());
  QV_TRY(save_document_pdf_row(db, id, r.pdf_bytes));
  QV_TRY(sp.release());
  return {};
}

DbResult<bool> document_number_taken(Connection& db, std::string_view profile_id, std::string_view number_text) {
  // Imported duplicates are left out: they may repeat a number without making it count as taken.
  // The comparison is of the whole number text within one profile.
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare("SELECT EXISTS (SELECT 1 FROM documents WHERE profile_id = ?1 AND number_text = ?2 AND "
                 "imported_duplicate = 0)"));
  QV_TRY(stmt.bind_all(profile_id, number_text));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  // SELECT EXISTS gives one row whatever it finds, holding 0 or 1, so no row at all is treated as
  // an engine error and not as "not taken".
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  QV_ASSIGN_OR_RETURN(const std::int64_t taken, stmt.read_i64(0));
  return taken != 0;
}

DbResult<TypeNumberHighs> select_type_number_highs(Connection& db, std::string_view profile_id) {
  // The highest number per type and year of issue, the year being the first four characters of the
  // date. Documents of one type numbered 7 and 9 in 2024 and 2 in 2025 give 9 under "2024" and 2
  // under "2025". Rows without a number and imported duplicates do not count.
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT type_id, substr(issue_date, 1, 4), MAX(number) FROM documents WHERE "
                                 "profile_id = ?1 AND number IS NOT NULL AND imported_duplicate = 0 GROUP BY "
                                 "type_id, substr(issue_date, 1, 4)"));
  QV_TRY(stmt.bind_all(profile_id));
  TypeNumberHighs highs;
  for (;;) {
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return highs;
    QV_ASSIGN_OR_RETURN(std::string type_id, stmt.read_text(0));
    QV_ASSIGN_OR_RETURN(std::string year, stmt.read_text(1));
    QV_ASSIGN_OR_RETURN(const std::int64_t number, stmt.read_i64(2));
    // Each type and year comes once, thanks to the GROUP BY, so no entry is overwritten. A type or
    // year without numbered documents has no entry, rather than a 0.
    highs[std::move(type_id)][std::move(year)] = number;
  }
}

// Deletes a document of any status and records no deletion, unlike `delete_draft_document_at`. An
// id without a row is NotFound.
DbResult<void> delete_document_for_import(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(CachedStatement stmt, db.prepare_cached("DELETE FROM documents WHERE id = ?1"));
  QV_TRY(stmt->bind_all(id));
  QV_TRY(stmt->run());
  return require_changed(db);
}

DbResult<void> update_document_totals_json(Connection& db, std::string_view id,
                                           const Totals& totals) {
  // Writes the JSON alone: the kept gross and balance follow through the schema's triggers, and
  // `updated_at` does not move. An id without a row passes without an error.
  QV_TRY(db.execute("UPDATE documents SET totals_json = ?1 WHERE id = ?2",
                    write_totals_json(totals), id));
  return {};
}

DbResult<void> update_document_pdf_row(Connection& db, std::string_view id,
                                       std::span<const std::uint8_t> pdf, std::string_view sha256,
                                       std::string_view path) {
  // The digest and path are written first, because the count of that UPDATE tells whether there is
  // a document to store bytes for. An unknown id therefore succeeds and leaves nothing behind.
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  {
    QV_ASSIGN_OR_RETURN(CachedStatement stmt,
                        db.prepare_cached("UPDATE documents SET pdf_sha256 = ?1, pdf_path = ?2 WHERE id = ?3"));
    QV_TRY(stmt->bind_all(sha256, path, id));
    QV_TRY(stmt->run());
  }
  // The stored bytes belong to a row: an id that names none stores none.
  if (db.changes() == 1) QV_TRY(save_document_pdf_row(db, id, pdf));
  QV_TRY(sp.release());
  return {};
}

// Reserves the PDF's full size as zeros and opens it for writing in pieces, so a large file need
// not be in memory at once. SQLite's incremental writes cannot change a blob's length, which is
// why the size must be known here. The calls go `open`, `write` as often as needed, then `finish`.
DbResult<StoredPdfWriter> StoredPdfWriter::open(Connection& db, std::string_view id, std::uint64_t size) {
  // The largest size let through is 2147483647 bytes, the top of a 32-bit int; one byte more is
  // refused before any statement runs.
  if (size > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
    return unexpected(DbError(SqliteError::engine(SQLITE_TOOBIG, "a stored PDF of more than 2 GiB")));
  }
  QV_ASSIGN_OR_RETURN(
      Statement stmt,
      db.prepare("INSERT INTO document_pdfs (document_id, pdf_blob) VALUES (?1, zeroblob(?2)) "
                 "ON CONFLICT(document_id) DO UPDATE SET pdf_blob = excluded.pdf_blob RETURNING rowid"));
  QV_TRY(stmt.bind_all(id, static_cast<std::int64_t>(size)));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError(SqliteError::no_row()));
  // The blob is opened by rowid, not by document id. RETURNING gives it for a fresh insert and for
  // a replaced row alike, where the last insert's rowid would not serve after an update.
  QV_ASSIGN_OR_RETURN(const std::int64_t rowid, stmt.read_i64(0));
  QV_TRY(stmt.run());
  QV_ASSIGN_OR_RETURN(BlobWriter blob, BlobWriter::open(db, "document_pdfs", "pdf_blob", rowid));
  // The writer keeps its own copy of the id but only refers to the connection, which must outlive
  // it.
  return StoredPdfWriter(db, std::string(id), std::move(blob));
}

DbResult<void> StoredPdfWriter::write(std::span<const std::uint8_t> bytes) {
  // Each piece goes where the last one ended, and the position moves only after a successful
  // write. Pieces of 4096, 4096 and 1808 bytes land at 0, 4096 and 8192 and bring the position to
  // 10000.
  QV_TRY(blob_.write(written_, bytes));
  written_ += bytes.size();
  return {};
}

DbResult<void> StoredPdfWriter::finish(std::string_view sha256, std::string_view path) {
  // A PDF shorter than announced would end in the zeros reserved by `open`, so its digest and path
  // are not recorded. Announced as 10000 bytes and written up to 8192, it is refused here.
  if (written_ != blob_.size()) {
    return unexpected(DbError(SqliteError::engine(SQLITE_MISUSE, "a stored PDF ended before its size")));
  }
  // Only now does the document's row name the PDF. Until then a document without a path still
  // reads as having no PDF, as `select_document_pdf` asks for both path and bytes. The writer
  // opens no savepoint of its own: whether its steps stand or fall together is up to the caller's.
  QV_ASSIGN_OR_RETURN(CachedStatement stmt,
                      db_->prepare_cached("UPDATE documents SET pdf_sha256 = ?1, pdf_path = ?2 WHERE id = ?3"));
  QV_TRY(stmt->bind_all(sha256, path, id_));
  QV_TRY(stmt->run());
  return {};
}

DbResult<void> update_document_pdf_path(Connection& db, std::string_view id, std::string_view path) {
  // For a file that has moved: the digest and the stored bytes stay as they are.
  QV_TRY(db.execute("UPDATE documents SET pdf_path = ?1 WHERE id = ?2", path, id));
  return {};
}

// Gives the one form a void reason is stored in: trimmed, cut to `kMaxVoidReasonChars` characters,
// and nothing at all when only space is left. A missing reason and a blank one thus end up the
// same.
std::optional<std::string> normalise_void_reason(std::optional<std::string_view> reason) {
  if (!reason) return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(*reason);
  if (trimmed.empty()) return std::nullopt;
  std::size_t chars = 0;
  std::size_t end = 0;
  for (; end < trimmed.size(); ++end) {
    // Continuation bytes pass without being counted, so the limit is in code points and the cut
    // falls between characters, never inside one. If the limit were 3, "aébc" would stop at its
    // fourth character with `end` at 4, keeping the four bytes of "aéb".
    if (is_utf8_continuation(trimmed[end])) continue;
    // Tested on the first byte of a further character, so a text of exactly the limit runs to its
    // end and is kept whole.
    if (chars == kMaxVoidReasonChars) break;
    ++chars;
  }
  return std::string(trimmed.substr(0, end));
}

DbResult<void> update_document_void_reason(Connection& db, std::string_view id,
                                           std::string_view reason) {
  // A blank reason comes out of the normalising as none, and so takes away a reason stored before.
  QV_TRY(db.execute("UPDATE documents SET void_reason = ?1 WHERE id = ?2",
                    normalise_void_reason(reason), id));
  return {};
}

DbResult<void> update_document_recurring_source(Connection& db, std::string_view id,
                                                std::string_view source_id) {
  // Links a document to its recurring source after the insert. It moves neither `updated_at` nor
  // `edited_at`, so the link does not look like an edit.
  QV_ASSIGN_OR_RETURN(
      CachedStatement stmt,
      db.prepare_cached("UPDATE documents SET recurring_source_id = ?1 WHERE id = ?2"));
  QV_TRY(stmt->bind_all(source_id, id));
  QV_TRY(stmt->run());
  return {};
}

DbResult<void> update_document_status(Connection& db, std::string_view id, Status status) {
  // Sets the status whatever the stored one is; which moves are allowed is for the caller to
  // decide. The time moves with it, and an unknown id is NotFound.
  QV_TRY(db.execute("UPDATE documents SET status = ?1, updated_at = ?2 WHERE id = ?3",
                    enum_name(status), now_unix_secs(db), id));
  return require_changed(db);
}

DbResult<void> void_document_row(Connection& db, std::string_view id,
                                 std::optional<std::string_view> reason) {
  // Status and reason go in one UPDATE, so a void document is never seen without the reason given
  // for it. Voiding without a reason clears an earlier one.
  QV_TRY(db.execute(
      "UPDATE documents SET status = ?1, void_reason = ?2, updated_at = ?3 WHERE id = ?4",
      enum_name(Status::void_), normalise_void_reason(reason), now_unix_secs(db), id));
  return require_changed(db);
}

DbResult<void> delete_draft_document(Connection& db, std::string_view id) {
  return delete_draft_document_at(db, id, now_unix_secs(db));
}

// Deletes a draft and leaves a record of the deletion under the given time, which
// `delete_draft_document` sets to now. The status check, the record and the delete share one
// savepoint, so there is no record of a deletion that did not happen.
DbResult<void> delete_draft_document_at(Connection& db, std::string_view id, std::int64_t deleted_at) {
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  {
    QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare("SELECT status FROM documents WHERE id = ?1"));
    QV_TRY(stmt.bind_all(id));
    QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
    if (!row) return unexpected(DbError::not_found());
    QV_ASSIGN_OR_RETURN(const std::string status, stmt.read_text(0));
    // Anything past draft is refused, so an issued or void document stays in place, with no
    // deletion recorded.
    if (status != enum_name(Status::draft)) return unexpected(DbError::not_draft());
  }
  QV_TRY(record_deletion(db, DeletedKind::document, id, deleted_at));
  QV_TRY(db.execute("DELETE FROM documents WHERE id = ?1", id));
  QV_TRY(sp.release());
  return {};
}

DbResult<void> set_document_original(Connection& db, std::string_view note_id,
                                     std::string_view original_id) {
  // Links a note to the document it is written against, and is the link
  // `select_credit_notes_for_original` follows the other way. Only the note's id is checked here,
  // through the count of changed rows.
  QV_TRY(db.execute("UPDATE documents SET original_doc_id = ?1, updated_at = ?2 WHERE id = ?3",
                    original_id, now_unix_secs(db), note_id));
  return require_changed(db);
}

// ---------------------------------------------------------------------------
// Reads of single columns

DbResult<std::optional<StoredPdf>> select_document_pdf(Connection& db, std::string_view id) {
  // Has three outcomes: NotFound for an unknown id, an empty optional for a document without a
  // usable PDF, and otherwise the path with the bytes.
  QV_ASSIGN_OR_RETURN(Statement stmt, db.prepare(kSelectDocumentPdfText.view()));
  QV_TRY(stmt.bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return unexpected(DbError::not_found());
  QV_ASSIGN_OR_RETURN(const std::string status, stmt.read_text(0));
  // A draft's PDF is not even read: what is stored means nothing yet.
  if (status == enum_name(Status::draft)) return std::optional<StoredPdf>();
  QV_ASSIGN_OR_RETURN(const int blob, stmt.column_index("pdf_blob"));
  // Both halves are needed: a path without bytes, or bytes without a path as before
  // `StoredPdfWriter::finish`, count as no PDF.
  if (stmt.column_kind(1) == ValueKind::Null || stmt.column_kind(blob) == ValueKind::Null) {
    return std::optional<StoredPdf>();
  }
  StoredPdf pdf;
  QV_ASSIGN_OR_RETURN(pdf.path, stmt.read_text(1));
  // The table's reader fills only the bytes; the path was taken from the document's row just
  // above.
  QV_TRY(columns::read_row(stmt, kDocumentPdfTable, pdf));
  return std::optional<StoredPdf>(std::move(pdf));
}

DbResult<std::optional<std::int64_t>> select_document_pdf_size(Connection& db, std::string_view id) {
  // length() of a blob reads its header, not its pages.
  QV_ASSIGN_OR_RETURN(CachedStatement stmt,
                      db.prepare_cached("SELECT d.status, d.pdf_path, length(p.pdf_blob) FROM documents d "
                                        "LEFT JOIN document_pdfs p ON p.document_id = d.id WHERE d.id = ?1"));
  QV_TRY(stmt->bind_all(id));
  QV_ASSIGN_OR_RETURN(const bool row, stmt->step());
  if (!row) return unexpected(DbError::not_found());
  QV_ASSIGN_OR_RETURN(const std::string status, stmt->read_text(0));
  // The same conditions as in `select_document_pdf`, so the two agree on whether there is a PDF.
  // They have to be changed together.
  if (status == enum_name(Status::draft) || stmt->column_kind(1) == ValueKind::Null) {
    return std::optional<std::int64_t>();
  }
  // Without a stored row the length is NULL and the result empty, while a stored PDF of zero bytes
  // gives 0.
  QV_ASSIGN_OR_RETURN(std::optional<std::int64_t> size, stmt->read_optional_i64(2));
  return size;
}

DbResult<std::optional<Totals>> select_document_totals(Connection& db, std::string_view id) {
  QV_ASSIGN_OR_RETURN(std::optional<std::string> text,
                      optional_text_of(db, "SELECT totals_json FROM documents WHERE id = ?1", id));
  // No totals stored is an ordinary answer, an empty optional; only text that is there but does
  // not parse becomes an error below.
  if (!text) return std::optional<Totals>();
  auto totals = read_totals_from_json_text(*text);
  if (!totals) return unexpected(DbError::json(std::move(totals).error().message));
  return std::optional<Totals>(std::move(*totals));
}

DbResult<std::optional<std::string>> select_document_pdf_path(Connection& db, std::string_view id) {
  return optional_text_of(db, "SELECT pdf_path FROM documents WHERE id = ?1", id);
}

DbResult<std::optional<std::string>> select_document_id_by_pdf_path(Connection& db, std::string_view path) {
  // Should several documents name one path, the oldest is returned, and of those made in the same
  // second the one inserted first. A path that no document has gives an empty optional, not
  // NotFound.
  QV_ASSIGN_OR_RETURN(Statement stmt,
                      db.prepare("SELECT id FROM documents WHERE pdf_path = ?1 ORDER BY created_at, rowid LIMIT 1"));
  QV_TRY(stmt.bind_all(path));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<std::string>();
  QV_ASSIGN_OR_RETURN(std::string id, stmt.read_text(0));
  return std::optional<std::string>(std::move(id));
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
  // Only documents with a reason are in the map, so a missing key means that none is stored, not
  // that the document is unknown.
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

// Steps the statement itself, unlike `map_document_row`, so each call moves on by one row and an
// empty optional marks the end. The id must be the statement's first column.
SqlResult<std::optional<std::string>> map_document_id_row(Statement& stmt) {
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<std::string>();
  QV_ASSIGN_OR_RETURN(std::string id, stmt.read_text(0));
  return std::optional<std::string>(std::move(id));
}

// Takes a bound statement from where it stands to its end, keeping the order its SQL gives. No
// rows give an empty list.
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
  // Only notes that are issued or sent are returned: a draft does not count yet, and a void one no
  // longer does.
  QV_ASSIGN_OR_RETURN(CachedStatement stmt,
                      db.prepare_cached("SELECT id FROM documents WHERE original_doc_id = ?1 AND "
                                        "status IN ('issued', 'sent')"));
  QV_TRY(stmt->bind_all(original_id));
  // Unpacked and returned again because the collector fails with an `SqlResult`, while this
  // function answers with a `DbResult`.
  QV_ASSIGN_OR_RETURN(std::vector<std::string> ids, collect_document_ids(*stmt));
  return ids;
}

}  // namespace quorvane
