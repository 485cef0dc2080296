#pragma once
// The page layout of a document type and of each document: bands, blocks,
// block properties and the layout record itself. These are plain values:
// copying a layout copies every text, list and map it holds, so a document's
// layout never shares anything with its type's.
//
// Geometry is in points (1/72 inch), origin at the top-left corner of the
// page, y growing downwards. Members are declared in the order in which the
// JSON forms write them and in which the positional forms list them; those
// forms are declared at the end of this header and their named readers,
// writers and argument decoders are in model/layout_json.h.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/codec.h"
#include "model/layout_enums.h"

namespace quorvane {

// A map from text to text (block labels, second-language texts). Readers
// match entries by key only; the order is not part of the data.
using TextMap = std::map<std::string, std::string>;

// The header or footer strip of every page. A band with `h_pt` not above 0
// or with an empty text is not drawn. The value-initialised band is the
// "empty band" that a layout without a header or footer member gets.
struct Band {
  double h_pt = 0;
  std::string text{};
  Align align = Align::left;
  double size_pt = 0;

  bool operator==(const Band&) const = default;
};

// Two switches carried with a layout; the typesetting does not act on them.
struct Hide {
  bool totals = false;
  bool prices = false;

  bool operator==(const Hide&) const = default;
};

// The settings of one block. Every member but `labels` may be absent, which
// means "the typesetter's default", not zero or false. No member is
// validated: any text or number is carried and written back unchanged.
struct Props {
  std::optional<std::string> text{};
  std::optional<double> size_pt{};
  std::optional<bool> bold{};
  std::optional<TextDir> dir{};
  std::optional<Align> align{};
  std::optional<std::vector<std::string>> fields{};
  TextMap labels{};
  std::optional<std::vector<std::string>> columns{};
  std::optional<std::vector<std::string>> widths{};
  std::optional<bool> header_repeat{};
  std::optional<double> row_inset_pt{};
  std::optional<double> leading_em{};
  std::optional<std::vector<std::string>> rows{};
  std::optional<double> stroke_pt{};

  bool operator==(const Props&) const = default;
};

// The properties a block gets when it has none: every optional member
// absent and no labels.
Props default_block_props();

// One element of a page layout: a box with a kind, a stacking order, the
// pages it is drawn on, an optional anchoring after the line table, a hidden
// switch and its properties.
struct Block {
  std::string id{};
  BlockKind kind = BlockKind::logo;
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  std::int32_t z = 0;
  Repeat repeat = Repeat::first;
  std::optional<Anchor> anchor{};
  bool hidden = false;
  Props props{};

  bool operator==(const Block&) const = default;
};

// The page design of documents.
struct Layout {
  std::uint32_t v = 0;
  std::optional<Paper> paper{};
  double grid_mm = 0;
  Dir dir = Dir::ltr;
  std::optional<double> table_top_continuation_pt{};
  Band header{};
  Band footer{};
  std::vector<Block> blocks{};
  Hide hide{};
  std::optional<std::string> label_lang{};
  bool check_code = false;
  bool check_code_confirm = false;
  bool archival_pdf = false;
  std::optional<std::string> second_lang{};
  TextMap second_texts{};
  std::optional<std::string> printed_check_code{};

  bool operator==(const Layout&) const = default;
};

// Where the first number of `layout` that is infinite or NaN sits, as a
// member path such as "blocks[3].props.size_pt" or "header.h_pt"; nothing
// when every number is finite. A layout with such a number is refused when it
// is read or saved, because its JSON form would carry null in its place and
// no longer read back.
std::optional<std::string> find_non_finite_layout_number(const Layout& layout);

inline bool layout_numbers_are_finite(const Layout& layout) {
  return !find_non_finite_layout_number(layout).has_value();
}

// Predicates of members written only while they differ from their neutral
// value (a flag while true, a map while it has entries).
namespace write_when {
inline constexpr auto set = [](bool b) { return b; };
inline constexpr auto filled = [](const TextMap& m) { return !m.empty(); };
}  // namespace write_when

}  // namespace quorvane

// The JSON forms. A record reads from an object (members by name, undeclared
// ones skipped, a repeated one refused) or from an array of its members in
// declaration order; members left out take the defaults given here. The
// writers leave absent optional members out (never null) and the members
// marked below out while they hold their neutral value.
namespace quorvane::json {

template <>
struct Record<Band> {
  static constexpr std::string_view name = "Band";
  static constexpr auto fields =
      std::make_tuple(field("h_pt", &Band::h_pt), defaulted("text", &Band::text), defaulted("align", &Band::align),
                      field("size_pt", &Band::size_pt));
};

template <>
struct Record<Hide> {
  static constexpr std::string_view name = "Hide";
  static constexpr auto fields =
      std::make_tuple(defaulted("totals", &Hide::totals), defaulted("prices", &Hide::prices));
};

template <>
struct Record<Props> {
  static constexpr std::string_view name = "Props";
  static constexpr auto fields = std::make_tuple(
      optional("text", &Props::text), optional("size_pt", &Props::size_pt), optional("bold", &Props::bold),
      optional("dir", &Props::dir), optional("align", &Props::align), optional("fields", &Props::fields),
      defaulted("labels", &Props::labels).write_if(write_when::filled), optional("columns", &Props::columns),
      optional("widths", &Props::widths), optional("header_repeat", &Props::header_repeat),
      optional("row_inset_pt", &Props::row_inset_pt), optional("leading_em", &Props::leading_em),
      optional("rows", &Props::rows), optional("stroke_pt", &Props::stroke_pt));
};

template <>
struct Record<Block> {
  static constexpr std::string_view name = "Block";
  static constexpr auto fields = std::make_tuple(
      field("id", &Block::id), field("kind", &Block::kind), field("x", &Block::x), field("y", &Block::y),
      field("w", &Block::w), field("h", &Block::h), field("z", &Block::z), defaulted("repeat", &Block::repeat),
      optional("anchor", &Block::anchor), defaulted("hidden", &Block::hidden).write_if(write_when::set),
      defaulted("props", &Block::props));
};

template <>
struct Record<Layout> {
  static constexpr std::string_view name = "Layout";
  static constexpr auto fields = std::make_tuple(
      field("v", &Layout::v), optional("paper", &Layout::paper), field("grid_mm", &Layout::grid_mm),
      field("dir", &Layout::dir), optional("table_top_continuation_pt", &Layout::table_top_continuation_pt),
      defaulted("header", &Layout::header), defaulted("footer", &Layout::footer), field("blocks", &Layout::blocks),
      defaulted("hide", &Layout::hide), optional("label_lang", &Layout::label_lang),
      defaulted("check_code", &Layout::check_code).write_if(write_when::set),
      defaulted("check_code_confirm", &Layout::check_code_confirm).write_if(write_when::set),
      defaulted("archival_pdf", &Layout::archival_pdf).write_if(write_when::set),
      optional("second_lang", &Layout::second_lang),
      defaulted("second_texts", &Layout::second_texts).write_if(write_when::filled),
      optional("printed_check_code", &Layout::printed_check_code));
};

}  // namespace quorvane::json
