/*
 * Chooses the interface language by reducing locale names to short codes and testing them against
 * the registry. A saved choice is tried first, then the system's language, then English.
 */
#include "locale/language.h"

#include "locale/language_registry.h"
#include "util/ascii.h"
#include "util/utf8.h"

namespace quorvane {

bool is_supported_language(std::string_view code) {
  return find_interface_language(code) != nullptr;
}

std::string normalize_language_tag(std::string_view locale_name) {
  std::string_view part = trim_unicode_space(locale_name);
  // With no separator the search gives npos and the whole name is kept. "en_US.UTF-8" becomes
  // "en", while "C" and "POSIX" fail the length test below.
  part = part.substr(0, part.find_first_of("-.@_"));
  if (part.size() < 2 || part.size() > 3) return "en";
  std::string code;
  for (char c : part) {
    c = ascii_lower(c);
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
    // The saved text is trimmed but not normalised, so a saved "fr-CA" is passed over, whereas the
    // same text as system language gives "fr".
    const auto choice = trim_unicode_space(*saved);
    if (is_supported_language(choice)) return std::string(choice);
  }
  auto system = normalize_language_tag(system_language);
  if (is_supported_language(system)) return system;
  return "en";
}

}  // namespace quorvane
