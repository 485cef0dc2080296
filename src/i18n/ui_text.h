#pragma once
// Interface texts: lookup in the per-language tables with fallbacks, plural
// categories, and filling of "{name}" placeholders. The page renders its own
// texts from the same tables; the native side looks up only the few it shows
// itself ("native.*"). Nothing here fails: a missing language or key falls
// back to English, then to the key itself.
//
// The built-in tables are compiled into the program and each is parsed the
// first time a lookup needs it (other threads wait for that), then only read.
// A built-in table that does not parse stops the process with a message
// naming its path; the table tests make sure a build never gets there.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "i18n/text_table.h"

namespace quorvane {

// One named argument of a text, filling "{name}".
struct TextArg {
  std::string_view name;
  std::string_view value;
};
using TextArgs = std::span<const TextArg>;

// The interface tables: English and one flat table per other language. The
// built-in set parses the compiled-in tables of the language registry
// (locale/language_registry.h); tests supply small fixtures of their own.
class UiTables {
 public:
  virtual ~UiTables() = default;
  virtual const EnglishUiTable& english() const = 0;
  // The flat table of a language other than English ("fr", "es", "ar");
  // null for any other code.
  virtual const FlatTextTable* translation(std::string_view lang) const = 0;
};

// The compiled-in tables, for the life of the process.
const UiTables& builtin_ui_tables();

// The finished text of `key` in `lang`: the language's text, else the English
// one, else the key itself (then without placeholder filling); placeholders
// filled from `args`.
std::string translate_ui_text(const UiTables& tables, std::string_view lang,
                              std::string_view key, TextArgs args);
std::string translate_ui_text(std::string_view lang, std::string_view key, TextArgs args);
std::string translate_ui_text(std::string_view lang, std::string_view key,
                              std::initializer_list<TextArg> args = {});

// The raw text of `key` in the table of `lang` alone, with the plural form
// chosen by the argument "count"; nothing when that table has none (and for
// every language without a table).
std::optional<std::string_view> lookup_ui_string(const UiTables& tables, std::string_view lang,
                                                 std::string_view key, TextArgs args);
std::optional<std::string_view> lookup_ui_string(std::string_view lang, std::string_view key,
                                                 TextArgs args);

// The plural category of `n` in `lang`: "zero", "one", "two", "few", "many"
// or "other", by ICU's plural rules of a registered language. Languages
// outside the registry follow English.
std::string_view plural_category(std::string_view lang, std::int64_t n);

// The plural category named by the first argument "count": its value must be
// an optional "+" or "-" and ASCII digits within the signed 64-bit range.
// Without such an argument the category is "other" in every language.
std::string_view plural_category_of_count_arg(std::string_view lang, TextArgs args);

// Replaces each "{name}" (name: ASCII letters, digits and "_") by the value of
// the first argument of that name, scanning once; a placeholder without an
// argument and a malformed one ("{}", "{a b}", an unclosed "{") stay as
// written. Values are inserted as they are, never scanned again.
std::string fill_placeholders(std::string_view text, TextArgs args);

}  // namespace quorvane
