/*
 * Checks which findings validate_layout_blocks reports for a list of blocks, and in what order.
 * Each case gives its blocks in short form, layout_of builds a Layout from them, and the returned
 * list must equal the expected one exactly. A second test shows that odd positions and sizes give
 * no finding and that the layout comes back unchanged.
 */
#include "model/layout_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

// Rows are filled by position, so one that sets after_table must spell out hidden first, as in
// {"b7", kTotals, false, true}.
struct B {
  std::string id;
  BlockKind kind;
  bool hidden = false;
  bool after_table = false;
};

Layout layout_of(const std::vector<B>& blocks) {
  Layout layout;
  layout.v = 1;
  layout.grid_mm = 2;
  for (const B& b : blocks) {
    Block block;
    block.id = b.id;
    block.kind = b.kind;
    block.hidden = b.hidden;
    if (b.after_table) block.anchor = Anchor::after_table;
    layout.blocks.push_back(block);
  }
  return layout;
}

// Leave block_id out for a finding about the layout as a whole, such as no_blocks.
LayoutIssue issue(LayoutIssueCode code, std::optional<std::string> block_id = std::nullopt) {
  return {.code = code, .block_id = std::move(block_id)};
}

constexpr auto kTable = BlockKind::line_table;
constexpr auto kTotals = BlockKind::totals;

TEST(ValidateLayoutBlocks, Findings) {
  struct Case {
    std::string_view name;
    std::vector<B> blocks;
    std::vector<LayoutIssue> expected;
  };
  // Only visible tables count. With b1 and b3 hidden, b2 is the first table and b4 the second, so
  // b4 is named; a third visible table adds no further finding. Anchored blocks get one finding
  // each, in block order, when no visible table exists.
  const Case cases[] = {
      {.name = "no blocks at all",
       .blocks = {},
       .expected = {issue(LayoutIssueCode::no_blocks)}},
      {.name = "three visible tables name only the second",
       .blocks = {{"b6", kTable}, {"b7", kTable}, {"b9", kTable}},
       .expected = {issue(LayoutIssueCode::duplicate_line_table, "b7")}},
      {.name = "hidden tables neither count nor are named",
       .blocks = {{"b1", kTable, true}, {"b2", kTable}, {"b3", kTable, true}, {"b4", kTable}},
       .expected = {issue(LayoutIssueCode::duplicate_line_table, "b4")}},
      {.name = "first of two tables hidden",
       .blocks = {{"b6", kTable, true}, {"b7", kTable}},
       .expected = {}},
      {.name = "anchored blocks without any table, hidden ones skipped",
       .blocks = {{"b7", kTotals, false, true}, {"x", kTotals, true, true}, {"b8", kTotals, false, true}},
       .expected = {issue(LayoutIssueCode::after_table_without_table, "b7"),
                    issue(LayoutIssueCode::after_table_without_table, "b8")}},
      {.name = "anchored blocks where the only table is hidden",
       .blocks = {{"b6", kTable, true}, {"b7", kTotals, false, true}},
       .expected = {issue(LayoutIssueCode::after_table_without_table, "b7")}},
      {.name = "visible table with anchored blocks",
       .blocks = {{"b6", kTable}, {"b7", kTotals, false, true}},
       .expected = {}},
      {.name = "duplicate tables hide the anchoring question",
       .blocks = {{"b6", kTable}, {"b7", kTable}, {"b8", kTotals, false, true}},
       .expected = {issue(LayoutIssueCode::duplicate_line_table, "b7")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validate_layout_blocks(layout_of(c.blocks)), c.expected) << c.name;
  }
}

TEST(ValidateLayoutBlocks, IgnoresGeometryAndLeavesTheLayoutAlone) {
  // Both blocks share the id b1, and that gives no finding either.
  Layout layout = layout_of({{"b1", BlockKind::rule}, {"b1", BlockKind::spacer}});
  layout.blocks[0].x = -50;
  layout.blocks[0].w = 0;
  layout.blocks[1].h = -3;
  layout.blocks[1].y = 5000;
  // Copied after the odd values are set, so the comparison covers them too.
  const Layout before = layout;
  EXPECT_TRUE(validate_layout_blocks(layout).empty());
  EXPECT_EQ(layout, before);
}

}  // namespace
}  // namespace quorvane
