#include "render/run_measure.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "render/freetype_handles.h"
#include "util/utf8.h"
#include FT_ADVANCES_H

namespace quorvane {

namespace {

// The page's font list (render/typst_src/page.cc), by file, for each weight:
// the symbol and mathematical fonts have one face for both.
constexpr std::array<std::array<std::string_view, 4>, 2> kFontList{{
    {"NotoSans-Regular.ttf", "NotoSansArabic-Regular.ttf", "NotoSansSymbols2-Regular.ttf",
     "NotoSansMath-Regular.ttf"},
    {"NotoSans-Bold.ttf", "NotoSansArabic-Bold.ttf", "NotoSansSymbols2-Regular.ttf",
     "NotoSansMath-Regular.ttf"},
}};

// Characters that take no width of their own on a line.
bool takes_no_width(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

// Where a line may break: white space but the no-break spaces, and the
// zero-width space.
bool breaks_run(char32_t c) {
  if (c == 0x00A0 || c == 0x2007 || c == 0x202F) return false;
  return c == 0x200B || is_unicode_white_space(c);
}

}  // namespace

RunMeasure::RunMeasure(std::span<const BuiltinFont> table) {
  FtLibrary ft;
  if (!ft.lib) throw TypesettingFatal("font engine could not start");
  for (std::size_t weight = 0; weight < kFontList.size(); ++weight) {
    for (std::string_view file : kFontList[weight]) {
      const auto row = std::find_if(table.begin(), table.end(),
                                    [&](const BuiltinFont& f) { return f.file_name == file; });
      FtFace face;
      const bool ok = row != table.end() && !row->data.empty() &&
                      FT_New_Memory_Face(ft.lib, reinterpret_cast<const FT_Byte*>(row->data.data()),
                                         static_cast<FT_Long>(row->data.size()), 0, &face.face) == 0 &&
                      face.face->units_per_EM > 0 &&
                      FT_Select_Charmap(face.face, FT_ENCODING_UNICODE) == 0;
      if (!ok) throw TypesettingFatal("bundled font " + std::string(file) + " failed to parse");
      const float em = static_cast<float>(face.face->units_per_EM);
      Face measured;
      FT_Fixed advance = 0;
      if (FT_Get_Advance(face.face, 0, FT_LOAD_NO_SCALE, &advance) == 0) {
        measured.missing = static_cast<float>(advance) / em;
      }
      FT_UInt glyph = 0;
      // The character map is walked in increasing code points, so the list
      // comes out sorted.
      for (FT_ULong c = FT_Get_First_Char(face.face, &glyph); glyph != 0;
           c = FT_Get_Next_Char(face.face, c, &glyph)) {
        if (FT_Get_Advance(face.face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) continue;
        measured.advances.emplace_back(static_cast<char32_t>(c), static_cast<float>(advance) / em);
      }
      faces_[weight].push_back(std::move(measured));
    }
    for (char32_t c = 0; c < 128; ++c) ascii_[weight][c] = -1;
    for (char32_t c = 0; c < 128; ++c) {
      ascii_[weight][c] = static_cast<float>(advance_em(c, static_cast<RunWeight>(weight)));
    }
  }
}

const RunMeasure& RunMeasure::builtin() {
  // Asked once per text measured, so the built measure is read without a
  // lock. As the font list: a failed build leaves nothing, and the next
  // caller tries again.
  static std::atomic<const RunMeasure*> ready{nullptr};
  if (const RunMeasure* measure = ready.load(std::memory_order_acquire)) return *measure;
  static std::mutex mu;
  static std::unique_ptr<const RunMeasure> built;
  std::lock_guard<std::mutex> lock(mu);
  if (!built) {
    built = std::make_unique<const RunMeasure>(builtin_font_table());
    ready.store(built.get(), std::memory_order_release);
  }
  return *built;
}

double RunMeasure::advance_em(char32_t c, RunWeight weight) const {
  const auto w = static_cast<std::size_t>(weight);
  if (c < 128 && ascii_[w][c] >= 0) return ascii_[w][c];
  if (takes_no_width(c)) return 0;
  for (const Face& face : faces_[w]) {
    const auto it = std::lower_bound(face.advances.begin(), face.advances.end(), c,
                                     [](const std::pair<char32_t, float>& a, char32_t v) { return a.first < v; });
    if (it != face.advances.end() && it->first == c) return it->second;
  }
  return faces_[w].empty() ? 0 : faces_[w].front().missing;
}

double RunMeasure::width_em(std::string_view text, RunWeight weight) const {
  double width = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8_char(text, pos);
    pos += c.size;
    width += advance_em(c.code_point, weight);
  }
  return width;
}

double RunMeasure::widest_run_em(std::string_view text, RunWeight weight) const {
  double widest = 0;
  double run = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = decode_utf8_char(text, pos);
    pos += c.size;
    if (breaks_run(c.code_point)) {
      run = 0;
      continue;
    }
    run += advance_em(c.code_point, weight);
    widest = std::max(widest, run);
  }
  return widest;
}

}  // namespace quorvane
