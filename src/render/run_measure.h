#pragma once
// The run measure: how wide a run of text is in the built-in fonts, read from
// the fonts' own advance widths, without typesetting anything.
//
// Markup is written before the engine lays it out, and some of it depends on
// whether a run can pass the edge of its block: an e-mail address is given
// break points only where it is wider than its box, a long word needs
// breaking only then, and a note can be kept whole with the lines above it
// only when it is short enough to stand on one page with them. The measure
// answers such questions in the program, once per text, so that the markup
// needs no rule that the engine would apply to every block.
//
// Each character is taken from the first font of the page's font list that
// has it (Noto Sans, Noto Sans Arabic, Noto Sans Symbols2, Noto Sans Math;
// for bold text Noto Sans Bold and Noto Sans Arabic Bold in place of the
// first two), and its advance is added. Kerning, ligatures and Arabic joining
// are left out: Latin text measures within about 2 % of the width the engine
// sets it at, mostly above it (kerning narrows pairs such as "Te"); Arabic
// measures wider than it is set (its joined forms are narrower than the
// isolated ones measured). So a run the measure finds narrower than a box
// fits it, and one it finds wider by more than a few percent does not.
// Characters with no width of their own (line feeds and other controls,
// zero-width spaces and joiners, the soft hyphen) count as nothing; one that
// no font has counts as the first font's missing glyph.
//
// Built once per process from the embedded fonts on first use (a font that
// cannot be read is the TypesettingFatal of render/fonts.h); immutable
// afterwards and safe from any thread.

#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "render/fonts.h"

namespace quorvane {

enum class RunWeight { regular, bold };

class RunMeasure {
 public:
  // The measure of the built-in fonts (builtin_font_table()).
  static const RunMeasure& builtin();

  // Made from a font table holding at least the built-in fonts' files, by
  // their names.
  explicit RunMeasure(std::span<const BuiltinFont> table);

  // The advance of one character, in em.
  double advance_em(char32_t c, RunWeight weight = RunWeight::regular) const;

  // The width of `text` (UTF-8, a malformed byte read as U+FFFD) set on one
  // line, in em of its size.
  double width_em(std::string_view text, RunWeight weight = RunWeight::regular) const;
  double width_pt(std::string_view text, double size_pt,
                  RunWeight weight = RunWeight::regular) const {
    return width_em(text, weight) * size_pt;
  }

  // The width of the widest run of `text` that no breaking white space and
  // no zero-width space parts (a no-break space holds its run together), in
  // em: the narrowest box the text could be set in without a run passing its
  // edge.
  double widest_run_em(std::string_view text, RunWeight weight = RunWeight::regular) const;

 private:
  struct Face {
    std::vector<std::pair<char32_t, float>> advances;  // by code point, in em
    float missing = 0;                                  // the missing glyph's advance
  };
  std::array<std::vector<Face>, 2> faces_;               // the font list of each weight
  std::array<std::array<float, 128>, 2> ascii_{};         // ASCII, looked up once
};

}  // namespace quorvane
