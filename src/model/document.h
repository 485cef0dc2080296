#pragma once
// The document record and the two small records of the document list.
// All functions are pure and may be called from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "json/json.h"
#include "model/status.h"

namespace quorvane {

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
};

PreparedDocumentFilter prepare_document_filter(const DocumentFilter& filter);

}  // namespace quorvane
