#pragma once
// The document record and the two small records of the document list.
// All functions are pure and may be called from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "model/issuer_snap.h"
#include "model/layout.h"
#include "model/line_json.h"
#include "model/party_snap.h"
#include "model/purpose.h"
#include "model/status.h"
#include "money/records.h"
#include "tokens/tokens.h"

namespace quorvane {

// One business document as the page and the pack see it. A plain value that
// owns all its members; a copy is a deep copy. It holds no amount of its own
// (the amounts are in its lines, its totals are stored apart) and no link to
// the party row (that travels as save_draft's "partyId"). Dates are
// "YYYY-MM-DD" texts that the record does not check.
struct Document {
  std::string id{};
  std::string profile_id{};
  std::string doc_type_id{};
  Purpose purpose = Purpose::sales;  // the type's; never stored with the document
  Status status = Status::draft;
  std::optional<std::string> number_text{};  // given at issue; absent on drafts
  IssuerSnap issuer{};
  PartySnap party{};
  std::vector<Line> lines{};
  Layout layout{};
  std::string issue_date{};
  std::optional<std::string> supply_date{};
  std::optional<std::string> due_date{};
  std::optional<std::string> valid_until{};
  std::optional<std::string> signer_id{};
  std::optional<std::string> reference{};
  std::optional<std::string> notes{};
  std::string currency{};
  std::optional<std::string> original_doc_id{};  // a credit note's corrected document
  bool duplicate_flag = false;                   // an imported duplicate, read-only

  bool operator==(const Document&) const = default;
};

// Twenty members in this order (also the array form's positions). The eight
// optional texts are left out when absent, never written as null;
// duplicate_flag is always written and false when missing on input; the
// other eleven are required. An array is accepted with 18, 19 or 20
// elements; a shorter one is refused at the first required position it
// lacks.
template <>
struct json::Record<Document> {
  static constexpr std::string_view name = "Document";
  static constexpr auto fields = std::make_tuple(
      json::field("id", &Document::id), json::field("profile_id", &Document::profile_id),
      json::field("doc_type_id", &Document::doc_type_id),
      json::field("purpose", &Document::purpose), json::field("status", &Document::status),
      json::optional("number_text", &Document::number_text),
      json::field("issuer", &Document::issuer), json::field("party", &Document::party),
      json::field("lines", &Document::lines), json::field("layout", &Document::layout),
      json::field("issue_date", &Document::issue_date),
      json::optional("supply_date", &Document::supply_date),
      json::optional("due_date", &Document::due_date),
      json::optional("valid_until", &Document::valid_until),
      json::optional("signer_id", &Document::signer_id),
      json::optional("reference", &Document::reference), json::optional("notes", &Document::notes),
      json::field("currency", &Document::currency),
      json::optional("original_doc_id", &Document::original_doc_id),
      json::defaulted("duplicate_flag", &Document::duplicate_flag));
};

// Where the record stores each of the document's printed values
// (DOCUMENT_VALUES, in its order): a text every document has or one it may
// lack, as its member of DocumentValues is.
struct DocumentValueSource {
  std::string_view name;
  std::string Document::*text = nullptr;
  std::optional<std::string> Document::*optional_text = nullptr;
};

constexpr DocumentValueSource stored_value(std::string_view name, std::string Document::*member) {
  return {.name = name, .text = member};
}
constexpr DocumentValueSource stored_value(std::string_view name,
                                           std::optional<std::string> Document::*member) {
  return {.name = name, .optional_text = member};
}

inline constexpr std::array<DocumentValueSource, DOCUMENT_VALUES.size()> DOCUMENT_VALUE_SOURCES{{
    stored_value("number", &Document::number_text),
    stored_value("issue_date", &Document::issue_date),
    stored_value("supply_date", &Document::supply_date),
    stored_value("due_date", &Document::due_date),
    stored_value("valid_until", &Document::valid_until),
    stored_value("currency", &Document::currency),
    stored_value("reference", &Document::reference),
    stored_value("notes", &Document::notes),
}};

// Row i here stores row i of DOCUMENT_VALUES, in a member of the same kind.
constexpr bool value_sources_follow_the_values() {
  for (std::size_t i = 0; i < DOCUMENT_VALUES.size(); ++i) {
    const DocumentValueDef& value = DOCUMENT_VALUES[i];
    const DocumentValueSource& source = DOCUMENT_VALUE_SOURCES[i];
    if (source.name != value.name) return false;
    if ((source.text != nullptr) != (value.text != nullptr)) return false;
    if ((source.optional_text != nullptr) != (value.optional_text != nullptr)) return false;
    // A box may be left empty.
    if (value.box != ValueBox::none && source.optional_text == nullptr) return false;
  }
  return true;
}
static_assert(value_sources_follow_the_values(),
              "each document value is stored in a member of its kind, in the table's order, one typed in a box "
              "in an optional one");

// The compact form (command results).
std::string write_document_json(const Document& doc);
// The pretty form with the value standing at `level`.
std::string write_document_pretty_json(const Document& doc, int level = 0);
// Writes the twenty members into an object the caller has opened.
void write_document_json_members(json::Writer& w, const Document& doc);
// The pack member "documents.json": one pretty JSON array of documents.
std::string write_document_list_pretty_json(std::span<const Document> docs);
// Reads "documents.json": one JSON array of documents in object or array
// form; the first failing element fails the whole member.
json::JsonResult<std::vector<Document>> read_document_list_from_json_bytes(
    std::span<const std::uint8_t> bytes);
json::JsonResult<Document> read_document_from_json_bytes(std::span<const std::uint8_t> bytes);
// A parsed document in object or array form; any other kind is refused
// expecting "struct Document".
json::JsonResult<Document> deserialize_document_from_value(const json::Value& v);
// The "document" argument of save_draft; a failure, or a missing argument,
// is the argument error naming the key and the command.
json::JsonResult<Document> decode_save_draft_arg(const json::Value& args);

// The derived status of `doc` on the day `today` (derive_status over its
// stored status, purpose and due date).
MoneyResult<DerivedStatus> derive_document_status(const Document& doc,
                                                  const BalanceFigures& figures,
                                                  std::string_view today);

// One row of list_documents: the document's members written at the top
// level, then "derived_status", then "total_minor" (the gross of its stored
// totals, null when it has none). Written only.
struct DocumentListRow {
  Document document{};
  DerivedStatus derived_status = DerivedStatus::draft;
  std::optional<std::int64_t> total_minor{};

  bool operator==(const DocumentListRow&) const = default;
};

void write_document_list_row_json(json::Writer& w, const DocumentListRow& row);
// The answer of list_documents: a compact JSON array of rows in list order.
std::string encode_document_list_rows_json(std::span<const DocumentListRow> rows);

// The "filter" argument of list_documents. Absent members filter nothing.
struct DocumentFilter {
  std::optional<std::string> query = std::nullopt;     // a search text
  std::optional<DerivedStatus> status = std::nullopt;  // keep only this derived status

  bool operator==(const DocumentFilter&) const = default;
};

// Read from an object (both keys optional, null meaning absent, other keys
// skipped) or from an array of at most two elements (query, status).
template <>
struct json::Record<DocumentFilter> {
  static constexpr std::string_view name = "DocumentFilter";
  static constexpr auto fields = std::make_tuple(json::optional("query", &DocumentFilter::query),
                                                 json::optional("status", &DocumentFilter::status));
};

// The "filter" argument of list_documents, which must be present: null and
// every kind but an object or an array are refused expecting "struct
// DocumentFilter". A failure is the argument error naming the key and the
// command.
json::JsonResult<DocumentFilter> decode_list_documents_filter_arg(const json::Value& args);

// Full Unicode lower-casing of UTF-8 text (the root locale's mapping, so
// the result does not depend on the user's language; "ẞ" becomes "ß", "İ"
// becomes "i̇", a final sigma becomes "ς"). Ill-formed sequences become
// U+FFFD.
std::string lower_case_full(std::string_view text);

// A filter made ready for one listing: the query trimmed of Unicode white
// space at both ends and lower-cased once.
struct PreparedDocumentFilter {
  std::string needle{};  // empty: no text filter
  std::optional<DerivedStatus> status = std::nullopt;

  // Whether a document with these texts passes the text filter: its
  // lower-cased number text (when present), party name or reference (when
  // present) contains the needle, tried in this order.
  bool text_matches(const std::optional<std::string>& number_text, std::string_view party_name,
                    const std::optional<std::string>& reference) const;
  // Whether a document derived as `derived` passes the status filter.
  bool status_matches(DerivedStatus derived) const { return !status || *status == derived; }
  // Both filters for one document: its number text, party name and
  // reference, then its derived status.
  bool keeps(const Document& doc, DerivedStatus derived) const {
    return text_matches(doc.number_text, doc.party.name, doc.reference) && status_matches(derived);
  }
};

PreparedDocumentFilter prepare_document_filter(const DocumentFilter& filter);

}  // namespace quorvane
