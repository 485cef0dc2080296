#pragma once
// How the content of each drawn block fits its box, read back from a compiled
// document: the measurement probes that the page markup puts first in every
// block (render/typst_src/page.h), the fit warnings derived from them and the
// block rectangles of a preview.
//
// A document compiled with compile_measured_markup holds its probes from that
// compile, so its measurements cost the engine nothing more; another is
// compiled once more with the helper's query.
//
// Malformed probes, probes without a position and probes whose id names no
// block of the layout are skipped without a message. The only failure is an
// engine that cannot be asked (its messages are answered); callers run these
// after a successful compile, from any thread, without the compile lock.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/layout.h"
#include "model/layout_issue.h"
#include "render/world.h"
#include "util/result.h"

namespace quorvane {

// One placed probe. A block drawn on every page gives one per page.
struct BlockMeasurement {
  std::string id;
  double x = 0;  // pt from the page's top-left corner: where the content begins
  double y = 0;
  double natural_h = 0;    // content height when set at the block's width
  double natural_w = 0;    // width of the widest unbreakable run
  std::uint32_t page = 0;  // from 1

  bool operator==(const BlockMeasurement&) const = default;
};

// Every probe of the document, in document order.
Result<std::vector<BlockMeasurement>, EngineMessages> read_block_measurements(
    const CompiledDocument& doc);

// For each measurement whose block (the first of the layout with that id)
// is found: "overflow" when the natural height exceeds the block's `h` by
// more than 0.5 pt (not for blocks anchored after the line table, which grow
// with their content), then "overflow_x" when the natural width exceeds `w`
// by more than 0.5 pt. Last, at most one "missing_glyphs" when some laid-out
// character has no glyph in any built-in font.
Result<std::vector<LayoutIssue>, EngineMessages> collect_fit_warnings(const CompiledDocument& doc,
                                                                      const Layout& layout);

// One rectangle per measurement with a block: the probe's page and position,
// the block's width, and as height the measured one for a block anchored
// after the line table, the block's own otherwise.
Result<std::vector<BlockRect>, EngineMessages> collect_block_rects(const CompiledDocument& doc,
                                                                   const Layout& layout);

// The two rules above over measurements already read: the size warnings
// (without "missing_glyphs") and the rectangles.
std::vector<LayoutIssue> size_warnings(const std::vector<BlockMeasurement>& measurements,
                                       const Layout& layout);
std::vector<BlockRect> block_rects(const std::vector<BlockMeasurement>& measurements,
                                   const Layout& layout);

// The refusal of an issue whose content cannot fit even where blocks grow:
// the first "overflow" finding, named by its block and sizes; none when
// there is no such finding.
std::optional<std::string> fit_refusal(const std::vector<LayoutIssue>& warnings);

// Whether some character of the pages' laid-out text has no glyph in any
// font of `book`. White space, controls and the invisible formatting marks
// (direction marks, joiners, the soft hyphen) need no glyph and are not
// counted.
bool has_missing_glyphs(const std::vector<PageFrame>& pages, const FontBook& book);
// The same over laid-out characters given as UTF-8 text
// (render_pages_with_text, laid_out_characters).
bool has_missing_glyphs(std::string_view characters, const FontBook& book);
// The first such character in reading order of the pages, if any.
std::optional<char32_t> first_missing_glyph(const std::vector<PageFrame>& pages, const FontBook& book);
// The same over laid-out characters given as UTF-8 text.
std::optional<char32_t> first_missing_glyph(std::string_view characters, const FontBook& book);

// The "missing_glyphs" warning naming the character (its code point and
// itself) and saying that the PDF cannot be archival: the engine refuses an
// archival PDF with a character no font draws.
LayoutIssue missing_glyph_warning(char32_t c);

}  // namespace quorvane
