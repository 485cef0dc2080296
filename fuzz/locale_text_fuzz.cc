// Feeds outside text (band texts and prefixes from layouts, stored dates,
// locale names, saved choices) through the text functions that take it, and
// checks the shapes they promise.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "i18n/ui_text.h"
#include "locale/date.h"
#include "locale/language.h"
#include "recurring/recurring.h"
#include "tokens/tokens.h"

namespace {

// Aborting makes the fuzzer report the input as a crash, and unlike assert it still works when
// NDEBUG is defined.
void check(bool ok) {
  if (!ok) std::abort();
}

// Accepts two or three ASCII lowercase letters: "en" passes, "EN" fails on its letters and "en-US"
// on its length.
bool is_code(std::string_view code) {
  if (code.size() < 2 || code.size() > 3) return false;
  for (char c : code) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  TokenContext context;
  context.display_name = "Acme";
  // The blank line and the trailing newline would show up below as empty pieces or stray line
  // breaks.
  context.address = "1 Main St\n\nSpringfield\n";
  context.party_name = text;  // outside text as a value too
  // Counts literals only, because values come from the context and may be longer than the text.
  std::size_t literal_bytes = 0;
  for (const auto& piece : resolve_tokens(text, context)) {
    const std::string* piece_text = nullptr;
    if (const auto* l = std::get_if<band::Literal>(&piece)) {
      piece_text = &l->text;
      literal_bytes += l->text.size();
    }
    if (const auto* v = std::get_if<band::Value>(&piece)) piece_text = &v->text;
    if (piece_text != nullptr) {
      check(!piece_text->empty());
      check(piece_text->find('\n') == std::string::npos);
    }
  }
  check(literal_bytes <= text.size());

  const auto prefix = resolve_prefix(text, text);
  check(prefix.find("{{yyyy}}") == std::string::npos);

  for (const auto& [style, name] : EnumTraits<DateStyle>::names) {
    const auto printed = format_date_by_style(text, style);
    // Text is either returned unchanged or grows by at most 12 bytes, so a 10-byte input prints as
    // 22 at most.
    check(printed == text || printed.size() <= text.size() + 12);
  }
  if (const auto date = read_iso_date(text)) {
    // A failed second read gives an empty optional, which differs from date and aborts too.
    check(read_iso_date(format_iso_date(*date)) == date);
    for (const auto& [interval, name] : EnumTraits<RecurInterval>::names) {
      // A step may yield no date, but one it yields must be strictly later.
      if (const auto next = step_recurrence_date(interval, *date, date->day)) check(*next > *date);
    }
  }

  const auto code = normalize_language_tag(text);
  check(is_code(code));
  check(is_supported_language(resolve_ui_language(text, text)));

  const TextArg args[] = {{"count", text}, {"label", text}};
  (void)translate_ui_text("ar", "native.biometry.notOn", args);
  (void)fill_placeholders(text, args);
  return 0;
}
