/*
 * Turns findings, block places and finding codes into JSON text through the declarations in the
 * header.
 */
#include "model/layout_issue.h"

namespace quorvane {

std::string write_layout_issue_json(const LayoutIssue& issue) { return json::to_json(issue); }

std::string write_block_rect_json(const BlockRect& rect) { return json::to_json(rect); }

std::string write_layout_issue_code_json(LayoutIssueCode code) { return json::to_json(code); }

}  // namespace quorvane
