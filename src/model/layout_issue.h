#pragma once
// Findings about a layout: those of the layout check and the warnings the
// typesetting raises when it previews or issues a document; and where each
// block landed in a preview.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/layout_enums.h"

namespace quorvane {

// The vocabulary of findings, written by name. out_of_page, negative_size
// and number_moved belong to it (the page has texts for them) but nothing
// raises them.
enum class LayoutIssueCode {
  no_blocks,
  duplicate_line_table,
  out_of_page,
  negative_size,
  after_table_without_table,
  overflow,
  overflow_x,
  missing_glyphs,
  empty_field,
  number_moved,
  zero_lines,
};

template <>
struct EnumNames<LayoutIssueCode> {
  static constexpr std::array<std::string_view, 11> names{
      "no_blocks", "duplicate_line_table",      "out_of_page", "negative_size",
      "after_table_without_table", "overflow", "overflow_x",  "missing_glyphs",
      "empty_field", "number_moved",            "zero_lines"};
};

struct LayoutIssue {
  LayoutIssueCode code = LayoutIssueCode::no_blocks;
  std::optional<std::string> block_id{};
  std::optional<std::string> field{};
  std::optional<double> needed_pt{};  // the size the content needs
  std::optional<double> have_pt{};    // the size the block offers
  std::optional<std::string> message{};

  bool operator==(const LayoutIssue&) const = default;
};

// Where a block landed in a preview: its placed box, the height its content
// needed and the page (from 1). Its JSON form writes `page` second.
struct BlockRect {
  std::string block_id{};
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  double natural_h = 0;
  std::uint32_t page = 0;

  bool operator==(const BlockRect&) const = default;
};

}  // namespace quorvane
