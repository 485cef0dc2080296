#pragma once
// Findings about a layout: those of the layout check and the warnings the
// typesetting raises when it previews or issues a document; and where each
// block landed in a preview.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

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
  // Issuing a credit note that is linked to no document: an amending
  // document must name the one it corrects.
  unlinked_credit_note,
  // A sales draft whose lines come to nothing: it would issue a number for
  // an amount of zero.
  zero_total,
};

template <>
struct EnumTraits<LayoutIssueCode> {
  static constexpr std::array<std::pair<LayoutIssueCode, std::string_view>, 13> names{{
      {LayoutIssueCode::no_blocks, "no_blocks"},
      {LayoutIssueCode::duplicate_line_table, "duplicate_line_table"},
      {LayoutIssueCode::out_of_page, "out_of_page"},
      {LayoutIssueCode::negative_size, "negative_size"},
      {LayoutIssueCode::after_table_without_table, "after_table_without_table"},
      {LayoutIssueCode::overflow, "overflow"},
      {LayoutIssueCode::overflow_x, "overflow_x"},
      {LayoutIssueCode::missing_glyphs, "missing_glyphs"},
      {LayoutIssueCode::empty_field, "empty_field"},
      {LayoutIssueCode::number_moved, "number_moved"},
      {LayoutIssueCode::zero_lines, "zero_lines"},
      {LayoutIssueCode::unlinked_credit_note, "unlinked_credit_note"},
      {LayoutIssueCode::zero_total, "zero_total"},
  }};
};

struct LayoutIssue {
  LayoutIssueCode code = LayoutIssueCode::no_blocks;
  std::optional<std::string> block_id{};
  std::optional<std::string> field{};
  std::optional<double> needed_pt{};  // the size the content needs
  std::optional<double> have_pt{};    // the size the block offers
  std::optional<std::string> message{};
  // A refused credit link (unlinked_credit_note): the fault's name and the
  // linked document's number, as the command refusal's detail carries them.
  std::optional<std::string> fault{};
  std::optional<std::string> document{};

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

// The compact JSON objects of a finding and of a block's place: absent
// members left out, never null; a float that is not finite written as null.
std::string write_layout_issue_json(const LayoutIssue& issue);
std::string write_block_rect_json(const BlockRect& rect);
std::string write_layout_issue_code_json(LayoutIssueCode code);

}  // namespace quorvane

namespace quorvane::json {

template <>
struct Record<LayoutIssue> {
  static constexpr std::string_view name = "LayoutIssue";
  static constexpr auto fields = std::make_tuple(
      field("code", &LayoutIssue::code), optional("block_id", &LayoutIssue::block_id),
      optional("field", &LayoutIssue::field), optional("needed_pt", &LayoutIssue::needed_pt),
      optional("have_pt", &LayoutIssue::have_pt), optional("message", &LayoutIssue::message),
      optional("fault", &LayoutIssue::fault), optional("document", &LayoutIssue::document));
};

// Written with the page number second, as the preview result carries it.
template <>
struct Record<BlockRect> {
  static constexpr std::string_view name = "BlockRect";
  static constexpr auto fields = std::make_tuple(
      field("block_id", &BlockRect::block_id), field("page", &BlockRect::page), field("x", &BlockRect::x),
      field("y", &BlockRect::y), field("w", &BlockRect::w), field("h", &BlockRect::h),
      field("natural_h", &BlockRect::natural_h));
};

}  // namespace quorvane::json
