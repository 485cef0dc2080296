#include <algorithm>

#include "model/builtin_layouts.h"
#include "i18n/labels.h"
#include "locale/language_registry.h"
#include "model/labels.h"

namespace quorvane {

namespace {

constexpr std::string_view kEnglishFooter = "Page {{page}} of {{page_count}}";

// Writes the translated default labels of the block's kind into its labels.
// The block's own entries win, except that a label the built-in layout set
// in English (a party heading, a receipt's reference and total) is
// translated too.
void add_default_labels(Block& block, std::string_view lang) {
  for (const auto& [key, text] : lookup_document_label(block.kind, lang)) {
    if (text.empty()) continue;
    auto own = block.props.labels.find(key);
    if (own == block.props.labels.end()) {
      block.props.labels.emplace(key, text);
      continue;
    }
    if (own->second.empty()) continue;
    if (auto label = builtin_block_label(block.kind, key, own->second, lang)) {
      own->second = std::move(*label);
    }
  }
}

Block* first_of_kind(Layout& layout, BlockKind kind) {
  auto it = std::find_if(layout.blocks.begin(), layout.blocks.end(),
                         [&](const Block& b) { return b.kind == kind; });
  return it == layout.blocks.end() ? nullptr : &*it;
}

// A certificate's awarded name in the Arabic script needs room for its
// taller glyphs. The text under it moves down by what those lines take
// beyond Latin ones (the box had a few points to spare), so that an Arabic
// name stands as far above it as a Latin name does on an English page.
void make_room_for_arabic_name(Layout& layout) {
  constexpr double kTallerBox = 20;
  constexpr double kTallerLines = 16;
  Block* party = first_of_kind(layout, BlockKind::party);
  if (party == nullptr) return;
  party->h += kTallerBox;
  if (Block* text = first_of_kind(layout, BlockKind::notes)) text->y += kTallerLines;
}

}  // namespace

Layout build_localized_builtin_layout(BuiltinType kind, std::optional<Paper> paper,
                                      std::string_view lang) {
  Layout layout = build_builtin_layout(kind, paper);
  // Only a language with a label table changes anything.
  if (builtin_label_table(lang) == nullptr) return layout;

  layout.label_lang = std::string(lang);
  // A language that reads right to left has its pages run that way: the
  // line table's columns from the right, the totals' labels at the right.
  if (is_right_to_left_language(lang)) layout.dir = Dir::rtl;
  if (!layout.footer.text.empty()) {
    layout.footer.text = std::string(lookup_label_translation(lang, "band.footer").value_or(kEnglishFooter));
  }
  for (Block& block : layout.blocks) add_default_labels(block, lang);

  if (is_arabic_script_language(lang) && kind == BuiltinType::certificate) make_room_for_arabic_name(layout);
  return layout;
}

}  // namespace quorvane
