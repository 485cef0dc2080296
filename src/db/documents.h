#pragma once
// The `documents` table: drafts and issued documents with their frozen
// snapshots, totals and stored PDF.
//
// Every function takes the connection from a caller that holds the database
// lock. Functions that run one statement open no transaction and join the
// caller's; those that read before they write (saving and deleting a draft)
// run in a savepoint of their own, which nests inside the caller's
// transaction or savepoint. A failed call leaves the table as it was.
//
// Errors (DbError): a SQLite constraint failure of any kind (the unique
// number text of a profile, a foreign key, NOT NULL) is Duplicate; a row
// asked for by id that does not exist is NotFound unless said otherwise; a
// JSON column that does not read, or a record that cannot be written as
// JSON, is Json; a status or purpose text that names no variant is Sqlite
// with the invalid-column-type failure naming the column; every other
// failure is Sqlite.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "model/document.h"
#include "model/status.h"
#include "money/records.h"

namespace quorvane {

// ---------------------------------------------------------------------------
// Whole documents

// The columns every whole-document read selects, from the document joined
// with its type (whose purpose the document takes; a document whose type
// row is missing is not read). Made, like the inserts and the draft's
// update, from the one table of the documents columns in documents.cc.
extern const std::string_view kDocumentSelect;

// The columns of `documents` that the column table holds, in its order.
std::vector<std::string_view> documents_column_names();
// The columns of `document_pdfs` that its column table holds, in its order.
std::vector<std::string_view> document_pdfs_column_names();

// The current row of a statement selecting kDocumentSelect's columns as a
// Document. A NULL issuer_json reads as the empty issuer snapshot. A status
// or purpose that names no variant fails with the invalid-column-type
// failure naming the column (Sqlite); a JSON column that does not read
// fails with Json; any other column of another storage class with Sqlite.
DbResult<Document> map_document_row(const Statement& stmt);

// Inserts a new row from every member of `doc` but its purpose, with
// `party_id` as the party link, created_at = updated_at = `now`, and no
// number, totals, PDF, issue time or recurring source. Json when a member
// cannot be written (a layout holding a number that is not finite);
// Duplicate when the id exists, the profile, type or party does not, or the
// number text is taken in the profile.
DbResult<void> insert_document_row(Connection& db, const Document& doc,
                                   std::optional<std::string_view> party_id, std::int64_t now);

// What the data-pack import stores with a document's row besides its
// record: what insert_document_row leaves out and the import's
// single-column writes below would set afterwards.
struct ImportedDocumentColumns {
  std::optional<std::int64_t> number{};
  const Totals* totals = nullptr;  // none: no totals
  std::optional<std::string_view> recurring_source_id{};
  std::optional<std::string_view> void_reason{};  // stored as normalise_void_reason gives it
  std::optional<std::int64_t> created_at{};        // none: the time of the insert
  std::optional<std::int64_t> issued_at{};
};

// insert_document_row with `extra` written in the same statement, so that
// an import writes each document's row once. `stmt` is prepared by the
// caller from kInsertImportedDocumentSql and kept for all the documents of
// an import; it is reset after each run. Errors as insert_document_row's.
extern const std::string_view kInsertImportedDocumentSql;
DbResult<void> insert_imported_document_row(Statement& stmt, const Document& doc,
                                            std::optional<std::string_view> party_id,
                                            const ImportedDocumentColumns& extra, std::int64_t now);

// Stores a draft from the page. A record whose status is not draft is
// refused with NotDraft before anything is read or written, for a new id as
// for a stored draft: status moves only through the status commands and
// issuing. No row with its id: inserted as above, now.
// A row whose status is exactly "draft": its type, status, party link and
// snapshot, issuer snapshot, currency, dates, reference, notes, lines,
// layout, credit-note link, valid-until date and signer are replaced and
// updated_at and edited_at set to now; its profile, number, imported-duplicate flag,
// totals, PDF, times of creation and issue, recurring source and void
// reason stay. Any other row: NotDraft, and nothing is written.
DbResult<void> save_draft_row(Connection& db, const Document& doc,
                              std::optional<std::string_view> party_id);

// Sets when the user last edited document `id` (edited_at), which a
// restore compares between two copies of one draft; no row, no change.
DbResult<void> set_document_edited_at(Connection& db, std::string_view id, std::int64_t edited_at);

// NotFound when no document (with an existing type) has the id.
DbResult<Document> select_document_by_id(Connection& db, std::string_view id);
// The profile's documents in creation order (created_at, then insertion).
DbResult<std::vector<Document>> select_documents_by_profile(Connection& db,
                                                            std::string_view profile_id);
// The profile's documents made for one party, by created_at.
DbResult<std::vector<Document>> select_documents_by_party(Connection& db,
                                                          std::string_view profile_id,
                                                          std::string_view party_id);
// The profile's drafts that a recurring schedule made, by created_at.
DbResult<std::vector<Document>> select_recurring_drafts(Connection& db,
                                                        std::string_view profile_id);

struct RecurringCopy {
  Document document;
  std::optional<std::string> party_id;
  bool operator==(const RecurringCopy&) const = default;
};

// The newest document that is not void among those the schedule of type
// `source_id` made (the later inserted of two made in one second), with
// its party link; none when there is none.
DbResult<std::optional<RecurringCopy>> select_latest_recurring_copy(Connection& db,
                                                                    std::string_view source_id);

// ---------------------------------------------------------------------------
// Single columns and status

// What issuing writes when it marks a draft issued.
struct DocumentIssueRecord {
  std::string issuer_json;  // compact IssuerSnap
  std::string layout_json;  // compact Layout
  std::string totals_json;  // compact Totals
  std::vector<std::uint8_t> pdf_bytes;
  std::string pdf_sha256;
  std::string pdf_path;
  // Written with the row when given: a number taken for it without writing
  // the row (take_document_number). Absent, the row keeps its number.
  std::optional<std::int64_t> number = std::nullopt;
  std::string number_text = {};
};

// Sets status "issued" with the record's snapshots, totals and PDF, and
// issued_at = updated_at = now, only on a row whose status is still
// "draft"; the bytes go to document_pdfs, in a savepoint of its own with
// the row. NotDraft when no row changed (no such id, or not a draft any
// more), and then nothing is written. The kept gross and balance are
// written as the balance triggers make them from the new totals, which set
// them again. The number is written before, in the
// same savepoint as the caller's, by the number allocation.
DbResult<void> mark_document_issued_row(Connection& db, std::string_view id,
                                        const DocumentIssueRecord& record);

// True when a document of the profile that is not an imported duplicate
// carries exactly `number_text` (case-sensitive).
DbResult<bool> document_number_taken(Connection& db, std::string_view profile_id, std::string_view number_text);

// The highest integer number of the profile's documents of each type, per
// the first four characters of their issue date (the year numbering reads
// from it), counting no imported duplicate: type id, then year text, then
// the number. Documents without an integer number do not count.
using TypeNumberHighs = std::map<std::string, std::map<std::string, std::int64_t>, std::less<>>;
DbResult<TypeNumberHighs> select_type_number_highs(Connection& db, std::string_view profile_id);

// The data-pack import's replacement of a document by a later copy of it:
// the row and its stored PDF go, so that the copy is inserted whole in
// their place. NotFound when no row has the id; Duplicate when a payment
// still points at it.
DbResult<void> delete_document_for_import(Connection& db, std::string_view id);

// The single-column writes of the data-pack import. An id that matches no
// row is no error. The PDF write sets the bytes in document_pdfs and the
// digest and path in the row, in a savepoint of its own.
DbResult<void> update_document_totals_json(Connection& db, std::string_view id,
                                           const Totals& totals);
DbResult<void> update_document_pdf_row(Connection& db, std::string_view id,
                                       std::span<const std::uint8_t> pdf, std::string_view sha256,
                                       std::string_view path);

// The same write a piece at a time, for a PDF never held whole (the
// import's): open() makes the document's stored PDF `size` bytes of zeros
// (replacing one it had), write() fills it in order, and finish(), once all
// `size` bytes are in, sets the digest and path in the row. The caller
// holds a transaction or savepoint, which takes all of it back on failure;
// no other write to the row may come between open() and finish().
class StoredPdfWriter {
 public:
  static DbResult<StoredPdfWriter> open(Connection& db, std::string_view id, std::uint64_t size);
  // The next bytes; more than the size given is refused.
  DbResult<void> write(std::span<const std::uint8_t> bytes);
  // Refused unless every byte was written.
  DbResult<void> finish(std::string_view sha256, std::string_view path);

 private:
  StoredPdfWriter(Connection& db, std::string id, BlobWriter blob)
      : db_(&db), id_(std::move(id)), blob_(std::move(blob)) {}
  Connection* db_;
  std::string id_;
  BlobWriter blob_;
  std::uint64_t written_ = 0;
};
// The path of the document's PDF file alone: issuing found the name it
// had chosen taken when it moved the file there. An id that matches no row
// is no error.
DbResult<void> update_document_pdf_path(Connection& db, std::string_view id, std::string_view path);
// Stores normalise_void_reason(reason).
DbResult<void> update_document_void_reason(Connection& db, std::string_view id,
                                           std::string_view reason);
// `source_id` is the id of the document type whose schedule made the document.
DbResult<void> update_document_recurring_source(Connection& db, std::string_view id,
                                                std::string_view source_id);

// A void reason as stored: trimmed of Unicode white space at both ends and
// cut to its first 200 characters (Unicode scalar values, not bytes); none
// when absent or blank.
std::optional<std::string> normalise_void_reason(std::optional<std::string_view> reason);
inline constexpr std::size_t kMaxVoidReasonChars = 200;

// Sets the status and updated_at = now; any status is written (the caller
// decides which moves are allowed). NotFound when no row has the id.
DbResult<void> update_document_status(Connection& db, std::string_view id, Status status);

// Sets status "void", the normalised reason and updated_at = now. NotFound
// when no row has the id.
DbResult<void> void_document_row(Connection& db, std::string_view id,
                                 std::optional<std::string_view> reason);

// Deletes a draft. NotFound when no row has the id; NotDraft when its status
// is not exactly "draft"; Duplicate when a payment still points at it.
DbResult<void> delete_draft_document(Connection& db, std::string_view id);
// The same, remembered as deleted at `deleted_at` (when a restore takes
// the other copy's deletion).
DbResult<void> delete_draft_document_at(Connection& db, std::string_view id, std::int64_t deleted_at);

// Links the credit note `note_id` to the document it corrects and sets its
// updated_at = now. NotFound when no row has `note_id`.
DbResult<void> set_document_original(Connection& db, std::string_view note_id,
                                     std::string_view original_id);

// ---------------------------------------------------------------------------
// Reads of single columns

struct StoredPdf {
  std::vector<std::uint8_t> bytes;
  std::string path;
  bool operator==(const StoredPdf&) const = default;
};

// The stored PDF and its path: none for a draft (whatever is stored), when
// the document has no stored bytes and when its path is NULL. NotFound when
// no row has the id.
DbResult<std::optional<StoredPdf>> select_document_pdf(Connection& db, std::string_view id);
// The size in bytes of the stored PDF, without reading it: none where
// select_document_pdf answers none. NotFound when no row has the id.
DbResult<std::optional<std::int64_t>> select_document_pdf_size(Connection& db, std::string_view id);

// The document's stored totals; none when the column is NULL (a draft). Only
// blank space may follow the JSON value. NotFound when no row has the id.
DbResult<std::optional<Totals>> select_document_totals(Connection& db, std::string_view id);

// The path the document's row names for its file; none when NULL.
// NotFound when no row has the id.
DbResult<std::optional<std::string>> select_document_pdf_path(Connection& db, std::string_view id);

// The id of the document whose row names `path` for its file (the
// earliest made, should two), or none. Reads every row's path: for a rare
// call, not a loop.
DbResult<std::optional<std::string>> select_document_id_by_pdf_path(Connection& db, std::string_view path);

// The three optional texts of a document; none when NULL. NotFound when no
// row has the id.
DbResult<std::optional<std::string>> select_document_party_id(Connection& db, std::string_view id);
DbResult<std::optional<std::string>> select_document_pdf_sha256(Connection& db,
                                                                std::string_view id);
DbResult<std::optional<std::string>> select_document_recurring_source(Connection& db,
                                                                      std::string_view id);

// Document id to void reason for the profile's documents that have one.
DbResult<std::map<std::string, std::string>> select_void_reasons_by_profile(
    Connection& db, std::string_view profile_id);

// The ids of the issued or sent documents linked to `original_id` as credit
// notes, in row order.
DbResult<std::vector<std::string>> select_credit_notes_for_original(Connection& db,
                                                                    std::string_view original_id);

// Steps `stmt` to its next row and reads column 0 as text: the text, none
// at the end of the rows, or the failure.
SqlResult<std::optional<std::string>> map_document_id_row(Statement& stmt);
// Column 0 of every remaining row of `stmt` as text; the first failure ends
// the collection and is answered instead of the list.
SqlResult<std::vector<std::string>> collect_document_ids(Statement& stmt);

}  // namespace quorvane
