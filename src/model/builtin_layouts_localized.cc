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

  // A certificate's party line in the Arabic script needs room for its taller
  // glyphs.
  if (is_arabic_script_language(lang) && kind == BuiltinType::certificate) {
    auto party = std::find_if(layout.blocks.begin(), layout.blocks.end(),
                              [](const Block& b) { return b.kind == BlockKind::party; });
    if (party != layout.blocks.end()) party->h += 20;
  }
  return layout;
}

}  // namespace quorvane
