#include "model/document.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "money/decimal.h"

namespace quorvane {

std::string lower_case_full(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

json::JsonResult<DocumentFilter> decode_list_documents_filter_arg(const json::Value& args) {
  return json::Args("list_documents", args).required<DocumentFilter>("filter");
}

PreparedDocumentFilter prepare_document_filter(const DocumentFilter& filter) {
  PreparedDocumentFilter out;
  if (filter.query) out.needle = lower_case_full(trim_unicode_space(*filter.query));
  out.status = filter.status;
  return out;
}

bool PreparedDocumentFilter::text_matches(const std::optional<std::string>& number_text,
                                          std::string_view party_name,
                                          const std::optional<std::string>& reference) const {
  if (needle.empty()) return true;
  const auto holds = [&](std::string_view text) {
    return lower_case_full(text).find(needle) != std::string::npos;
  };
  if (number_text && holds(*number_text)) return true;
  if (holds(party_name)) return true;
  return reference && holds(*reference);
}

}  // namespace quorvane
