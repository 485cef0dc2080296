#pragma once
// The printed labels of documents in a label language: the names of the
// built-in kinds, the default labels of a block kind and the party headings
// that the built-in layouts set. English is the wording of the code itself;
// the other registered languages take theirs from the document label tables
// (i18n). None of these fail: a language or key without a translation falls
// back to English.
// Safe to call from any thread.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "model/doctype.h"
#include "model/layout.h"
#include "model/layout_enums.h"

namespace quorvane {

// The answer of label_set. The maps are written with their keys in
// ascending byte order.
struct LabelSet {
  std::string lang{};
  std::map<std::string, std::string> types{};
  std::map<std::string, std::map<std::string, std::string>> labels{};
  std::string party_heading_purchase_order{};
  std::map<std::string, std::string> party_heading_overrides{};
  std::string footer{};

  bool operator==(const LabelSet&) const = default;
};

template <>
struct json::Record<LabelSet> {
  static constexpr std::string_view name = "LabelSet";
  static constexpr auto fields = std::make_tuple(
      json::field("lang", &LabelSet::lang), json::field("types", &LabelSet::types),
      json::field("labels", &LabelSet::labels),
      json::field("party_heading_purchase_order", &LabelSet::party_heading_purchase_order),
      json::field("party_heading_overrides", &LabelSet::party_heading_overrides),
      json::field("footer", &LabelSet::footer));
};

// The label of a built-in kind: the translation of "type.<name>" in `lang`,
// else the English label ("Invoice", "Credit Note", ...).
std::string builtin_kind_label(BuiltinType kind, std::string_view lang);

// The label of a built-in kind in every interface language, in the language
// registry's order (English first).
std::vector<std::string> builtin_kind_labels(BuiltinType kind);

// The default labels of a block kind in `lang`: the English defaults with
// every non-empty text replaced by its translation where the table has one.
// Entries with an empty text stay empty.
TextMap lookup_document_label(BlockKind kind, std::string_view lang);

// The entry `key` of lookup_document_label(kind, lang), without making the
// others: nothing when the kind has no such label key. The markup asks for
// its labels one at a time.
std::optional<std::string> document_label(BlockKind kind, std::string_view key,
                                          std::string_view lang);

// For the party headings the built-in layouts set ("Supplier", "To",
// "Awarded to", "Deliver to", "Received from", "Credited to", "Prepared for", matched exactly)
// their translation in `lang`, else the heading itself; nothing for any other text.
std::optional<std::string> party_heading_label(std::string_view heading, std::string_view lang);

// For a label that a built-in layout sets in English under `key` of a block
// of `kind` (a party heading, a receipt's "Payment for" reference and
// "Amount received" total, a credit note's "Amount credited", matched
// exactly) its translation in `lang`, else
// the text itself; nothing for any other kind, key or text.
std::optional<std::string> builtin_block_label(BlockKind kind, std::string_view key,
                                               std::string_view text, std::string_view lang);

// The same labels in a second language: for a text that is one of them in
// English or in `first_lang`, its translation in `second_lang` (English when
// that language has none); nothing for any other text.
std::optional<std::string> builtin_block_override_label(BlockKind kind, std::string_view key,
                                                        std::string_view text,
                                                        std::string_view first_lang,
                                                        std::string_view second_lang);

// The table key of one field label of a block section: its `table_key` in
// BLOCK_LABELS ("label.meta.due_date"; issuer and party blocks share
// "label.party_fields.phone" and "label.party_fields.tax_id"), else
// "label.{section}.{field}".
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

// The line by which a credit note names the document it corrects, in
// `lang`: "Credit note for {number} of {date}" with both filled in.
std::string credit_note_for_text(std::string_view lang, std::string_view number,
                                 std::string_view date);

// The line of a receipt made from a document, in `lang`: "Payment for
// {number}" with the document's number, or "Payment" for one without.
std::string receipt_payment_line_text(std::string_view lang, std::optional<std::string_view> number);

// Whether `text` is the default label of `key` of a `kind` block in one of
// the interface languages (as the localized built-in layouts store them),
// rather than one the user typed.
bool is_default_block_label(BlockKind kind, std::string_view key, std::string_view text);

// The default label of a line-table column whose figures include tax, in
// `lang`: "Unit price incl. tax" for "unit_price", "Amount incl. tax" for
// "amount"; nothing for any other column, whose figures carry no tax.
std::optional<std::string> tax_inclusive_column_label(std::string_view column, std::string_view lang);

// A party heading written in `first_lang`, carried over into `second_lang`.
// The heading is recognised as one of the three headings the built-in
// layouts set, in English or in its `first_lang` translation (exact
// comparison); its text in `second_lang` is answered, the English heading
// when that language has none. Nothing for a heading the user wrote freely.
std::optional<std::string> party_heading_override_label(std::string_view heading,
                                                        std::string_view first_lang,
                                                        std::string_view second_lang);

// Every label the page needs to show a document in `lang`: the nine kind
// names, the default labels of each block kind with label keys in
// BLOCK_LABELS (tokens/block_fields.h), the party headings and the footer
// line. `lang` is kept as given; a language without a table gives English
// texts throughout.
LabelSet build_label_set(std::string_view lang);

}  // namespace quorvane
