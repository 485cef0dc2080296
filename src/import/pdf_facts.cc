#include "import/pdf_facts.h"

#include <algorithm>
#include <string_view>

#include "import/pack_format.h"

namespace quorvane {
namespace {

bool is_complete_pdf(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kEof = "%%EOF";
  std::size_t end = bytes.size();
  while (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r' || bytes[end - 1] == ' ' ||
                     bytes[end - 1] == '\t' || bytes[end - 1] == 0)) {
    --end;
  }
  return end >= kEof.size() && std::equal(kEof.begin(), kEof.end(), bytes.begin() + (end - kEof.size()));
}

}  // namespace

PdfFacts pdf_facts_of(std::vector<std::uint8_t>& bytes, bool find_ref) {
  PdfFacts f;
  f.begins_as_pdf = pack::begins_as_pdf(bytes);
  f.complete = is_complete_pdf(bytes);
  if (find_ref && f.begins_as_pdf && f.complete) f.check_ref = extract_check_ref_in_place(bytes);
  return f;
}

const PackPdfFacts* PackPdfFactsList::find(std::uint64_t index) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), index,
                                   [](const PackPdfFacts& e, std::uint64_t i) { return e.index < i; });
  return at != entries_.end() && at->index == index ? &*at : nullptr;
}

}  // namespace quorvane
