/*
 * Holds the language rows in one constant table, filled from generated rows at compile time, and
 * answers lookups by scanning it. The yes-or-no questions all go through find_interface_language,
 * so an unknown code answers false.
 */
#include "locale/language_registry.h"

namespace quorvane {

namespace {

// Rows generated from src/locale/languages.json when the build is configured.
constexpr InterfaceLanguage kLanguages[] = {
#include "language_registry_rows.inc"
};

}  // namespace

std::span<const InterfaceLanguage> interface_languages() { return kLanguages; }

// The pointer leads into the static table: it stays valid for the whole run and must not be freed.
const InterfaceLanguage* find_interface_language(std::string_view code) {
  for (const auto& language : kLanguages) {
    if (language.code == code) return &language;
  }
  return nullptr;
}

bool is_right_to_left_language(std::string_view code) {
  const auto* language = find_interface_language(code);
  return language != nullptr && language->direction == TextDirection::rtl;
}

bool is_arabic_script_language(std::string_view code) {
  const auto* language = find_interface_language(code);
  return language != nullptr && language->script == Script::arabic;
}

bool spaces_colon_and_percent(std::string_view code) {
  const auto* language = find_interface_language(code);
  return language != nullptr && language->space_before_colon_and_percent;
}

}  // namespace quorvane
