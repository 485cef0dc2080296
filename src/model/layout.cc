/*
 * Searches a layout for the first infinite or NaN number and answers with its member path. The
 * layout's own numbers and its two bands are checked first, then the blocks in list order, and the
 * search stops at the first hit. Integer members are not listed because they cannot hold such
 * values.
 */
#include "model/layout.h"

#include <cmath>
#include <initializer_list>

namespace quorvane {

Props default_block_props() { return Props{}; }

namespace {

struct NumberCheck {
  std::string_view member;
  // Null stands for an absent optional number, which passes the check.
  const double* value;
};

std::optional<std::string> first_bad(std::string_view prefix, std::initializer_list<NumberCheck> checks) {
  for (const auto& c : checks) {
    if (c.value != nullptr && !std::isfinite(*c.value)) {
      std::string path(prefix);
      path += c.member;
      return path;
    }
  }
  return std::nullopt;
}

// Points into the optional itself, so the argument must outlive the pointer; a temporary would
// leave it dangling.
const double* opt(const std::optional<double>& v) { return v ? &*v : nullptr; }

}  // namespace

std::optional<std::string> find_non_finite_layout_number(const Layout& layout) {
  if (auto bad = first_bad("", {{"grid_mm", &layout.grid_mm},
                                {"table_top_continuation_pt", opt(layout.table_top_continuation_pt)},
                                {"header.h_pt", &layout.header.h_pt},
                                {"header.size_pt", &layout.header.size_pt},
                                {"footer.h_pt", &layout.footer.h_pt},
                                {"footer.size_pt", &layout.footer.size_pt}})) {
    return bad;
  }
  for (std::size_t i = 0; i < layout.blocks.size(); ++i) {
    const Block& b = layout.blocks[i];
    // Indexes count from 0: an infinite width in the second block gives "blocks[1].w". A
    // floating-point member added to Block or Props needs an entry below, or it goes unchecked.
    const std::string prefix = "blocks[" + std::to_string(i) + "].";
    if (auto bad = first_bad(prefix, {{"x", &b.x},
                                      {"y", &b.y},
                                      {"w", &b.w},
                                      {"h", &b.h},
                                      {"props.size_pt", opt(b.props.size_pt)},
                                      {"props.row_inset_pt", opt(b.props.row_inset_pt)},
                                      {"props.leading_em", opt(b.props.leading_em)},
                                      {"props.stroke_pt", opt(b.props.stroke_pt)}})) {
      return bad;
    }
  }
  return std::nullopt;
}

}  // namespace quorvane
