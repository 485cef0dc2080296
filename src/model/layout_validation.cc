/*
 * Checks a layout in at most two passes: the first counts visible line tables, the second runs
 * only when there are none and reports visible blocks anchored after the table.
 */
#include "model/layout_validation.h"

namespace quorvane {

namespace {

bool is_visible_line_table(const Block& b) { return !b.hidden && b.kind == BlockKind::line_table; }

}  // namespace

std::vector<LayoutIssue> validate_layout_blocks(const Layout& layout) {
  std::vector<LayoutIssue> issues;
  if (layout.blocks.empty()) {
    issues.push_back({.code = LayoutIssueCode::no_blocks});
    return issues;
  }

  const Block* second_table = nullptr;
  int tables = 0;
  for (const Block& b : layout.blocks) {
    if (!is_visible_line_table(b)) continue;
    // Equality holds once, so with three visible tables the second is still the one named.
    if (++tables == 2) second_table = &b;
  }

  if (second_table != nullptr) {
    issues.push_back({.code = LayoutIssueCode::duplicate_line_table, .block_id = second_table->id});
  } else if (tables == 0) {
    for (const Block& b : layout.blocks) {
      if (!b.hidden && b.anchor == Anchor::after_table) {
        issues.push_back({.code = LayoutIssueCode::after_table_without_table, .block_id = b.id});
      }
    }
  }
  return issues;
}

}  // namespace quorvane
