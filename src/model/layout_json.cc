/*
 * Reads and writes layouts as JSON and decodes them from command arguments. The value reader and
 * both argument decoders ask for a CheckedLayout, whose codec reads a plain Layout and then looks
 * for non-finite numbers. They hand back the bare layout, so the wrapper stays private to this
 * code.
 */
#include "model/layout_json.h"

#include <utility>

namespace quorvane {

namespace {

// A layout as a command argument: read like any layout, then its numbers are
// checked, so that the frame wraps a refusal like any other reading error.
struct CheckedLayout {
  Layout layout;
};

}  // namespace

// Must stay above the functions that read a CheckedLayout: a specialisation has to be declared
// before its first use.
template <>
struct json::Codec<CheckedLayout> {
  static void write(Writer& w, const CheckedLayout& v) { json::write(w, v.layout); }
  static JsonResult<CheckedLayout> from_value(const Value& v, Road road) {
    auto layout = decode_value<Layout>(v, road);
    if (!layout) return unexpected(std::move(layout).error());
    // Runs only once the layout has decoded, so a malformed member is reported before a non-finite
    // number.
    QV_TRY(refuse_non_finite_layout(*layout));
    return CheckedLayout{std::move(*layout)};
  }
};

json::JsonResult<void> refuse_non_finite_layout(const Layout& layout) {
  if (auto path = find_non_finite_layout_number(layout)) {
    // For an infinite header height the text ends in `header.h_pt`.
    return unexpected(json::JsonError{"non-finite number in layout member `" + *path + "`"});
  }
  return {};
}

std::string write_layout_json(const Layout& layout) { return json::to_json(layout); }

std::string write_layout_pretty_json(const Layout& layout, int level) { return json::to_pretty_json(layout, level); }

// Writes a key and its value, so `w` must be inside an open object.
void write_layout_member(json::Writer& w, const Layout& layout) {
  w.key("layout");
  json::write(w, layout);
}

json::JsonResult<Layout> read_layout_from_json_text(std::string_view text) {
  return json::from_json_text<Layout>(text);
}

json::JsonResult<Layout> read_layout_from_json_bytes(std::span<const std::uint8_t> bytes) {
  return json::from_json_bytes<Layout>(bytes);
}

json::JsonResult<Layout> deserialize_layout_from_value(const json::Value& value) {
  auto checked = json::from_value<CheckedLayout>(value);
  if (!checked) return unexpected(std::move(checked).error());
  return std::move(checked->layout);
}

json::JsonResult<std::optional<Layout>> decode_layout_override_arg(const json::Args& args) {
  auto checked = args.optional<CheckedLayout>("layoutOverride");
  if (!checked) return unexpected(std::move(checked).error());
  // Two layers: the outer one carries a reading error, the inner one is empty when there is no
  // override, which counts as success.
  if (!*checked) return std::optional<Layout>();
  return std::optional<Layout>(std::move((*checked)->layout));
}

json::JsonResult<Layout> decode_validate_layout_arg(const json::Args& args) {
  auto checked = args.required<CheckedLayout>("layout");
  if (!checked) return unexpected(std::move(checked).error());
  return std::move(checked->layout);
}

}  // namespace quorvane
