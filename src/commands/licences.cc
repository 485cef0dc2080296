/*
 * Puts together the licence notices from text built into the program. The fonts' notice is a fixed
 * heading joined to the generated licence body, made once and shared by the view and the full
 * answer; the libraries' notice is passed on as generated.
 */
#include "commands/licences.h"

#include <string>

#include "render/fonts.h"

namespace quorvane {

// Both defined in the source generated from the licence files at build time.
extern const std::string_view kGeneratedLibrariesText;
extern const std::string_view kFontLicenceBody;

namespace {

// Ends with a rule and an empty line because the licence body is appended directly after it.
constexpr std::string_view kFontsHeader =
    "SIL Open Font License, Version 1.1\r\n"
    "\r\n"
    "This licence covers the four built-in font families, Noto Sans, Noto Sans Arabic, Noto Sans "
    "Symbols2 and Noto Sans Math, whose copyright notices follow.\r\n"
    "\r\n"
    "Noto Sans (Latin, Greek, Cyrillic):\r\n"
    "Copyright 2010, 2012-2020 Google Inc.; 2015-2020 Google LLC. "
    "(https://github.com/notofonts/latin-greek-cyrillic)\r\n"
    "\r\n"
    "Noto Sans Arabic:\r\n"
    "Copyright 2010, 2012-2020 Google Inc.; 2015-2020 Google LLC. (https://github.com/notofonts/arabic)\r\n"
    "\r\n"
    "Noto Sans Symbols2:\r\n"
    "Copyright 2017 Google Inc. (https://github.com/notofonts/symbols)\r\n"
    "\r\n"
    "Noto Sans Math:\r\n"
    "Copyright 2018 Google LLC. (https://github.com/notofonts/math)\r\n"
    "\r\n"
    "---\r\n"
    "\r\n";

// The text is joined on the first call, not at start-up, where the order of initialisation between
// source files is not fixed. It then lives until the program ends, so views of it stay valid.
const std::string& fonts_text_storage() {
  static const std::string text = std::string(kFontsHeader) + std::string(kFontLicenceBody);
  return text;
}

}  // namespace

std::string_view fonts_licence_text() { return fonts_text_storage(); }

std::string_view libraries_licence_text() { return kGeneratedLibrariesText; }

LicencesText build_licences_text() {
  LicencesText out;
  out.fonts_text = fonts_text_storage();
  out.font_families = init_builtin_fonts().book.families();
  out.libraries_text = std::string(kGeneratedLibrariesText);
  return out;
}

}  // namespace quorvane
