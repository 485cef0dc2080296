#pragma once
// The licence notices the program shows: the built-in fonts' licence, the
// family names of the font book, and the notices of the shipped libraries.

#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace quorvane {

// The answer of licences_text.
struct LicencesText {
  std::string fonts_text{};
  std::vector<std::string> font_families{};
  std::string libraries_text{};

  bool operator==(const LicencesText&) const = default;
};

template <>
struct json::Record<LicencesText> {
  static constexpr std::string_view name = "LicencesText";
  static constexpr auto fields =
      std::make_tuple(json::field("fonts_text", &LicencesText::fonts_text),
                      json::field("font_families", &LicencesText::font_families),
                      json::field("libraries_text", &LicencesText::libraries_text));
};

// The fixed notice of the two built-in font families: a heading, their
// copyright lines with their source projects, then the SIL Open Font License
// 1.1 as the fonts carry it. Every line ends in CR LF.
std::string_view fonts_licence_text();

// The notice of the open-source libraries the build ships, generated at
// build time from their licence files: a 41-character title, its underline,
// a paragraph, then one section per distinct licence text, grouped by
// licence name in alphabetical order. Every line ends in CR LF.
std::string_view libraries_licence_text();

// The two notices and the font book's family names (ascending, each once).
// Builds the process-wide font book on first use; throws TypesettingFatal
// when a built-in font cannot be read.
LicencesText build_licences_text();

}  // namespace quorvane
