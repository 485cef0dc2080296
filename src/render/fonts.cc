/*
 * Reads a table of fonts with FreeType into the font list and the font book, then answers from the
 * book which characters those fonts can draw. load_fonts opens each row in turn, copies its family
 * and style and has read_coverage walk its character map. The face is closed at the end of each
 * row, so later lookups need no FreeType. init_builtin_fonts keeps one such result for the whole
 * process.
 */
#include "render/fonts.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "render/freetype_handles.h"

namespace quorvane {
namespace {

// FreeType walks the map in ascending order, so a character either extends the last range or
// starts a new one: 65, 66, 67, 97 gives (65, 67) and (97, 97). FontBook::covers depends on this
// order.
std::vector<std::pair<char32_t, char32_t>> read_coverage(FT_Face face) {
  std::vector<std::pair<char32_t, char32_t>> ranges;
  // A face without a Unicode map counts as covering nothing; it does not fail the load.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return ranges;
  FT_UInt glyph = 0;
  FT_ULong c = FT_Get_First_Char(face, &glyph);
  while (glyph != 0) {
    auto cp = static_cast<char32_t>(c);
    if (!ranges.empty() && ranges.back().second + 1 == cp) {
      ranges.back().second = cp;
    } else {
      ranges.emplace_back(cp, cp);
    }
    c = FT_Get_Next_Char(face, c, &glyph);
  }
  return ranges;
}

}  // namespace

bool FontBook::covers(std::size_t index, char32_t c) const {
  if (index >= entries.size()) return false;
  const auto& cov = entries[index].coverage;
  // Finds the first range that starts after c; only the one before it can hold c. With (65, 90)
  // and (97, 122), 95 steps back to the first range and fails, since 95 > 90.
  auto it = std::upper_bound(
      cov.begin(), cov.end(), c,
      [](char32_t v, const std::pair<char32_t, char32_t>& r) { return v < r.first; });
  if (it == cov.begin()) return false;
  --it;
  return c >= it->first && c <= it->second;
}

bool FontBook::any_covers(char32_t c) const {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (covers(i, c)) return true;
  }
  return false;
}

std::vector<std::string> FontBook::families() const {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.family);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

BuiltinFonts load_fonts(std::span<const BuiltinFont> table) {
  // Declared before the faces, so each face is freed before the library it belongs to.
  FtLibrary ft;
  if (!ft.lib) throw TypesettingFatal("font engine could not start");
  BuiltinFonts out;
  for (const BuiltinFont& row : table) {
    FtFace face;
    // The face may be read only once FT_New_Memory_Face has succeeded, so the order of these tests
    // matters.
    bool ok = !row.data.empty() &&
              FT_New_Memory_Face(ft.lib, reinterpret_cast<const FT_Byte*>(row.data.data()),
                                 static_cast<FT_Long>(row.data.size()), 0, &face.face) == 0 &&
              face.face->family_name != nullptr &&
              (face.face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
    if (!ok)
      throw TypesettingFatal("bundled font " + std::string(row.file_name) + " failed to parse");
    LoadedFont font;
    // Points into the caller's table, which must outlive the result.
    font.source = &row;
    font.family = face.face->family_name;
    font.bold = (face.face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    font.italic = (face.face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    out.book.entries.push_back({.family = font.family,
                                .bold = font.bold,
                                .italic = font.italic,
                                .coverage = read_coverage(face.face)});
    out.fonts.push_back(std::move(font));
  }
  return out;
}

const BuiltinFonts& init_builtin_fonts() {
  // A failed build leaves nothing stored, so the next caller tries again
  // (std::call_once would do the same, but its exceptional path is unreliable
  // with some C libraries).
  static std::mutex mu;
  static std::unique_ptr<const BuiltinFonts> built;
  std::lock_guard<std::mutex> lock(mu);
  if (!built) built = std::make_unique<const BuiltinFonts>(load_fonts(builtin_font_table()));
  return *built;
}

}  // namespace quorvane
