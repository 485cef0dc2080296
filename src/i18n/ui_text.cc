/*
 * Turns a language, a key and named arguments into finished interface text. translate_ui_text asks
 * lookup_ui_string for the language's own text, then for the English one, and passes the result
 * through fill_placeholders. The two table shapes hold plurals differently: English keeps the
 * forms inside one entry, while the flat tables keep them under suffixed keys such as "key.one".
 * Both take the category from the "count" argument. Built-in tables and plural rules are made on
 * first use and kept in static storage, so views into them stay valid afterwards.
 */
#include "i18n/ui_text.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "i18n/embedded.h"
#include "locale/language_registry.h"

namespace quorvane {

namespace {

[[noreturn]] void stop_with(const std::string& message) {
  std::fprintf(stderr, "quorvane: %s\n", message.c_str());
  std::abort();
}

const EnglishUiTable& builtin_english() {
  static const EnglishUiTable table = [] {
    // Relies on English being the registry's first language, as does translation() below, which
    // starts at index 1.
    const std::string_view path = interface_languages().front().interface_table;
    const auto bytes = embedded_table(path);
    if (!bytes) stop_with(std::string(path) + " is not compiled in");
    auto parsed = EnglishUiTable::parse(*bytes);
    if (!parsed) stop_with(std::string(path) + " is not a valid interface table: " + parsed.error().text());
    return std::move(parsed).value();
  }();
  return table;
}

FlatTextTable load_flat(std::string_view path) {
  const auto bytes = embedded_table(path);
  // A table that is not compiled in is turned into a failed parse, so both failures end in the one
  // stop below.
  auto parsed = bytes ? FlatTextTable::parse(*bytes)
                      : TextTableResult<FlatTextTable>(unexpected(TextTableError("missing")));
  if (!parsed) stop_with(std::string(path) + " is a flat string table");
  return std::move(parsed).value();
}

class BuiltinUiTables final : public UiTables {
 public:
  const EnglishUiTable& english() const override { return builtin_english(); }

  // The registry's languages after English, each table parsed on first use.
  const FlatTextTable* translation(std::string_view lang) const override {
    const auto languages = interface_languages();
    // English at index 0 has a table of another type, served by english(), so asking for "en" here
    // gives null.
    for (std::size_t i = 1; i < languages.size(); ++i) {
      if (languages[i].code != lang) continue;
      Slot& slot = slots_[i];
      std::call_once(slot.once, [&] {
        slot.table = std::make_unique<const FlatTextTable>(load_flat(languages[i].interface_table));
      });
      return slot.table.get();
    }
    return nullptr;
  }

 private:
  struct Slot {
    std::once_flag once;
    std::unique_ptr<const FlatTextTable> table;
  };
  // Mutable because the const translation() fills a slot on first use. Slot i belongs to registry
  // language i, so slot 0 stays empty.
  mutable std::vector<Slot> slots_ = std::vector<Slot>(interface_languages().size());
};

// Compares ASCII ranges directly, so the answer does not depend on the C locale and bytes of
// multi-byte UTF-8 characters are refused.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads "+"/"-" digits within the signed 64-bit range; gives the magnitude.
std::optional<std::uint64_t> count_magnitude(std::string_view text) {
  bool negative = false;
  // Only one sign is taken off; in "+-5" the second one fails the digit check below.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Covers both an empty value and a lone sign.
  if (text.empty()) return std::nullopt;
  // 2^63 is allowed only as a negative value.
  const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value never passes the limit. For a positive count ending
    // in 7, (limit - 7) / 10 is 922337203685477580, which lets 9223372036854775807 through; with a
    // last digit of 8 the bound drops to 922337203685477579 and the count is refused.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The plural rules of one registered language from ICU (the CLDR rules the
// page's Intl.PluralRules follows too), made once and then only read: ICU's
// rules are immutable and may be shared between threads.
const icu::PluralRules* registered_plural_rules(std::string_view lang) {
  struct Slot {
    std::once_flag once;
    std::unique_ptr<const icu::PluralRules> rules;
  };
  static std::vector<Slot> slots(interface_languages().size());
  const auto languages = interface_languages();
  for (std::size_t i = 0; i < languages.size(); ++i) {
    if (languages[i].code != lang) continue;
    std::call_once(slots[i].once, [&] {
      UErrorCode status = U_ZERO_ERROR;
      // The view need not end in a NUL, so a temporary string supplies one for the length of this
      // call.
      std::unique_ptr<icu::PluralRules> rules(
          icu::PluralRules::forLocale(icu::Locale(std::string(lang).c_str()), status));
      if (U_FAILURE(status) || rules == nullptr) {
        stop_with("ICU has no plural rules for the interface language " + std::string(lang));
      }
      slots[i].rules = std::move(rules);
    });
    return slots[i].rules.get();
  }
  return nullptr;
}

// The category of a whole count from its magnitude. Languages outside the
// registry follow English.
std::string_view plural_category_of_magnitude(std::string_view lang, std::uint64_t n) {
  const icu::PluralRules* rules = registered_plural_rules(lang);
  if (rules == nullptr) return n == 1 ? "one" : "other";
  // ICU reads a count as a double, exact only below 2^53. A longer count
  // keeps its last 15 digits behind a leading 1: no plural rule looks further
  // than the last six digits and whether the count is small, so its
  // category stays the same.
  constexpr std::uint64_t kKept = 1'000'000'000'000'000;  // 10^15
  // For example, 9007199254740993 (2^53 + 1) becomes 1007199254740993, which a double holds
  // exactly. Every result is below 2 * 10^15 and so below 2^53.
  if (n >= 2 * kKept) n = kKept + n % kKept;
  const icu::UnicodeString keyword = rules->select(static_cast<double>(n));
  // Hand back the static name of the keyword ICU chose.
  for (const std::string_view category : {"zero", "one", "two", "few", "many", "other"}) {
    if (keyword == icu::UnicodeString(category.data(), static_cast<int32_t>(category.size()), US_INV)) {
      // The view points at a string literal, so it outlives the local ICU keyword.
      return category;
    }
  }
  return "other";
}

std::optional<std::string_view> lookup_english(const EnglishUiTable& table, std::string_view key,
                                               TextArgs args) {
  const auto* entry = table.find(key);
  if (entry == nullptr) return std::nullopt;
  switch (entry->kind) {
    case EnglishUiTable::Entry::Kind::text:
      return std::string_view(entry->text);
    case EnglishUiTable::Entry::Kind::plural: {
      auto form = entry->forms.find(plural_category_of_count_arg("en", args));
      // Only an absent form gives way to "other". A form that is present but not a text gives
      // nothing, even when "other" has a text.
      if (form == entry->forms.end()) form = entry->forms.find("other");
      if (form == entry->forms.end() || !form->second) return std::nullopt;
      return std::string_view(*form->second);
    }
    case EnglishUiTable::Entry::Kind::other:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string_view> lookup_translation(const FlatTextTable& table,
                                                   std::string_view lang, std::string_view key,
                                                   TextArgs args) {
  // A plain entry wins over plural ones, whatever the count. For the key "items" in Arabic with a
  // count of 2, the order is "items", "items.two", "items.other".
  if (auto text = table.find(key)) return text;
  std::string plural_key(key);
  plural_key.push_back('.');
  plural_key.append(plural_category_of_count_arg(lang, args));
  if (auto text = table.find(plural_key)) return text;
  // When the category was already "other", this repeats the search that has just failed and gives
  // nothing again.
  plural_key.assign(key);
  plural_key.append(".other");
  return table.find(plural_key);
}

}  // namespace

const UiTables& builtin_ui_tables() {
  static const BuiltinUiTables tables;
  return tables;
}

// The sign plays no part, so -1 and 1 share a category. The negation is done on unsigned values,
// where it wraps by definition, so -2^63 gives 2^63.
std::string_view plural_category(std::string_view lang, std::int64_t n) {
  // The magnitude of the most negative value does not fit a signed integer.
  const std::uint64_t magnitude =
      n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  return plural_category_of_magnitude(lang, magnitude);
}

std::string_view plural_category_of_count_arg(std::string_view lang, TextArgs args) {
  for (const auto& arg : args) {
    if (arg.name != "count") continue;
    const auto n = count_magnitude(arg.value);
    // The first "count" decides alone: if its value is not a whole number in range, such as "1.5",
    // the result is "other" and later arguments are not tried.
    return n ? plural_category_of_magnitude(lang, *n) : std::string_view("other");
  }
  return "other";
}

std::optional<std::string_view> lookup_ui_string(const UiTables& tables, std::string_view lang,
                                                 std::string_view key, TextArgs args) {
  // The match is exact; a code such as "en-GB" goes to translation() instead.
  if (lang == "en") return lookup_english(tables.english(), key, args);
  const auto* table = tables.translation(lang);
  if (table == nullptr) return std::nullopt;
  return lookup_translation(*table, lang, key, args);
}

std::optional<std::string_view> lookup_ui_string(std::string_view lang, std::string_view key,
                                                 TextArgs args) {
  return lookup_ui_string(builtin_ui_tables(), lang, key, args);
}

std::string translate_ui_text(const UiTables& tables, std::string_view lang,
                              std::string_view key, TextArgs args) {
  auto text = lookup_ui_string(tables, lang, key, args);
  // The plural form is chosen again here by the English rules, because the category for `lang` may
  // not fit an English text. When `lang` is "en" this repeats the first lookup.
  if (!text) text = lookup_ui_string(tables, "en", key, args);
  if (!text) return std::string(key);
  return fill_placeholders(*text, args);
}

std::string translate_ui_text(std::string_view lang, std::string_view key, TextArgs args) {
  return translate_ui_text(builtin_ui_tables(), lang, key, args);
}

std::string translate_ui_text(std::string_view lang, std::string_view key,
                              std::initializer_list<TextArg> args) {
  // The span only borrows the list's array, which lives until the caller's full expression ends;
  // the returned string owns its text, so nothing dangles.
  return translate_ui_text(builtin_ui_tables(), lang, key, TextArgs(args.begin(), args.size()));
}

// Copies the text piece by piece: the stretch before each brace, then the value or the brace
// itself. With n = 3, "Page {n} of {total}" gives "Page 3 of {total}" when there is no argument
// "total".
std::string fill_placeholders(std::string_view text, TextArgs args) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto open = text.find('{', i);
    if (open == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    const auto close = text.find('}', open + 1);
    const auto name = close == std::string_view::npos
                          ? std::string_view()
                          : text.substr(open + 1, close - open - 1);
    // An unclosed brace arrives here with an empty name and is refused, so past this check `close`
    // is a real position.
    bool valid = !name.empty();
    for (char c : name) valid = valid && is_name_char(c);
    if (!valid) {
      // Only the brace is copied and the scan resumes right after it, so a placeholder inside the
      // refused stretch is still filled: with n = 3, "{a {n}" gives "{a 3".
      out.push_back('{');
      i = open + 1;
      continue;
    }
    const TextArg* found = nullptr;
    for (const auto& arg : args) {
      if (arg.name == name) {
        found = &arg;
        break;
      }
    }
    if (found != nullptr) {
      out.append(found->value);
    } else {
      out.append(text.substr(open, close - open + 1));
    }
    // Continues in the source text after the closing brace, so braces inside an inserted value are
    // not taken for placeholders.
    i = close + 1;
  }
  return out;
}

}  // namespace quorvane
