/*
 * Answers whether a layout prints a given field, a line table or a signature by searching its
 * blocks and bands. A field is looked up first in the block-field vocabulary, which gives the
 * token to search for; then the drawn blocks are tried, then header and footer. printed_fields_of
 * gathers these answers into one record.
 */
#include "model/printed_fields.h"

#include <algorithm>

#include "tokens/block_fields.h"
#include "tokens/tokens.h"
#include "util/enum_names.h"

namespace quorvane {

bool layout_prints_line_table(const Layout& layout) {
  return std::ranges::any_of(layout.blocks,
                             [](const Block& b) { return b.kind == BlockKind::line_table && !b.hidden; });
}

namespace {

bool has_visible_line_table(const Layout& layout) { return layout_prints_line_table(layout); }

// The blocks the page draws: anchored ones follow a visible line table, and
// without one they are not drawn at all.
template <class Visit>
bool any_drawn_block(const Layout& layout, const Visit& visit) {
  // Worked out once, before the walk, because an anchored block may stand anywhere in the list
  // relative to the table. With only a hidden line table, an anchored signature block is skipped
  // and layout_prints_signature gives false.
  const bool table = has_visible_line_table(layout);
  return std::ranges::any_of(layout.blocks, [&](const Block& b) {
    if (b.hidden || (b.anchor && !table)) return false;
    return visit(b);
  });
}

bool is_text_kind(BlockKind kind) {
  const std::string_view name = enum_name(kind);
  return std::ranges::find(TEXT_BLOCK_KINDS, name) != TEXT_BLOCK_KINDS.end();
}

bool meta_prints(const Block& block, Purpose purpose, std::string_view name) {
  // A block with no field list, or one that does not name the field, still falls through to the
  // standing rows, which depend on the purpose.
  if (block.props.fields && std::ranges::find(*block.props.fields, name) != block.props.fields->end()) return true;
  return std::ranges::any_of(STANDING_FIELDS, [&](const StandingFieldDef& row) {
    return row.kind == "meta" && row.name == name && row.purpose == enum_name(purpose);
  });
}

bool text_prints(const Layout& layout, const Block& block, std::string_view token) {
  if (block.props.text && text_names_token(*block.props.text, token)) return true;
  // The second language's text of a custom block is printed beside the
  // first (a title's is the type's translated name, with no tokens).
  if (!layout.second_lang || block.kind != BlockKind::custom) return false;
  // Second texts are keyed by block id; a block without an entry simply has no second text to
  // search.
  const auto second = layout.second_texts.find(block.id);
  return second != layout.second_texts.end() && text_names_token(second->second, token);
}

// A band without height counts as printing nothing, even when its text names the token.
bool band_prints(const Band& band, std::string_view token) { return band.h_pt > 0 && text_names_token(band.text, token); }

}  // namespace

bool layout_prints_field(const Layout& layout, Purpose purpose, std::string_view name) {
  const BlockFieldDef* field = find_block_field("meta", name);
  // Leaving here also protects the reads of field->token below.
  if (field == nullptr) return false;
  const bool in_blocks = any_drawn_block(layout, [&](const Block& b) {
    if (b.kind == BlockKind::meta) return meta_prints(b, purpose, name);
    return is_text_kind(b.kind) && text_prints(layout, b, field->token);
  });
  return in_blocks || band_prints(layout.header, field->token) || band_prints(layout.footer, field->token);
}

bool layout_prints_signature(const Layout& layout) {
  return any_drawn_block(layout, [](const Block& b) { return b.kind == BlockKind::signature; });
}

PrintedFields printed_fields_of(const Layout& layout, Purpose purpose) {
  PrintedFields printed{.signature = layout_prints_signature(layout)};
  for (const DocumentValueDef& value : DOCUMENT_VALUES) {
    // Only boxed values get an entry, and a false answer is stored too, so the map tells "not
    // printed" from "not asked" although prints() gives false for both.
    if (value.box != ValueBox::none) {
      printed.fields.emplace(value.name, layout_prints_field(layout, purpose, value.name));
    }
  }
  return printed;
}

}  // namespace quorvane
