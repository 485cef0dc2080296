#pragma once
// The printed labels of documents in a label language: the names of the
// built-in kinds, the default labels of a block kind and the party headings
// that the built-in layouts set. English is the wording of the code itself;
// "ar", "es" and "fr" come from the document label tables. None of these
// fail: a language or key without a translation falls back to English.
// Safe to call from any thread.
//
// The second half holds the label languages of one markup generation: a
// per-thread context that the document markup entry sets for the length of
// one generation and every markup writer reads.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/doctype.h"
#include "model/layout.h"
#include "model/layout_enums.h"

namespace quorvane {

struct LabelSet;  // model/command_results.h

// The translation of one label key (such as "type.invoice" or "band.footer")
// in the document label table of `lang`, or nothing. Only the exact codes
// "ar", "es" and "fr" have tables; any other language and any key missing
// from the table give nothing.
std::optional<std::string> label_table_lookup(std::string_view lang, std::string_view key);

// The label of a built-in kind: the translation of "type.<name>" in `lang`,
// else the English label ("Invoice", "Credit Note", ...).
std::string builtin_kind_label(BuiltinType kind, std::string_view lang);

// The default labels of a block kind in `lang`: the English defaults with
// every non-empty text replaced by its translation where the table has one.
// Entries with an empty text stay empty.
TextMap lookup_document_label(BlockKind kind, std::string_view lang);

// For the three party headings the built-in layouts set ("Supplier", "To",
// "Awarded to", matched exactly) their translation in `lang`, else the
// heading itself; nothing for any other text.
std::optional<std::string> party_heading_label(std::string_view heading, std::string_view lang);

// The table key of one field label of a block section ("label.meta.due_date").
// Issuer and party blocks share the keys of their "phone" and "tax_id"
// fields: "label.party_fields.phone" and "label.party_fields.tax_id".
std::string field_label_key(std::string_view section, std::string_view field);

// The alternative text of an issuer image. `image_kind` "logo", "stamp" or
// "signature" with a non-blank issuer name gives "Logo of {issuer}" (and its
// siblings) in `lang` with the trimmed name put in; with no or a blank name
// the English word "Logo", "Stamp" or "Signature". Any other kind gives
// "Image".
std::string image_alt_text(std::string_view lang, std::string_view image_kind,
                           std::optional<std::string_view> issuer);

// The sentence under a printed check code in `lang`: asking to contact
// `contact` (trimmed) when it is non-blank, else to contact the issuer.
std::string check_confirm_text(std::string_view lang, std::optional<std::string_view> contact);

// A party heading written in `first_lang`, carried over into `second_lang`.
// The heading is recognised as one of the three headings the built-in
// layouts set, in English or in its `first_lang` translation (exact
// comparison); its text in `second_lang` is answered, the English heading
// when that language has none. Nothing for a heading the user wrote freely.
std::optional<std::string> party_heading_override_label(std::string_view heading,
                                                        std::string_view first_lang,
                                                        std::string_view second_lang);

// Every label the page needs to show a document in `lang`: the nine kind
// names, the default labels of the eight labelled block kinds, the party
// headings and the footer line. `lang` is kept as given; a language without
// a table gives English texts throughout.
LabelSet build_label_set(std::string_view lang);

// ---- Label languages of a markup generation ---------------------------------

// The label languages: exactly these two-byte lower-case codes. "ar" is the
// only right-to-left one.
inline constexpr std::array<std::string_view, 4> kLabelLanguages{"en", "ar", "es", "fr"};

// Whether `code` is exactly one of the label languages.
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

  bool operator==(const MarkupLanguages&) const = default;
};

// The languages a layout asks for: the label language is `label_lang` when
// it is a label language, else "en"; the second language is `second_lang`
// when it is a label language other than that, with a copy of
// `second_texts`; the image issuer is `issuer_display_name` when
// `archival_pdf` is on.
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
