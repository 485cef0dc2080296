#include "locale/language.h"

#include <algorithm>
#include <cstdint>

namespace quorvane {

namespace {

bool is_white_space(char32_t c) {
  // The Unicode White_Space property.
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Decodes the scalar starting at `i`; gives its length in bytes, or 0 when the
// bytes there are no well-formed UTF-8 (such bytes are never white space).
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t len = 0;
  char32_t c = 0;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    c = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  out = c;
  return len;
}

// Start of the UTF-8 scalar that ends just before `end`.
std::size_t previous_start(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}

}  // namespace

bool is_supported_language(std::string_view code) {
  return std::find(kSupportedLanguages.begin(), kSupportedLanguages.end(), code) !=
         kSupportedLanguages.end();
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c = 0;
    const auto len = decode_at(text, begin, c);
    if (len == 0 || !is_white_space(c)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const auto start = previous_start(text, end);
    char32_t c = 0;
    const auto len = decode_at(text, start, c);
    if (len == 0 || start + len != end || !is_white_space(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string normalize_language_tag(std::string_view locale_name) {
  std::string_view part = trim_white_space(locale_name);
  part = part.substr(0, part.find_first_of("-.@_"));
  if (part.size() < 2 || part.size() > 3) return "en";
  std::string code;
  for (char c : part) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c < 'a' || c > 'z') return "en";
    code.push_back(c);
  }
  return code;
}

std::string detect_system_language(const platform::SystemLocale& source) {
  const auto name = source.ui_locale_name();
  if (!name || name->empty()) return "en";
  return normalize_language_tag(*name);
}

std::string detect_system_language() { return detect_system_language(platform::system_locale()); }

std::string resolve_ui_language(std::optional<std::string_view> saved,
                                std::string_view system_language) {
  if (saved) {
    const auto choice = trim_white_space(*saved);
    if (is_supported_language(choice)) return std::string(choice);
  }
  auto system = normalize_language_tag(system_language);
  if (is_supported_language(system)) return system;
  return "en";
}

}  // namespace quorvane
