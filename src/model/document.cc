/*
 * Reads and writes documents as JSON through their record, builds the answer of list_documents,
 * and filters that list by text. A filter is prepared once per listing, which trims and
 * lower-cases the query; text_matches then lower-cases each document's texts with the same
 * function, so both sides compare alike. No state is held between calls.
 */
#include "model/document.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "money/decimal.h"

namespace quorvane {

std::string lower_case_full(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Under a Turkish locale "I" would become a dotless "ı" and a search for "inv" would miss "INV".
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string write_document_json(const Document& doc) { return json::to_json(doc); }

std::string write_document_pretty_json(const Document& doc, int level) {
  return json::to_pretty_json(doc, level);
}

void write_document_json_members(json::Writer& w, const Document& doc) {
  json::write_members(w, doc);
}

std::string write_document_list_pretty_json(std::span<const Document> docs) {
  std::string out;
  json::Writer w(out, json::Writer::Style::Pretty);
  w.begin_array();
  for (const Document& d : docs) json::write(w, d);
  w.end_array();
  return out;
}

json::JsonResult<std::vector<Document>> read_document_list_from_json_bytes(
    std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<std::vector<Document>>(bytes);
}

json::JsonResult<Document> read_document_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<Document>(bytes);
}

json::JsonResult<Document> deserialize_document_from_value(const json::Value& v) {
  return json::from_value<Document>(v);
}

json::JsonResult<Document> decode_save_draft_arg(const json::Value& args) {
  return json::Args("save_draft", args).required<Document>("document");
}

MoneyResult<DerivedStatus> derive_document_status(const Document& doc,
                                                  const BalanceFigures& figures,
                                                  std::string_view today) {
  // The purpose must already be filled in from the type, since a Document starts out as sales.
  return derive_status(doc.status, doc.purpose, doc.due_date, figures, today);
}

void write_document_list_row_json(json::Writer& w, const DocumentListRow& row) {
  w.begin_object();
  json::write_members(w, row.document);
  w.key("derived_status");
  json::write(w, row.derived_status);
  w.key("total_minor");
  // Tests presence, not value: a total of zero is written as 0, and only a missing one as null, so
  // the key stands in every row.
  if (row.total_minor) {
    w.int64(*row.total_minor);
  } else {
    w.null();
  }
  w.end_object();
}

std::string encode_document_list_rows_json(std::span<const DocumentListRow> rows) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  for (const DocumentListRow& r : rows) write_document_list_row_json(w, r);
  w.end_array();
  return out;
}

json::JsonResult<DocumentFilter> decode_list_documents_filter_arg(const json::Value& args) {
  return json::Args("list_documents", args).required<DocumentFilter>("filter");
}

PreparedDocumentFilter prepare_document_filter(const DocumentFilter& filter) {
  PreparedDocumentFilter out;
  // A query of nothing but white space ends as an empty needle and so filters nothing; "  ACME "
  // becomes "acme".
  if (filter.query) out.needle = lower_case_full(trim_unicode_space(*filter.query));
  out.status = filter.status;
  return out;
}

bool PreparedDocumentFilter::text_matches(const std::optional<std::string>& number_text,
                                          std::string_view party_name,
                                          const std::optional<std::string>& reference) const {
  // The party name would match an empty needle anyway; returning here spares lower-casing it for
  // every document.
  if (needle.empty()) return true;
  const auto holds = [&](std::string_view text) {
    // Finds the needle anywhere in the text: "v-1" is found in "INV-12".
    return lower_case_full(text).find(needle) != std::string::npos;
  };
  if (number_text && holds(*number_text)) return true;
  if (holds(party_name)) return true;
  return reference && holds(*reference);
}

}  // namespace quorvane
