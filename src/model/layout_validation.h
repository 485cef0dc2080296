#pragma once
// The check of a layout without typesetting it.

#include <vector>

#include "model/layout.h"
#include "model/layout_issue.h"

namespace quorvane {

// The findings about the blocks of `layout`, which is left unchanged: one
// "no_blocks" when it has no block; else one "duplicate_line_table" naming
// the second visible line table when there are several; else, when there is
// no visible line table, one "after_table_without_table" per visible block
// anchored after the table, in list order. Positions, sizes and ids are not
// examined. Never fails.
std::vector<LayoutIssue> validate_layout_blocks(const Layout& layout);

}  // namespace quorvane
