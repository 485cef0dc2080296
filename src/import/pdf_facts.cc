/*
 * Boils a PDF's bytes down to two shape flags and an optional reference key, and looks up stored
 * results by directory index. The reference search runs last, and only when both flags hold,
 * because it may change the buffer the flags are judged from.
 */
#include "import/pdf_facts.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "import/pack_format.h"
#include "util/sha256.h"

namespace quorvane {
namespace {

bool is_complete_pdf(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kEof = "%%EOF";
  std::size_t end = bytes.size();
  // For "%%EOF\r\n", end drops from 7 to 5 and the marker is compared from offset 0.
  while (end > 0 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r' || bytes[end - 1] == ' ' ||
                     bytes[end - 1] == '\t' || bytes[end - 1] == 0)) {
    --end;
  }
  // The size test comes first so that the subtraction cannot wrap on empty or all-blank input.
  return end >= kEof.size() && std::equal(kEof.begin(), kEof.end(), bytes.begin() + (end - kEof.size()));
}

}  // namespace

std::uint64_t check_ref_key(std::string_view profile_id, std::string_view number_text) {
  std::string both;
  both.reserve(profile_id.size() + 1 + number_text.size());
  // Without the separator, "ab" with "c" and "a" with "bc" would share a key.
  both.append(profile_id).push_back('\0');
  both.append(number_text);
  const Sha256Digest digest = sha256(std::span(reinterpret_cast<const std::uint8_t*>(both.data()), both.size()));
  std::uint64_t key = 0;
  // Most significant byte first: a digest starting 01 02 gives 0x0102....
  for (std::size_t i = 0; i < 8; ++i) key = (key << 8) | digest[i];
  return key;
}

PdfFacts pdf_facts_of(std::vector<std::uint8_t>& bytes, bool find_ref) {
  PdfFacts f;
  f.begins_as_pdf = pack::begins_as_pdf(bytes);
  f.complete = is_complete_pdf(bytes);
  if (find_ref && f.begins_as_pdf && f.complete) {
    if (const std::optional<FoundCheckRef> ref = extract_check_ref_in_place(bytes)) {
      f.check_ref = check_ref_key(ref->profile_id, ref->number_text);
    }
  }
  return f;
}

const PdfFacts* PackPdfFactsList::find(std::uint64_t index) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), index,
                                   [](const PackPdfFacts& e, std::uint64_t i) { return e.index < i; });
  // With indexes 2 and 5, a search for 3 lands on 5, hence the equality test.
  return at != entries_.end() && at->index == index ? &at->facts : nullptr;
}

const ImportError* PackPdfFactsList::unread(std::uint64_t index) const {
  for (const auto& [at, error] : unread_) {
    if (at == index) return &error;
  }
  return nullptr;
}

}  // namespace quorvane
