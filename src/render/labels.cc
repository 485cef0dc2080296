/*
 * Works out the label languages of one markup generation from its layout and keeps them in a
 * thread-local slot while that generation runs. The result of markup_languages_for_layout goes
 * into a MarkupLanguageScope; until that scope ends, the reading functions answer from the slot,
 * and with an empty slot they give fixed defaults. second_language_label uses the pair in the slot
 * to find the text that goes with a label.
 */
#include "render/labels.h"

#include <utility>

#include "locale/language_registry.h"
#include "model/layout_labels.h"

namespace quorvane {

// ---- Label languages of a markup generation ---------------------------------

namespace {

// Empty outside a generation. A thread-local slot rather than a parameter
// because the markup writers reach it from deep inside block content, and
// generations on different threads must never see each other's languages.
thread_local std::optional<MarkupLanguages> t_markup_languages;

}  // namespace

bool is_label_language(std::string_view code) { return find_interface_language(code) != nullptr; }

MarkupLanguages markup_languages_for_layout(const Layout& layout,
                                            std::string_view issuer_display_name) {
  MarkupLanguages out;
  if (layout.label_lang && is_label_language(*layout.label_lang)) out.label_language = *layout.label_lang;
  // Compared with the label language already settled, so the default counts too: an unknown
  // label_lang with second_lang "en" gives no pair.
  if (layout.second_lang && is_label_language(*layout.second_lang) &&
      *layout.second_lang != out.label_language) {
    out.pair = LanguagePair{.label_language = out.label_language,
                            .second_language = *layout.second_lang,
                            .second_texts = layout.second_texts};
  }
  if (layout.archival_pdf) out.image_alt_issuer = std::string(issuer_display_name);
  out.page_direction = layout.dir;
  return out;
}

// The old value moves into previous_ as the new one takes the slot, so nested scopes must end in
// reverse order.
MarkupLanguageScope::MarkupLanguageScope(MarkupLanguages languages)
    : previous_(std::exchange(t_markup_languages, std::move(languages))) {}

MarkupLanguageScope::~MarkupLanguageScope() { t_markup_languages = std::move(previous_); }

// The view points into the slot; do not keep it past the scope or across the start of a nested
// one.
std::string_view markup_label_language() {
  return t_markup_languages ? std::string_view(t_markup_languages->label_language)
                            : std::string_view("en");
}

const LanguagePair* markup_language_pair() {
  if (!t_markup_languages || !t_markup_languages->pair) return nullptr;
  return &*t_markup_languages->pair;
}

std::string_view markup_image_alt_issuer() {
  return t_markup_languages ? std::string_view(t_markup_languages->image_alt_issuer)
                            : std::string_view();
}

Dir markup_page_direction() {
  return t_markup_languages ? t_markup_languages->page_direction : Dir::ltr;
}

std::optional<std::string> second_language_label(BlockKind kind, std::string_view key,
                                                 std::string_view label,
                                                 const TextMap& block_labels) {
  const LanguagePair* pair = markup_language_pair();
  if (pair == nullptr || label.empty()) return std::nullopt;
  std::optional<std::string> found;
  // A custom label is tried first; if it yields no second-language text, the default label of the
  // key is used.
  if (auto custom = block_labels.find(std::string(key)); custom != block_labels.end()) {
    found = builtin_block_override_label(kind, key, custom->second, pair->label_language,
                                         pair->second_language);
  }
  if (!found) found = document_label(kind, key, pair->second_language);
  // Equal texts would print the same words twice.
  if (!found || found->empty() || *found == label) return std::nullopt;
  return found;
}

}  // namespace quorvane
