#include "i18n/ui_text.h"

#include <cstdio>
#include <cstdlib>

#include "i18n/embedded.h"

namespace quorvane {

namespace {

[[noreturn]] void stop_with(const std::string& message) {
  std::fprintf(stderr, "quorvane: %s\n", message.c_str());
  std::abort();
}

const EnglishUiTable& builtin_english() {
  static const EnglishUiTable table = [] {
    constexpr std::string_view path = "src/i18n/en.json";
    const auto bytes = embedded_table(path);
    if (!bytes) stop_with(std::string(path) + " is not compiled in");
    auto parsed = EnglishUiTable::parse(*bytes);
    if (!parsed) stop_with(std::string(path) + " is not a valid interface table: " + parsed.error());
    return std::move(parsed).value();
  }();
  return table;
}

FlatTextTable load_flat(std::string_view path) {
  const auto bytes = embedded_table(path);
  auto parsed = bytes ? FlatTextTable::parse(*bytes)
                      : Result<FlatTextTable, std::string>(unexpected(std::string("missing")));
  if (!parsed) stop_with(std::string(path) + " is a flat string table");
  return std::move(parsed).value();
}

class BuiltinUiTables final : public UiTables {
 public:
  const EnglishUiTable& english() const override { return builtin_english(); }

  const FlatTextTable* translation(std::string_view lang) const override {
    if (lang == "fr") {
      static const FlatTextTable table = load_flat("src/i18n/fr.json");
      return &table;
    }
    if (lang == "es") {
      static const FlatTextTable table = load_flat("src/i18n/es.json");
      return &table;
    }
    if (lang == "ar") {
      static const FlatTextTable table = load_flat("src/i18n/ar.json");
      return &table;
    }
    return nullptr;
  }
};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Reads "+"/"-" digits within the signed 64-bit range; gives the magnitude.
std::optional<std::uint64_t> count_magnitude(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // 2^63 is allowed only as a negative value.
  const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string_view plural_category_of_magnitude(std::string_view lang, std::uint64_t n) {
  constexpr std::uint64_t kMillion = 1'000'000;
  if (lang == "ar") {
    if (n == 0) return "zero";
    if (n == 1) return "one";
    if (n == 2) return "two";
    const auto rest = n % 100;
    if (rest >= 3 && rest <= 10) return "few";
    if (rest >= 11) return "many";
    return "other";
  }
  if (lang == "fr") {
    if (n <= 1) return "one";
    if (n % kMillion == 0) return "many";
    return "other";
  }
  if (lang == "es") {
    if (n == 1) return "one";
    if (n != 0 && n % kMillion == 0) return "many";
    return "other";
  }
  return n == 1 ? "one" : "other";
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
  if (auto text = table.find(key)) return text;
  std::string plural_key(key);
  plural_key.push_back('.');
  plural_key.append(plural_category_of_count_arg(lang, args));
  if (auto text = table.find(plural_key)) return text;
  plural_key.assign(key);
  plural_key.append(".other");
  return table.find(plural_key);
}

}  // namespace

const UiTables& builtin_ui_tables() {
  static const BuiltinUiTables tables;
  return tables;
}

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
    return n ? plural_category_of_magnitude(lang, *n) : std::string_view("other");
  }
  return "other";
}

std::optional<std::string_view> lookup_ui_string(const UiTables& tables, std::string_view lang,
                                                 std::string_view key, TextArgs args) {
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
  if (!text) text = lookup_ui_string(tables, "en", key, args);
  if (!text) return std::string(key);
  return fill_placeholders(*text, args);
}

std::string translate_ui_text(std::string_view lang, std::string_view key, TextArgs args) {
  return translate_ui_text(builtin_ui_tables(), lang, key, args);
}

std::string translate_ui_text(std::string_view lang, std::string_view key,
                              std::initializer_list<TextArg> args) {
  return translate_ui_text(builtin_ui_tables(), lang, key, TextArgs(args.begin(), args.size()));
}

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
    bool valid = !name.empty();
    for (char c : name) valid = valid && is_name_char(c);
    if (!valid) {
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
    i = close + 1;
  }
  return out;
}

}  // namespace quorvane
