#pragma once
// Narrow reads of the `documents` table for lists, summaries and reports:
// the few columns a row or a sum shows, filtered by the database through
// its indexes, without reading a document's lines, layout or stored PDF
// except where a row's look depends on them (below).
//
// Every function takes the connection from a caller that holds the database
// lock, runs its statements on it without a transaction of its own and
// writes nothing. Errors as in db/documents.h: a JSON column that does not
// read is Json ("json error: {}"), a status or purpose text that names no
// variant is Sqlite with the invalid-column-type failure, any other failure
// Sqlite.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "model/status.h"
#include "model/document.h"
#include "model/signer_snap.h"
#include "money/records.h"

namespace quorvane {

// What lists and sums show of one document.
struct DocumentBrief {
  std::string id{};
  std::string type_id{};
  std::optional<std::string> number_text{};
  Status status = Status::draft;
  bool duplicate_flag = false;
  Purpose purpose = Purpose::other;  // the purpose of the document's type
  std::string party_name{};          // the name in the party snapshot
  std::string currency{};
  std::string issue_date{};
  std::optional<std::string> due_date{};
  std::optional<std::string> reference{};
  std::optional<std::string> valid_until{};
  std::optional<std::string> original_doc_id{};
  std::optional<std::string> signer_id{};
  std::optional<Totals> totals{};  // none for a draft not yet issued
  // Read only with BriefDetail::ListRow, else left as they are:
  // the name of the signer frozen into the issuer snapshot, as stored (none
  // for a draft and for a snapshot without a signer); whether the
  // document prints totals: false only for one without lines whose layout
  // has blocks, none of them a totals block that is shown (letters and
  // certificates); and what its layout does with its validity:
  std::optional<std::string> signer_name{};
  bool prints_totals = true;
  // Whether the document's own layout prints its valid-until date
  // (layout_prints_field); none for a document without one. A date the
  // page never showed (an invoice copied from an estimate before copies
  // kept only what their kind prints) is no validity to list as expiring.
  std::optional<bool> valid_until_printed{};
  // Whether its own layout prints its due date, the same way; read only
  // from the kept list rows (db/document_list.h), none elsewhere.
  std::optional<bool> due_date_printed{};
  bool has_lines = true;

  bool operator==(const DocumentBrief&) const = default;
};

enum class BriefDetail : std::uint8_t { Figures, ListRow };

// Which of a profile's documents to read. Absent members filter nothing.
struct BriefScope {
  std::string_view profile_id{};
  std::optional<std::string_view> party_id{};  // the linked party
  // Issue dates from `from` to `to`, both included, compared as texts byte
  // by byte; searched through the profile's issue-date index.
  std::optional<std::string_view> from{};
  std::optional<std::string_view> to{};
  // Only the stored statuses issued and sent.
  bool issued_or_sent_only = false;
  BriefDetail detail = BriefDetail::Figures;
  // Newest first: the reverse of creation order, through the profile's
  // creation index, so that a reader who stops early reads no further.
  bool newest_first = false;
  // Only the rows whose number text, party name or reference the search
  // index finds this text in (a text of three characters or more, case
  // ignored): those a search could keep, and maybe a few it does not (the
  // index folds case its own way), so the caller still tests each one.
  std::optional<std::string_view> search_text{};
  // Only the documents in this currency, through the profile's currency
  // index.
  std::optional<std::string_view> currency{};
  // Only the credit notes linked to this document, through the index of
  // links.
  std::optional<std::string_view> credited_doc_id{};
  // Every document but this one.
  std::optional<std::string_view> except_id{};
  // Only issued or sent sales documents: what a credit note may correct
  // (model/credit_link.h).
  bool creditable_only = false;
};

// The columns of `documents` a brief reads, in reading order.
std::vector<std::string_view> document_brief_column_names();

// The statement select_document_briefs runs for `scope` (its parameters:
// ?1 the profile, ?2 the party, ?3 and ?4 the dates, ?5 the search text as
// the index's phrase, ?6 the currency, ?7 the credited document, ?8 the
// document left out, those of the scope).
std::string document_brief_select(const BriefScope& scope);

// Whether the search index can look for `text`: three characters or more
// (fewer match no row of a trigram index).
bool search_index_takes(std::string_view text);

// The scope's documents whose type row exists, in creation order
// (created_at, then insertion), or its reverse with `newest_first`.
DbResult<std::vector<DocumentBrief>> select_document_briefs(Connection& db, const BriefScope& scope);

// The statement select_nth_newest_issue_date runs (?1 the profile, ?2 the
// count less one); the documents it counts are those a list shows, whose
// type row exists.
inline constexpr std::string_view kNthNewestIssueDateSql =
    "SELECT d.issue_date FROM documents d JOIN doc_types t ON t.id = d.type_id "
    "WHERE d.profile_id = ?1 ORDER BY d.issue_date DESC LIMIT 1 OFFSET ?2";

// The issue date of the profile's `count`-th newest document by issue date
// (counting every document, dates compared byte by byte), through the
// issue-date index; none when the profile has fewer documents.
DbResult<std::optional<std::string>> select_nth_newest_issue_date(Connection& db, std::string_view profile_id,
                                                                   std::uint32_t count);

// The briefs select_document_briefs answers, read a few at a time: a list's
// first page reads only the rows it needs. The reader keeps its statement
// open on the connection between reads; other statements may run between
// them, but no write to the documents table.
class DocumentBriefReader {
 public:
  [[nodiscard]] static DbResult<DocumentBriefReader> open(Connection& db, const BriefScope& scope);

  // Up to `count` further briefs, fewer (none) at the end. A row that does
  // not read fails this read; the reader is then done.
  [[nodiscard]] DbResult<std::vector<DocumentBrief>> next(std::size_t count);

 private:
  explicit DocumentBriefReader(Statement stmt) : stmt_(std::move(stmt)) {}
  Statement stmt_;
  bool done_ = false;
};

// What a balance adds to a document's gross: its payment amounts in the
// order select_payment_amounts gives them, and the gross of each issued or
// sent credit note linked to it (with totals), in row order.
struct BalanceAdditions {
  std::vector<std::int64_t> payments{};
  std::vector<std::int64_t> credits{};
};

// The balance additions of the documents of the profile (of one party of
// it, when given) that have any, by document id; two statements for the
// whole scope. Json when a linked note's totals do not read.
DbResult<std::unordered_map<std::string, BalanceAdditions>> select_balance_additions(
    Connection& db, std::string_view profile_id, std::optional<std::string_view> party_id);

// The balance additions of the documents with these ids that have any, by
// document id, in the orders select_balance_additions gives them; two
// statements for all of them.
DbResult<std::unordered_map<std::string, BalanceAdditions>> select_balance_additions_of(
    Connection& db, std::span<const std::string> ids);

// The amounts a balance is made of for `brief`, from the additions read.
BalanceAmounts balance_amounts_of(const DocumentBrief& brief,
                                  const std::unordered_map<std::string, BalanceAdditions>& additions);

// The whole documents with these ids (of any profile; ids that name no
// document are left out), in the order of `ids`, read in one statement.
DbResult<std::vector<Document>> select_documents_by_ids(Connection& db, std::span<const std::string> ids);

// Whether a layout prints a document's totals: with no blocks (the
// built-in page), or with a totals block that is shown.
bool layout_prints_totals(const Layout& layout);

// A text column read as one of E's names; a name E does not know is a
// column of the wrong type.
template <class E>
DbResult<E> enum_column(const Statement& stmt, int column) {
  QV_ASSIGN_OR_RETURN(const std::string text, stmt.read_text(column));
  const std::optional<E> value = enum_from_name<E>(text);
  if (!value) return unexpected(DbError(stmt.invalid_column_type(column)));
  return *value;
}

// A numbered document as a walk of number series needs it.
struct NumberedDocumentKey {
  std::int64_t rowid = 0;
  std::int64_t created_at = 0;
  std::string type_id{};
  std::string number_text{};
  std::string issue_date{};
  Status status = Status::issued;

  bool operator==(const NumberedDocumentKey&) const = default;
};

// The profile's numbered documents (a number text, neither a draft nor an
// imported duplicate) are read through the number-run index, keyed on the
// profile and each number text's trailing run of ASCII digits: the run's
// prefix is the text without the run (kNumberRunPrefix), its value the run
// read as an integer (kNumberRunValue: 0 for a text without a run,
// 9223372036854775807 for a run past that). A register finds a series'
// numbers by prefix and value there instead of reading every number.
inline constexpr std::string_view kNumberRunPrefix = "rtrim(d.number_text, '0123456789')";
inline constexpr std::string_view kNumberRunValue =
    "CAST(substr(CAST(d.number_text AS BLOB), length(CAST(rtrim(d.number_text, '0123456789') AS BLOB)) + 1) "
    "AS INTEGER)";

// The statements of the reads below, for their query plans.
std::string numbered_keys_dated_select();
std::string numbered_keys_in_run_select();
std::string numbered_keys_below_select();
std::string numbered_keys_starting_select();

// The numbered documents dated `from` to `to` (both included, compared as
// texts byte by byte), through the profile's issue-date index.
DbResult<std::vector<NumberedDocumentKey>> select_numbered_keys_dated(Connection& db, std::string_view profile_id,
                                                                      std::string_view from, std::string_view to);

// The numbered documents whose number run has the prefix `run_prefix` and a
// value from `low` to `high` (both included), in no set order.
DbResult<std::vector<NumberedDocumentKey>> select_numbered_keys_in_run(Connection& db, std::string_view profile_id,
                                                                       std::string_view run_prefix,
                                                                       std::int64_t low, std::int64_t high);

// The numbered documents of type `type_id` whose number run has the prefix
// `run_prefix` and a value of at most `high`, the largest value first, each
// handed to `visit` with its run value until `visit` answers false.
DbResult<void> visit_numbered_keys_below(Connection& db, std::string_view profile_id, std::string_view run_prefix,
                                         std::string_view type_id, std::int64_t high,
                                         const std::function<bool(NumberedDocumentKey&&, std::int64_t)>& visit);

// The numbered documents whose number text begins with `text_prefix`
// (bytewise), in no set order.
DbResult<std::vector<NumberedDocumentKey>> select_numbered_keys_starting(Connection& db, std::string_view profile_id,
                                                                         std::string_view text_prefix);

// What a register prints of a numbered document besides its key.
struct NumberedDocumentDetail {
  std::string party_name{};
  std::optional<std::string> valid_until{};
  std::optional<SignerSnap> signer{};  // the issuer snapshot's signer
  std::optional<std::string> void_reason{};

  bool operator==(const NumberedDocumentDetail&) const = default;
};

// The details of the documents with these row ids, by row id, read in one
// statement.
DbResult<std::unordered_map<std::int64_t, NumberedDocumentDetail>> select_numbered_document_details(
    Connection& db, std::span<const std::int64_t> rowids);

}  // namespace quorvane
