#pragma once
// The licence notices the program shows: the built-in fonts' licence, the
// family names of the font book, and the notices of the shipped libraries.

#include <string_view>

#include "model/command_results.h"

namespace quorvane {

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
