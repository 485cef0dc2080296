#pragma once
// The registry of interface languages: which languages the program speaks,
// which way each reads and where its tables are. It is written once, in
// src/locale/languages.json, and compiled in (the page imports the same
// file), so adding a language is a row there plus its tables. English comes
// first: it is the reference table every other one translates and the
// fallback of every lookup. Constant for the life of the process; safe from
// any thread.

#include <span>
#include <string_view>

namespace quorvane {

enum class TextDirection { ltr, rtl };

// The script a language is written in ("Latn", "Arab" in the file): the
// typesetter keys its fonts and line metrics by script, never by language.
enum class Script { latin, arabic };

struct InterfaceLanguage {
  std::string_view code;             // two or three lower-case letters: "fr"
  std::string_view name;             // its name in itself: "Français"
  TextDirection direction;           // the way its text reads
  Script script;                     // the script its text is written in
  // Whether its typesetting puts a no-break space before a colon and a
  // percent sign ("Date : ", "5,5 %"), as French does.
  bool space_before_colon_and_percent;
  std::string_view interface_table;  // path in the source tree: "src/i18n/fr.json"
  std::string_view label_table;      // "src/i18n/labels/fr.json"; empty for English
};

// Every interface language, English first, in the order the pickers show them.
std::span<const InterfaceLanguage> interface_languages();

// The language of exactly `code` (case-sensitive), or null.
const InterfaceLanguage* find_interface_language(std::string_view code);

// True when `code` is a registered language that reads right to left.
bool is_right_to_left_language(std::string_view code);

// True when `code` is a registered language written in the Arabic script.
bool is_arabic_script_language(std::string_view code);

// True when `code` is a registered language that puts a no-break space before
// a colon and a percent sign.
bool spaces_colon_and_percent(std::string_view code);

}  // namespace quorvane
