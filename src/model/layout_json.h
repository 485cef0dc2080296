#pragma once
// The named JSON operations of the layout model. The forms themselves are
// declared with the records (model/layout.h); any json:: operation over a
// Layout, Band, Block, Props or Hide gives the same text and the same errors
// as these. The readers fail with a JSON error and return nothing partial;
// the text and bytes readers' errors end with " at line L column C". All are
// pure and may run on any thread.
//
// Numbers that are not finite: the text and bytes readers refuse a number
// beyond the range of a double ("number out of range"), so they never yield
// one; the value readers here refuse a layout holding one as well, so that
// nothing stored is ever written back with null in place of a number.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/args.h"
#include "json/codec.h"
#include "json/value.h"
#include "json/writer.h"
#include "model/layout.h"

namespace quorvane {

// The compact text (database columns, command answers) and the pretty text
// standing at `level` (data-pack members).
std::string write_layout_json(const Layout& layout);
std::string write_layout_pretty_json(const Layout& layout, int level = 0);

// Writes the member "layout" into the object `w` is writing, in `w`'s style.
void write_layout_member(json::Writer& w, const Layout& layout);

// One whole layout from a column's text or a pack member's bytes (strings
// must be valid UTF-8); only blank space may follow it.
json::JsonResult<Layout> read_layout_from_json_text(std::string_view text);
json::JsonResult<Layout> read_layout_from_json_bytes(std::span<const std::uint8_t> bytes);

// A layout from a parsed value, object or array; any other kind fails with
// "invalid type: ..., expected struct Layout". A number that is not finite
// fails naming its member.
json::JsonResult<Layout> deserialize_layout_from_value(const json::Value& value);

// The render_preview argument "layoutOverride": missing or null gives none;
// otherwise it must read as a layout. Errors are the command frame's
// "invalid args `layoutOverride` for command `...`: ..." text.
json::JsonResult<std::optional<Layout>> decode_layout_override_arg(const json::Args& args);

// The validate_layout argument "layout", required; errors as above.
json::JsonResult<Layout> decode_validate_layout_arg(const json::Args& args);

// "non-finite number in layout member `blocks[2].x`" when `layout` holds a
// number that is infinite or NaN; nothing otherwise.
json::JsonResult<void> refuse_non_finite_layout(const Layout& layout);

}  // namespace quorvane
