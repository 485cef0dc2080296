#pragma once
// One-row queries that other parts of the program run with statements of
// their own: numbering, check-code verification, pack inspection and import,
// saving a document type and the self-test.
//
// Each query takes a statement the caller prepared on the locked connection
// (usually from the text given beside it here) and the parameters in order.
// It binds the parameters from ?1, steps once and reads the first row into a
// small record, then resets the statement so the caller may reuse it. Rows
// after the first are ignored. The answer is the record, none when the
// statement gave no row, or the SQLite failure, which the caller converts
// into its DbError: a parameter count other than the statement's (nothing is
// bound or stepped), a step failure, or a column that does not read as its
// type (NULL where a value is required, another storage class, text that is
// not UTF-8, an integer outside a 32-bit column's range). No partial record
// is ever answered.

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "db/error.h"
#include "db/sqlite.h"

namespace quorvane {

// The statements of the queries below.
namespace row_sql {
inline constexpr std::string_view kDocumentType =
    "SELECT type_id, profile_id FROM documents WHERE id = ?1";
inline constexpr std::string_view kTypeNumbering =
    "SELECT prefix, next_number, reset_yearly, last_alloc_year, pad FROM doc_types WHERE id = ?1";
// Whether a number text is used in a profile; imported duplicates do not
// count, and the comparison is exact (case-sensitive).
inline constexpr std::string_view kNumberTaken =
    "SELECT COUNT(*) FROM documents WHERE profile_id = ?1 AND number_text = ?2 AND "
    "imported_duplicate = 0";
// The highest number of a type's documents in one profile dated in one
// year, imported duplicates left out: a document dated in an earlier year
// than its type's last allocation takes the next number of that year's
// series. The year of a date is that of the numbering: its first four
// characters as four digits, or as a sign and three digits, else 0. A year
// of four digits with a leading non-zero digit is the range of dates from
// its own text up to the next year's (?3 to ?4, through the index of a
// profile's documents by issue date); any other year (?3) is matched by its
// reading of each date.
inline constexpr std::string_view kHighestNumberInYearRange =
    "SELECT MAX(number) FROM documents WHERE profile_id = ?1 AND issue_date >= ?3 AND issue_date < ?4 AND "
    "type_id = ?2 AND number IS NOT NULL AND imported_duplicate = 0";
inline constexpr std::string_view kHighestNumberInYear =
    "SELECT MAX(number) FROM documents WHERE profile_id = ?1 AND type_id = ?2 AND number IS NOT NULL AND "
    "imported_duplicate = 0 AND (CASE WHEN substr(issue_date, 1, 4) GLOB '[0-9][0-9][0-9][0-9]' THEN "
    "CAST(substr(issue_date, 1, 4) AS INTEGER) WHEN substr(issue_date, 1, 4) GLOB '[+-][0-9][0-9][0-9]' THEN "
    "(CASE substr(issue_date, 1, 1) WHEN '-' THEN -1 ELSE 1 END) * CAST(substr(issue_date, 2, 3) AS INTEGER) ELSE 0 "
    "END) = ?3";
inline constexpr std::string_view kLayoutSnapshot =
    "SELECT layout_snapshot_json FROM documents WHERE id = ?1";
// The endings that the check-candidate selection of issuing appends to its
// own column list: by the digest of a file (lower-case hex), or by profile
// and number text. Drafts never match; an imported duplicate only when no
// original matches, then the earliest created.
inline constexpr std::string_view kCheckedByDigest =
    " WHERE lower(d.pdf_sha256) = ?1 AND d.status != 'draft' ORDER BY d.imported_duplicate, "
    "d.created_at LIMIT 1";
inline constexpr std::string_view kCheckedByNumber =
    " WHERE d.profile_id = ?1 AND d.number_text = ?2 AND d.status != 'draft' ORDER BY "
    "d.imported_duplicate, d.created_at LIMIT 1";
// How many of a profile's documents carry a stored PDF into a data pack
// (issued, sent or void, with both the bytes and the path): each is one
// entry of the archive. Counted as the profile's documents less those that
// carry none, since those are few and the profile's count is one narrow
// index: drafts and documents without a path, then the void ones whose
// bytes are missing. An issued or sent document without its bytes is
// counted, as its export is refused for it anyway; looking each one's bytes
// up would cost a search of the stored PDFs' key for every document.
inline constexpr std::string_view kPackPdfCount =
    "SELECT (SELECT COUNT(*) FROM documents WHERE profile_id = ?1) - (SELECT COUNT(*) FROM documents WHERE "
    "profile_id = ?1 AND (status = 'draft' OR pdf_path IS NULL)) - (SELECT COUNT(*) FROM documents d WHERE "
    "d.profile_id = ?1 AND d.status = 'void' AND d.pdf_path IS NOT NULL AND NOT EXISTS (SELECT 1 FROM document_pdfs "
    "p WHERE p.document_id = d.id))";
// The 26 profile columns the import maps, `id` to `date_style`.
inline constexpr std::string_view kPackProfile =
    "SELECT id, display_name, legal_name, trading_name, is_company, addr1, addr2, city, region, "
    "postcode, country, phone, email, website, tax_id, tax_id_label, second_id, second_id_label, "
    "default_tax_rate, prices_include_tax, payment_note, currency, due_days, paper, number_style, "
    "date_style FROM profiles WHERE id = ?1";
inline constexpr std::string_view kTypeRecurring =
    "SELECT recurring_interval, recurring_next, recurring_anchor_day FROM doc_types WHERE id = ?1";
inline constexpr std::string_view kUserVersion = "PRAGMA user_version";
// What a pack's document meets here: this device's copy of it.
inline constexpr std::string_view kStoredDocumentState =
    "SELECT profile_id, status, number_text, imported_duplicate, currency, edited_at FROM documents WHERE id = ?1";
// A document's number text held by another document of the profile that is
// not an imported duplicate.
inline constexpr std::string_view kNumberTakenByOther =
    "SELECT COUNT(*) FROM documents WHERE profile_id = ?1 AND number_text = ?2 AND imported_duplicate = 0 AND "
    "id != ?3";
}  // namespace row_sql

// The tables whose rows keep the time the user last edited them through
// their own save commands (edited_at). Only these names ever reach the
// statement text.
// A payment is never edited: its creation is its edit time. A document's
// counts for drafts only, as nothing but a draft's save moves it.
enum class EditedTable : std::uint8_t { profiles, doc_types, catalog_lines, signers, counterparties, documents, payments };
inline constexpr std::size_t kEditedTables = 7;

// "SELECT edited_at FROM <table> WHERE id = ?1" for one of the fixed tables.
std::string_view edited_at_sql(EditedTable table);
// "UPDATE <table> SET created_at = ?2 WHERE id = ?1", for a record a
// restore brings with the time it was first made.
std::string_view created_at_update_sql(EditedTable table);

// The tables of a data pack whose rows are looked up by id. Only these names
// ever reach the statement text.
enum class PackTable : std::uint8_t {
  profiles,
  catalog_lines,
  assets,
  counterparties,
  documents,
  payments
};

// "SELECT 1 FROM <table> WHERE id = ?1" for one of the fixed tables.
std::string_view pack_existing_row_sql(PackTable table);

struct DocumentTypeRow {
  std::string type_id;
  std::string profile_id;
  bool operator==(const DocumentTypeRow&) const = default;
};

struct TypeNumberingRow {
  std::string prefix;
  std::int64_t next_number = 0;
  std::int64_t reset_yearly = 0;  // a flag: not 0 is on
  std::optional<std::int32_t> last_alloc_year;
  std::optional<std::uint32_t> pad;
  bool operator==(const TypeNumberingRow&) const = default;
};

struct StoredDocumentStateRow {
  std::string profile_id;
  std::string status;  // as stored
  std::optional<std::string> number_text;
  bool imported_duplicate = false;
  std::string currency;
  std::int64_t edited_at = 0;
  bool operator==(const StoredDocumentStateRow&) const = default;
};

struct TypeRecurringRow {
  std::optional<std::string> interval;
  std::optional<std::string> next;
  std::optional<std::int64_t> anchor_day;
  bool operator==(const TypeRecurringRow&) const = default;
};

template <class T>
using RowResult = SqlResult<std::optional<T>>;

// The general form of every query here: binds `params`, steps once and, for
// a row, answers `map(stmt)`, which reads the row's columns and answers a
// Result of the record (with SqliteError, or with DbError for a mapper that
// also reads JSON; the access layer's failures then pass the conversion of
// DbError). The statement is reset on every path.
template <class Map, class... P>
auto query_one_row(Statement& stmt, Map&& map, const P&... params)
    -> Result<std::optional<typename std::invoke_result_t<Map&, const Statement&>::value_type>,
              typename std::invoke_result_t<Map&, const Statement&>::error_type>;

RowResult<DocumentTypeRow> query_document_type_row(Statement& stmt, std::string_view document_id);
RowResult<TypeNumberingRow> query_type_numbering_row(Statement& stmt, std::string_view type_id);
// The count of documents using the number text; 0 (never none) when unused.
RowResult<std::int64_t> query_number_taken_row(Statement& stmt, std::string_view profile_id,
                                               std::string_view number_text);
// The highest number, or none when no such document carries one (the
// answer's outer optional is always set: an aggregate gives one row).
RowResult<std::optional<std::int64_t>> query_highest_number_in_year_range_row(Statement& stmt,
                                                                              std::string_view profile_id,
                                                                              std::string_view type_id,
                                                                              std::string_view from,
                                                                              std::string_view before);
RowResult<std::optional<std::int64_t>> query_highest_number_in_year_row(Statement& stmt, std::string_view profile_id,
                                                                        std::string_view type_id, std::int32_t year);
RowResult<std::string> query_layout_snapshot_row(Statement& stmt, std::string_view document_id);
// `stmt` is prepared from pack_existing_row_sql; answers 1 when the row exists.
RowResult<std::int64_t> query_pack_existing_row(Statement& stmt, std::string_view id);
RowResult<TypeRecurringRow> query_type_recurring_row(Statement& stmt, std::string_view type_id);
RowResult<StoredDocumentStateRow> query_stored_document_state_row(Statement& stmt, std::string_view document_id);
// The count of other documents using the number text; 0 when none.
RowResult<std::int64_t> query_number_taken_by_other_row(Statement& stmt, std::string_view profile_id,
                                                        std::string_view number_text, std::string_view document_id);
// `stmt` is prepared from edited_at_sql; none when no row has the id.
RowResult<std::int64_t> query_edited_at_row(Statement& stmt, std::string_view id);
// `stmt` is "PRAGMA user_version"; a statement with parameters is refused.
RowResult<std::int64_t> query_gate_user_version(Statement& stmt);

// The check candidate of issuing, read by its own row mapper, by digest
// (one parameter) or by profile and number text (two), the statement being
// the candidate selection followed by kCheckedByDigest or kCheckedByNumber.
template <class Map, class... P>
auto query_checked_document_row(Statement& stmt, Map&& map, const P&... params) {
  return query_one_row(stmt, std::forward<Map>(map), params...);
}

// The device's copy of a profile of a pack, read by the import's own
// profile mapper from a statement prepared from kPackProfile.
template <class Map>
auto query_pack_profile_row(Statement& stmt, Map&& map, std::string_view profile_id) {
  return query_one_row(stmt, std::forward<Map>(map), profile_id);
}

// ---------------------------------------------------------------------------

namespace detail {
// Resets a statement when the query leaves, whichever way it leaves.
class ResetOnExit {
 public:
  explicit ResetOnExit(Statement& stmt) : stmt_(stmt) {}
  ~ResetOnExit() { stmt_.reset(); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  Statement& stmt_;
};
}  // namespace detail

template <class Map, class... P>
auto query_one_row(Statement& stmt, Map&& map, const P&... params)
    -> Result<std::optional<typename std::invoke_result_t<Map&, const Statement&>::value_type>,
              typename std::invoke_result_t<Map&, const Statement&>::error_type> {
  using Record = typename std::invoke_result_t<Map&, const Statement&>::value_type;
  detail::ResetOnExit reset(stmt);
  QV_TRY(stmt.bind_all(params...));
  QV_ASSIGN_OR_RETURN(const bool row, stmt.step());
  if (!row) return std::optional<Record>();
  QV_ASSIGN_OR_RETURN(Record record, map(std::as_const(stmt)));
  return std::optional<Record>(std::move(record));
}

}  // namespace quorvane
