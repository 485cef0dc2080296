#pragma once
// The eight fonts built into the program, and the font list and font book made
// from them once per process. They are the only fonts typesetting uses.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/engine_error.h"

namespace quorvane {

// One row of the built-in font table. `data` refers to the bytes compiled
// into the program (never copied); `digest` is the SHA-256 of the file as 64
// lower-case hexadecimal digits, fixed when the program was built.
struct BuiltinFont {
  std::string_view file_name;
  std::span<const std::uint8_t> data;
  std::string_view digest;
};

// The constant table of exactly eight rows, in this order: NotoSans-Regular,
// -Bold, -Italic, -BoldItalic, NotoSansArabic-Regular, -Bold,
// NotoSansSymbols2-Regular, NotoSansMath-Regular.
std::span<const BuiltinFont> builtin_font_table();

// A font read from one table row (first face of the file): the row it came
// from and what its own tables say about it.
struct LoadedFont {
  const BuiltinFont* source = nullptr;
  std::string family;  // from the font's name table, e.g. "Noto Sans"
  bool bold = false;
  bool italic = false;
};

// What the engine knows of each font without its outlines: family, style and
// the characters it has glyphs for. Index i describes font list entry i.
struct FontBook {
  struct Entry {
    std::string family;
    bool bold = false;
    bool italic = false;
    // Sorted, disjoint, inclusive ranges of covered code points.
    std::vector<std::pair<char32_t, char32_t>> coverage;
  };
  std::vector<Entry> entries;

  // Whether font `index` has a glyph for `c`.
  bool covers(std::size_t index, char32_t c) const;
  // Whether any of the fonts has a glyph for `c`.
  bool any_covers(char32_t c) const;
  // Distinct family names in ascending byte order.
  std::vector<std::string> families() const;
};

struct BuiltinFonts {
  std::vector<LoadedFont> fonts;
  FontBook book;
};

// Reads every row, in order, with FreeType. Throws TypesettingFatal
// "bundled font {file name} failed to parse" for the first row that cannot be
// read; no partial list is answered. Any thread.
BuiltinFonts load_fonts(std::span<const BuiltinFont> table);

// The process-wide font list and book, built from builtin_font_table() on
// first use under a once-only guard; every caller gets the same value. A
// failure is thrown to the caller that met it and the next caller tries again.
const BuiltinFonts& init_builtin_fonts();

}  // namespace quorvane
