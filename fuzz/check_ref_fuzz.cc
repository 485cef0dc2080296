// The check-reference search over arbitrary file bytes. Beyond "no crash, no
// undefined behaviour": a reference found names a non-empty profile id of
// token bytes and a UTF-8 number, its marker stands in the bytes, writing it
// again with format_check_ref finds it again unchanged, and the search
// without zero bytes only ever runs when the first one found nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "checkdoc/check_code.h"
#include "checkdoc/check_file.h"

namespace {

using namespace quorvane;

void check(bool ok) {
  if (!ok) std::abort();
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void check_found(std::string_view haystack, const FoundCheckRef& ref) {
  check(!ref.profile_id.empty());
  check(take_check_ref_token(bytes_of(ref.profile_id)).size() == ref.profile_id.size());
  check(ref.profile_id.find(':') == std::string::npos);
  check(haystack.find("quorvane-ref:" + ref.profile_id + ":") != std::string_view::npos);
  const std::string again = format_check_ref(ref.profile_id, ref.number_text);
  const auto refound = find_check_ref_in_pdf(bytes_of(again));
  check(refound.has_value() && *refound == ref);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = find_check_ref_in_pdf(bytes);
  if (first) check_found(text, *first);

  const std::vector<std::uint8_t> narrow = strip_nul_bytes(bytes);
  for (const std::uint8_t b : narrow) check(b != 0);
  const auto extracted = extract_check_ref(bytes);
  if (first) {
    check(extracted == first);
  } else {
    check(extracted == find_check_ref_in_pdf(narrow));
    if (extracted) {
      check_found(std::string_view(reinterpret_cast<const char*>(narrow.data()), narrow.size()), *extracted);
    }
  }
  return 0;
}
