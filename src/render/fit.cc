/*
 * Judges how the blocks of a layout came out in a compiled document: which ones overflow, where
 * each one stands, and which character no font can draw. The document's metadata probes become
 * block measurements, and these are matched by id with the layout's blocks to give warnings or
 * rectangles. The collect functions read from the compiled document and pass on the engine's
 * messages when that fails; the functions they build on work only on the data handed to them.
 * fit_refusal then reduces a list of warnings to one reason to refuse, if there is one.
 */
#include "render/fit.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdio>

#include "json/value.h"
#include "render/fonts.h"
#include "render/typst_src/page.h"
#include "render/typst_src/script.h"
#include "util/utf8.h"

namespace quorvane {

namespace {

std::optional<double> number_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->as_number().as_double();
}

// Serves as the filter between metadata in general and block measurements: a value without a
// string id and both natural sizes is not a measurement and gives nullopt. Pages count from 1, so
// page 0 is no place on paper and is dropped too.
std::optional<BlockMeasurement> measurement_of(const MetadataProbe& probe) {
  auto value = json::parse_value(probe.value_json);
  if (!value || !value->is_object()) return std::nullopt;
  const json::Value* id = value->find("id");
  if (id == nullptr || !id->is_string()) return std::nullopt;
  const std::optional<double> natural_h = number_member(*value, "natural_h");
  const std::optional<double> natural_w = number_member(*value, "natural_w");
  if (!natural_h || !natural_w || probe.page == 0) return std::nullopt;
  return BlockMeasurement{.id = id->as_string(),
                          .x = probe.x_pt,
                          .y = probe.y_pt,
                          .natural_h = *natural_h,
                          .natural_w = *natural_w,
                          .page = probe.page};
}

// With duplicate ids the first block wins. The pointer leads into the layout's own list and holds
// only while that list is unchanged.
const Block* block_with_id(const Layout& layout, const std::string& id) {
  for (const Block& block : layout.blocks) {
    if (block.id == id) return &block;
  }
  return nullptr;
}

// Writes one to four bytes depending on the size of the code point. U+20AC, for example, takes the
// three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Covers control characters, spaces, the soft hyphen, direction marks, zero-width characters and
// variation selectors, which leave no ink that a font would have to supply. The gap from U+2010 to
// U+2027 is deliberate in effect: visible dashes, quotation marks and bullets lie there and must
// be covered by a font.
bool needs_no_glyph(char32_t c) {
  return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x061C || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
         (c >= 0x205F && c <= 0x206F) || c == 0x3000 || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F);
}

std::optional<char32_t> text_missing_glyph(std::string_view text, const FontBook& book) {
  // A markup is mostly ASCII, the same few dozen characters over and over:
  // each is looked up in the fonts once.
  std::bitset<0x80> ascii_covered;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    // The range test must come first, since the set has only 128 places.
    if (byte < 0x80 && ascii_covered[byte]) {
      ++pos;
      continue;
    }
    const Utf8Char c = decode_utf8_char(text, pos);
    // Moves past the character before any continue below; the loop makes progress only as long as
    // the decoder reports a size of at least one.
    pos += c.size;
    // Asked before the fonts are, or a line break in a markup could be reported as a missing
    // character.
    if (needs_no_glyph(c.code_point)) continue;
    if (!book.any_covers(c.code_point)) return c.code_point;
    if (c.code_point < 0x80) ascii_covered.set(c.code_point);
  }
  return std::nullopt;
}

// The height a block takes on the page: its content's where it follows the
// flow, the larger of box and content where it grows, its box otherwise.
double placed_height(const Layout& layout, const Block& block, double natural_h) {
  // For a box 50 pt high, content of 80 pt gives 80 where it flows, 80 where it grows and 50 for a
  // fixed box; content of 30 pt gives 30, 50 and 50.
  switch (block_height_rule(layout, block)) {
    case BlockHeight::flows:
      return natural_h;
    case BlockHeight::grows:
      return std::max(block.h, natural_h);
    case BlockHeight::box:
      break;
  }
  return block.h;
}

}  // namespace

// Keeps the order of the probes. An element placed several times has several probes, so one block
// id can occur more than once and is then judged at each place.
Result<std::vector<BlockMeasurement>, EngineMessages> read_block_measurements(
    const CompiledDocument& doc) {
  auto probes = read_metadata_probes(doc);
  if (!probes) return unexpected(std::move(probes).error());
  std::vector<BlockMeasurement> out;
  out.reserve(probes->size());
  for (const MetadataProbe& probe : *probes) {
    if (auto m = measurement_of(probe)) out.push_back(std::move(*m));
  }
  return out;
}

bool has_missing_glyphs(std::string_view characters, const FontBook& book) {
  return text_missing_glyph(characters, book).has_value();
}

std::optional<char32_t> first_missing_glyph(std::string_view characters, const FontBook& book) {
  return text_missing_glyph(characters, book);
}

// Searches the pages in order and stops at the first character without a glyph. Each text run is
// searched on its own, so the record of covered ASCII characters starts afresh with every run.
std::optional<char32_t> first_missing_glyph(const std::vector<PageFrame>& pages, const FontBook& book) {
  for (const PageFrame& page : pages) {
    for (const TextItem* item : collect_frame_text_items(page.frame)) {
      if (auto c = text_missing_glyph(item->text, book)) return c;
    }
  }
  return std::nullopt;
}

bool has_missing_glyphs(const std::vector<PageFrame>& pages, const FontBook& book) {
  return first_missing_glyph(pages, book).has_value();
}

LayoutIssue missing_glyph_warning(char32_t c) {
  // Large enough for any 32-bit value: "U+", at most eight hexadecimal digits and the closing zero
  // take 11 bytes. Shorter values are padded to four digits, as in U+0041.
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  std::string shown;
  append_utf8(shown, c);
  return {.code = LayoutIssueCode::missing_glyphs,
          .message = std::string("no built-in font has the character ") + code + " \u201c" + shown +
                     "\u201d: the PDF is not archival"};
}

// A measurement can give at most one overflow in height and one in width, and one whose id is not
// in the layout gives none. Comparisons allow half a point of slack: in a fixed box of 100 pt,
// content of 100.4 pt passes and 100.6 pt is reported.
std::vector<LayoutIssue> size_warnings(const std::vector<BlockMeasurement>& measurements,
                                       const Layout& layout) {
  std::vector<LayoutIssue> out;
  const double bottom = page_text_bottom(layout);
  const double page_h = page_height(layout);
  for (const BlockMeasurement& m : measurements) {
    const Block* block = block_with_id(layout, m.id);
    if (block == nullptr) continue;
    const BlockHeight rule = block_height_rule(layout, *block);
    // Remembers the length of the list, so that the page edge test below can tell whether this
    // block's height has already been reported.
    const std::size_t before = out.size();
    switch (rule) {
      case BlockHeight::flows:
        break;
      case BlockHeight::box:
        if (m.natural_h > block->h + 0.5) {
          out.push_back({.code = LayoutIssueCode::overflow,
                         .block_id = m.id,
                         .needed_pt = m.natural_h,
                         .have_pt = block->h});
        }
        break;
      case BlockHeight::grows: {
        // It grew as far as its text needs; it overflows only when that
        // runs past the foot of the page.
        const double room = std::max(block->h, bottom - m.y);
        // With a box of 60 pt at y 700 and the text bottom at 780, the room is 80 pt, so content
        // of 90 pt is reported. At y 750 only 30 pt remain above the bottom, but the box's own 60
        // pt still count as room.
        if (m.natural_h > room + 0.5) {
          out.push_back({.code = LayoutIssueCode::overflow,
                         .block_id = m.id,
                         .needed_pt = m.natural_h,
                         .have_pt = room});
        }
        break;
      }
    }
    // A box that stands partly below the page's edge (a layout made for a
    // taller paper) would lose what it prints there: its content, as far as
    // the box shows it, must end on the page.
    if (rule != BlockHeight::flows && out.size() == before) {
      // Empty space in a box may hang over the edge: on a page 842 pt high, a box of 200 pt at y
      // 780 with 40 pt of content ends its content at 820 and passes.
      const double shown = std::min(m.natural_h, placed_height(layout, *block, m.natural_h));
      if (m.y + shown > page_h + 0.5) {
        // The space left is held at zero, since a block that starts below the page edge would
        // otherwise report a negative amount.
        out.push_back({.code = LayoutIssueCode::overflow,
                       .block_id = m.id,
                       .needed_pt = shown,
                       .have_pt = std::max(0.0, page_h - m.y)});
      }
    }
    // Applies to every height rule, including blocks that follow the flow. It has a code of its
    // own, which fit_refusal passes over.
    if (m.natural_w > block->w + 0.5) {
      out.push_back({.code = LayoutIssueCode::overflow_x,
                     .block_id = m.id,
                     .needed_pt = m.natural_w,
                     .have_pt = block->w});
    }
  }
  return out;
}

// Position, page and content height come from the measurement, while the width comes from the
// layout, so content that is too wide does not widen the rectangle. Measurements with an unknown
// id are left out, so the result can be shorter than the input.
std::vector<BlockRect> block_rects(const std::vector<BlockMeasurement>& measurements,
                                   const Layout& layout) {
  std::vector<BlockRect> out;
  for (const BlockMeasurement& m : measurements) {
    const Block* block = block_with_id(layout, m.id);
    if (block == nullptr) continue;
    out.push_back({.block_id = m.id,
                   .x = m.x,
                   .y = m.y,
                   .w = block->w,
                   .h = placed_height(layout, *block, m.natural_h),
                   .natural_h = m.natural_h,
                   .page = m.page});
  }
  return out;
}

// Size warnings come first, followed by at most one glyph warning, for the first character found
// missing. If the characters cannot be read, the whole call fails and the size warnings already
// gathered are dropped.
Result<std::vector<LayoutIssue>, EngineMessages> collect_fit_warnings(const CompiledDocument& doc,
                                                                      const Layout& layout) {
  auto measurements = read_block_measurements(doc);
  if (!measurements) return unexpected(std::move(measurements).error());
  std::vector<LayoutIssue> out = size_warnings(*measurements, layout);
  auto characters = laid_out_characters(doc);
  if (!characters) return unexpected(std::move(characters).error());
  if (auto c = first_missing_glyph(*characters, init_builtin_fonts().book)) {
    out.push_back(missing_glyph_warning(*c));
  }
  return out;
}

// Only an overflow in height refuses; width overflows and missing glyphs remain warnings. The
// first such entry decides, so the order of the list chooses which block is named.
std::optional<std::string> fit_refusal(const std::vector<LayoutIssue>& warnings) {
  for (const LayoutIssue& w : warnings) {
    if (w.code != LayoutIssueCode::overflow) continue;
    const auto points = [](std::optional<double> v) {
      // Rounds up to whole points for the message, so a need of 100.6 pt reads as 101. A missing
      // amount is shown as 0.
      return std::to_string(static_cast<long long>(std::ceil(v.value_or(0))));
    };
    return "refused: block " + w.block_id.value_or("?") + " does not fit on the page: its content needs " +
           points(w.needed_pt) + " pt and " + points(w.have_pt) + " pt are left";
  }
  return std::nullopt;
}

Result<std::vector<BlockRect>, EngineMessages> collect_block_rects(const CompiledDocument& doc,
                                                                   const Layout& layout) {
  auto measurements = read_block_measurements(doc);
  if (!measurements) return unexpected(std::move(measurements).error());
  return block_rects(*measurements, layout);
}

}  // namespace quorvane
