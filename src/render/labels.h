#pragma once
// The label languages of one markup generation: a per-thread context that
// the document markup entry sets for the length of one generation and every
// markup writer reads. The labels themselves come from model/labels.h.

#include <optional>
#include <string>
#include <string_view>

#include "model/labels.h"
#include "model/layout.h"
#include "model/layout_enums.h"

namespace quorvane {

// ---- Label languages of a markup generation ---------------------------------

// Whether `code` is exactly a label language: the interface languages of the
// language registry (locale/language_registry.h) are the label languages.
bool is_label_language(std::string_view code);

// The second language in force during a generation, beside the label
// language, with the layout's second-language texts (keyed "title", "notes",
// "payment_note" or a custom block's id).
struct LanguagePair {
  std::string label_language;
  std::string second_language;
  TextMap second_texts;

  bool operator==(const LanguagePair&) const = default;
};

// The values one generation reads.
struct MarkupLanguages {
  std::string label_language = "en";
  std::optional<LanguagePair> pair = std::nullopt;
  // The issuer name put into image alternative texts; empty outside
  // archival output, where images get no alternative text.
  std::string image_alt_issuer = {};
  // The layout's page direction: the direction a block's text reads in when
  // the block sets none of its own.
  Dir page_direction = Dir::ltr;

  bool operator==(const MarkupLanguages&) const = default;
};

// The languages a layout asks for: the label language is `label_lang` when
// it is a label language, else "en"; the second language is `second_lang`
// when it is a label language other than that, with a copy of
// `second_texts`; the image issuer is `issuer_display_name` when
// `archival_pdf` is on; the page direction is the layout's `dir`.
MarkupLanguages markup_languages_for_layout(const Layout& layout,
                                            std::string_view issuer_display_name);

// Sets the calling thread's markup languages for the scope's life and puts
// back what was there before when it ends, so a nested generation leaves the
// outer one as it was. A generation must begin and end on one thread; other
// threads never see these values.
class MarkupLanguageScope {
 public:
  explicit MarkupLanguageScope(MarkupLanguages languages);
  ~MarkupLanguageScope();
  MarkupLanguageScope(const MarkupLanguageScope&) = delete;
  MarkupLanguageScope& operator=(const MarkupLanguageScope&) = delete;

 private:
  std::optional<MarkupLanguages> previous_;
};

// The label language of the generation running on this thread; "en" when
// none is running.
std::string_view markup_label_language();
// Its language pair, or null when it has no second language (or none is
// running). Valid until the generation's scope ends.
const LanguagePair* markup_language_pair();
// Its image issuer name; empty outside archival output or a generation.
std::string_view markup_image_alt_issuer();
// Its page direction; left to right when none is running.
Dir markup_page_direction();

// The second-language version of a label the current generation prints, or
// nothing: when there is no language pair or `label` is empty; otherwise a
// custom heading of a party block (its `block_labels` hold "heading")
// carried over by party_heading_override_label, else the default label of
// `key` of the block kind in the second language. Nothing again when the
// text found is empty or equals `label`.
std::optional<std::string> second_language_label(BlockKind kind, std::string_view key,
                                                 std::string_view label,
                                                 const TextMap& block_labels);

}  // namespace quorvane
