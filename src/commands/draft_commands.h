#pragma once
// Making, reading, storing, copying, deleting and listing documents.
//
// A draft made by new_document or duplicate_document is not stored: the
// page edits it and stores it with save_draft, and a draft it drops leaves
// no trace. Each body takes the connection locked by the command frame,
// which holds the database mutex from the first read to the last write; no
// transaction is opened.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "db/document_briefs.h"
#include "db/document_list.h"
#include "db/documents.h"
#include "db/sqlite.h"
#include "json/json.h"
#include "model/document.h"
#include "model/issuer_snap.h"
#include "model/profile.h"
#include "money/records.h"

namespace quorvane {

// What a copy warns of, for the page to say on the draft: its kind
// ("NoPaymentRecorded": a receipt made from a document with no payment to
// receive, whose amount the user types), its words, and the data the page
// says them with (the number of the document copied, null for one without).
struct CopyWarningDetail {
  std::optional<std::string> document{};

  bool operator==(const CopyWarningDetail&) const = default;
};

struct CopyWarning {
  std::string kind{};
  std::string message{};
  CopyWarningDetail detail{};

  bool operator==(const CopyWarning&) const = default;
};

template <>
struct json::Record<CopyWarningDetail> {
  static constexpr std::string_view name = "CopyWarningDetail";
  static constexpr auto fields = std::make_tuple(json::optional_null("document", &CopyWarningDetail::document));
};

template <>
struct json::Record<CopyWarning> {
  static constexpr std::string_view name = "CopyWarning";
  static constexpr auto fields =
      std::make_tuple(json::field("kind", &CopyWarning::kind), json::field("message", &CopyWarning::message),
                      json::field("detail", &CopyWarning::detail));
};

// The answer of duplicate_document: the new draft, the party row the
// copied document was linked to and what the copy warns of, each left out
// when none.
struct DuplicateResult {
  Document document{};
  std::optional<std::string> party_id{};
  std::optional<CopyWarning> warning{};

  bool operator==(const DuplicateResult&) const = default;
};

template <>
struct json::Record<DuplicateResult> {
  static constexpr std::string_view name = "DuplicateResult";
  static constexpr auto fields =
      std::make_tuple(json::field("document", &DuplicateResult::document),
                      json::optional("party_id", &DuplicateResult::party_id),
                      json::optional("warning", &DuplicateResult::warning));
};

// A new draft of the type `type_id` for the profile `profile_id`, not
// stored: a new id, the type's purpose and whole layout, the profile's
// currency and letterhead, an empty party, no lines, issued today
// (command_today_iso on the connection's clock), no due date, and the type's default notes when they hold more
// than white space. The profile is read before the type, so a missing one
// of either (or both) is a single "not found". The type's profile is not
// compared with `profile_id`.
CommandResult<Document> create_draft_document(Connection& db, std::string_view profile_id,
                                              std::string_view type_id);

// The profile's letterhead as a draft's issuer: its texts copied, its
// address joined into lines, no marks and no signer.
IssuerSnap issuer_snapshot_from_profile(const Profile& profile);

// Stores the page's draft with its party link: a new id inserts it, a
// stored draft is overwritten. An imported duplicate is refused before
// anything is written; so is a line whose qty x unit_price or total is above
// kMaxAmountMinor in magnitude ("Overflow"); a stored row that is no longer a
// draft is "refused: not a draft". A failure to read the stored row for the duplicate test is
// not reported: the save goes on and reports its own failure if any.
CommandResult<void> save_draft_body(Connection& db, const Document& document,
                                    const std::optional<std::string>& party_id);

// The command `save_draft`: the draft as save_draft_body stores it, its
// lines' amounts first read from `line_texts` when given (one typed row per
// line, in order, in the document's currency, by the line editor's
// parser). A row count other than the lines' is LineTextsCount, a field
// that does not parse LineAmounts naming every such field; either stores
// nothing. Answers the amounts stored, one per line, so that the page
// keeps what the parser made of its texts.
CommandResult<std::vector<LineAmounts>> save_typed_draft_body(
    Connection& db, Document document, const std::optional<std::string>& party_id,
    const std::optional<std::vector<LineAmountsText>>& line_texts);

// An unstored copy of the document `id` as a new draft of `target_type_id`
// (default: the source's type) issued today, with the source's party,
// lines, notes and currency, the type's current layout and purpose, a fresh
// letterhead, and beside it the source's party link. Of the source's supply
// date, due date, valid-until date, reference and signer, the copy keeps
// only those the type's layout prints (layout_prints_field,
// layout_prints_signature), the due and valid-until dates moved by the days
// between the source's issue date and today. A copy into a payment receipt
// (a type made as one) takes the number text of the document copied as its
// reference, unless that is a receipt too, and, made from a sales
// document, receives what was paid: one line "Payment for {number}" (in the
// receipt's label language) at no tax, of the source's latest payment when
// the source is issued or sent; of 0 with the warning NoPaymentRecorded
// when it has none or is a draft or void. A copy into a sales type whose
// layout prints a due date, of a source with none, falls due after the
// party's payment terms, else the profile's; a sales document copied into
// a type of another purpose has no due date. A type of another profile than
// the source's is refused before any profile is read. Any status can be
// copied. A copy made as a credit note credits its source (the source's own
// original when the source is a credit note itself) only when
// credit_target_refusal finds nothing to refuse in it; otherwise it is
// linked to nothing.
CommandResult<DuplicateResult> duplicate_document_body(Connection& db, std::string_view id,
                                                       const std::optional<std::string>& target_type_id);

// Deletes a stored draft: "not found"; the imported-duplicate refusal (also
// for a draft); "refused: not a draft".
CommandResult<void> delete_document_body(Connection& db, std::string_view id);

// The answer of list_documents: a JSON array of the rows, each row the
// document's members followed by "derived_status" and "total_minor".
struct DocumentListAnswer {
  std::vector<DocumentListRow> rows;
};

template <>
struct json::Codec<DocumentListAnswer> {
  static void write(Writer& w, const DocumentListAnswer& answer);
  // Answers are written only; reading one is refused.
  static JsonResult<DocumentListAnswer> from_value(const Value& v, Road road);
};

// The profile's documents, newest first, that pass the filter: the text
// filter (the query trimmed and lower-cased, found in the number text,
// party name or reference) runs before the status is derived, so dropped
// documents cost no further reads; then the derived status filter. Each
// row carries the derived status of today and the stored gross total
// (none without stored totals). The first failed derivation or totals read
// fails the whole listing. An unknown profile lists nothing.
CommandResult<DocumentListAnswer> list_documents_body(Connection& db, std::string_view profile_id,
                                                      const DocumentFilter& filter);

// One listed document, a row of list_document_rows and of
// list_document_briefs: what a list shows and sorts a document by, without
// its lines, layout or snapshots: the kept list's own row.
using DocumentRowAnswer = ListRow;

// The answer of list_document_rows, one object: "texts", the texts the rows
// share, each once, and "rows", one array per document in list order:
//   [id, type id*, number text or null, stored status*, 1 when an imported
//    duplicate else 0, party name*, issue date*, due date*, valid until*,
//    signer id*, signer name*, currency*, derived status*, total or null,
//    valid until printed, due date printed]
// where * marks the place of the text in "texts" (null when the document
// has none). The signer name is the one frozen into an issued document (a
// draft names its signer by id); the total is the stored gross, null
// without stored totals and for a document that prints no totals (no lines,
// and a layout with blocks none of which is a shown totals block); the
// last member is 1 when the document's own layout prints its valid-until
// date, 0 when it does not (layout_prints_field), null when it has none;
// the due date's member says the same of the due date, and is null also
// where the rows were not read from the kept list (list_document_rows).
// Texts are named once because a long list repeats a handful of them.
struct DocumentRowsAnswer {
  std::vector<DocumentRowAnswer> rows;
};

template <>
struct json::Codec<DocumentRowsAnswer> {
  static void write(Writer& w, const DocumentRowsAnswer& answer);
  // Answers are written only; reading one is refused.
  static JsonResult<DocumentRowsAnswer> from_value(const Value& v, Road road);
};

// The rows of list_documents_body in its order, with its filters and
// failures, each row only what the records screen shows: a list of many
// thousand documents reads none of their lines, layouts (but for
// documents without lines) or PDFs. With `limit`, only the first `limit`
// rows of that list (a screen's first page while the rest is asked for),
// read newest first until they are found: the documents after them are
// neither read nor derived, so their failures wait for the whole list.
CommandResult<DocumentRowsAnswer> list_document_rows_body(Connection& db, std::string_view profile_id,
                                                          const DocumentFilter& filter,
                                                          const std::optional<std::uint32_t>& limit = std::nullopt);

// The answer of list_document_briefs: a JSON array, one object per
// document in the order of list_documents, with that list's member names:
//   {"id", "doc_type_id", "number_text" (absent when none), "status",
//    "purpose", "party": {"name"}, "currency", "issue_date",
//    "original_doc_id" (absent when none), "derived_status", "total_minor"
//    (the stored gross, or null)}:
// the members of a list_documents row that short lists and pickers read.
struct DocumentBriefsAnswer {
  std::vector<DocumentRowAnswer> rows;
};

template <>
struct json::Codec<DocumentBriefsAnswer> {
  static void write(Writer& w, const DocumentBriefsAnswer& answer);
  // Answers are written only; reading one is refused.
  static JsonResult<DocumentBriefsAnswer> from_value(const Value& v, Road road);
};

// Every document of the profile as list_documents_body lists it with an
// empty filter (same order, derived status and failures), each row only
// the members DocumentBriefsAnswer names: no lines, layout, snapshots or
// PDF are read.
CommandResult<DocumentBriefsAnswer> list_document_briefs_body(Connection& db, std::string_view profile_id);

// The short lists, each a DocumentBriefsAnswer in list_document_briefs'
// order with its derived statuses, read through the indexes that narrow
// them: only their own documents and those documents' payments and credit
// notes are read, so a failure of another document does not fail them.
//
// The documents dated on or after the `count`-th newest issue date (dates
// compared byte by byte): every one of the `count` latest by issue date and
// any others dated the same day, so that the page's ranking by number
// among same-day documents picks what it picks from the whole profile.
CommandResult<DocumentBriefsAnswer> list_latest_documents_body(Connection& db, std::string_view profile_id,
                                                               std::uint32_t count);
// The documents a credit note may be linked to: the profile's issued or
// sent sales documents in `currency` (credit_target_refusal finds nothing
// to refuse in them), other than the credit note.
CommandResult<DocumentBriefsAnswer> list_credit_candidates_body(Connection& db, std::string_view profile_id,
                                                                std::string_view currency,
                                                                std::string_view credit_note_id);
// The credit notes that lower a document's balance: the profile's credit
// notes linked to it, issued or sent.
CommandResult<DocumentBriefsAnswer> list_linked_credit_notes_body(Connection& db, std::string_view profile_id,
                                                                  std::string_view document_id);

// The table lines name these bodies (DbLock::Frame): `new_document`
// create_draft_document, `save_draft` save_draft_body, `duplicate_document`
// duplicate_document_body, `delete_document` delete_document_body and
// `list_documents` list_documents_body, `list_document_rows`
// list_document_rows_body (limit optional), `list_document_briefs`
// list_document_briefs_body, `list_latest_documents` (profileId, count),
// `list_credit_candidates` (profileId, currency, creditNoteId) and
// `list_linked_credit_notes` (profileId, documentId) the short lists'
// bodies; `get_document` (id) names
// select_document_by_id, and `get_document_party_id` (id)
// select_document_party_id: the party row the document is linked to, or
// none; "not found" when no document has the id.

}  // namespace quorvane
