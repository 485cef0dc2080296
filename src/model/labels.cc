#include "model/labels.h"

#include <array>
#include <utility>

#include "i18n/labels.h"
#include "locale/language_registry.h"
#include "model/layout_labels.h"
#include "money/decimal.h"
#include "tokens/block_fields.h"
#include "util/utf8.h"

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 9> kEnglishKindLabels{
    "Invoice",         "Estimate",       "Credit Note", "Delivery Note", "Payment Receipt",
    "Purchase Order", "Blank",          "Letter",      "Certificate"};

bool has_translated_labels(BlockKind kind) {
  for (const BlockLabelDef& label : BLOCK_LABELS) {
    if (label.kind == enum_name(kind)) return true;
  }
  return false;
}

struct PartyHeading {
  std::string_view english;
  std::string_view key;
};

// The party headings the built-in layouts of purchase orders, letters,
// certificates, delivery notes and payment receipts set, in that order: a
// delivery note goes to whom it is delivered and a receipt names who paid,
// neither is billed.
constexpr PartyHeading kPurchaseOrderHeading{"Supplier", "label.party.heading_purchase_order"};
constexpr PartyHeading kLetterHeading{"To", "label.party.heading_letter"};
constexpr PartyHeading kCertificateHeading{"Awarded to", "label.party.heading_certificate"};
constexpr PartyHeading kDeliveryHeading{"Deliver to", "label.party.heading_delivery_note"};
constexpr PartyHeading kReceiptHeading{"Received from", "label.party.heading_payment_receipt"};
// A credit note is not a bill: its customer is the one credited.
constexpr PartyHeading kCreditHeading{"Credited to", "label.party.heading_credit_note"};
// Nor is an estimate: it is an offer made to its customer.
constexpr PartyHeading kEstimateHeading{"Prepared for", "label.party.heading_estimate"};
constexpr std::array<PartyHeading, 7> kPartyHeadings{kPurchaseOrderHeading, kLetterHeading,
                                                     kCertificateHeading, kDeliveryHeading,
                                                     kReceiptHeading, kCreditHeading,
                                                     kEstimateHeading};

// A labelled kind names a block kind; any other name would be a set of labels
// no block ever prints.
constexpr bool every_labelled_kind_is_a_block_kind() {
  for (const BlockLabelDef& label : BLOCK_LABELS) {
    if (!enum_from_name<BlockKind>(label.kind)) return false;
  }
  return true;
}
static_assert(every_labelled_kind_is_a_block_kind(),
              "every kind of BLOCK_LABELS is the name of a block kind");

// The translation of `key` in `lang`, else `english`.
std::string translated_or(std::string_view lang, std::string_view key, std::string_view english) {
  return std::string(lookup_label_translation(lang, key).value_or(english));
}

// `text` with its first `placeholder` replaced by `value`; unchanged when it
// has none.
std::string fill_first(std::string text, std::string_view placeholder, std::string_view value) {
  const std::size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

// A default label in `lang`; an empty English text (a line printed without a
// label) stays empty in every language.
std::string label_text(const BlockLabelDef& label, std::string_view lang) {
  if (label.english.empty()) return {};
  return translated_or(lang, label.table_key, label.english);
}

bool matches_translation(std::string_view heading, std::string_view lang, std::string_view key) {
  const std::optional<std::string_view> translated = lookup_label_translation(lang, key);
  return translated && *translated == heading;
}

}  // namespace

std::string field_label_key(std::string_view section, std::string_view field) {
  if (const BlockLabelDef* label = find_block_label(section, field)) {
    return std::string(label->table_key);
  }
  std::string out = "label.";
  out += section;
  out += '.';
  out += field;
  return out;
}

std::string builtin_kind_label(BuiltinType kind, std::string_view lang) {
  std::string key = "type.";
  key += enum_name(kind);
  if (auto translated = lookup_label_translation(lang, key)) return std::string(*translated);
  return std::string(kEnglishKindLabels[static_cast<std::size_t>(kind)]);
}

std::vector<std::string> builtin_kind_labels(BuiltinType kind) {
  std::vector<std::string> labels;
  for (const auto& language : interface_languages()) labels.push_back(builtin_kind_label(kind, language.code));
  return labels;
}

TextMap lookup_document_label(BlockKind kind, std::string_view lang) {
  TextMap labels;
  for (const BlockLabelDef& label : BLOCK_LABELS) {
    if (label.kind == enum_name(kind)) labels.emplace(label.key, label_text(label, lang));
  }
  return labels;
}

std::optional<std::string> document_label(BlockKind kind, std::string_view key,
                                          std::string_view lang) {
  const BlockLabelDef* label = find_block_label(enum_name(kind), key);
  if (label == nullptr) return std::nullopt;
  return label_text(*label, lang);
}

std::optional<std::string> party_heading_label(std::string_view heading, std::string_view lang) {
  for (const PartyHeading& entry : kPartyHeadings) {
    if (heading == entry.english) return translated_or(lang, entry.key, entry.english);
  }
  return std::nullopt;
}

namespace {

// What a receipt's reference and total are (the payment it confirms), and
// a credit note's total (the amount credited, not a sum to pay).
struct KeyedLabel {
  BlockKind kind;
  std::string_view key, english, table_key;
};
constexpr std::array<KeyedLabel, 3> kReceiptLabels{{
    {BlockKind::meta, "reference", "Payment for", "label.meta.reference_payment_receipt"},
    {BlockKind::totals, "gross", "Amount received", "label.totals.gross_payment_receipt"},
    {BlockKind::totals, "gross", "Amount credited", "label.totals.gross_credit_note"},
}};

// The receipt label under `key` of a `kind` block whose text is `text` in
// English or in `lang`.
const KeyedLabel* find_receipt_label(BlockKind kind, std::string_view key, std::string_view text,
                                     std::string_view lang) {
  for (const KeyedLabel& entry : kReceiptLabels) {
    if (entry.kind == kind && entry.key == key &&
        (entry.english == text || matches_translation(text, lang, entry.table_key))) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> builtin_block_label(BlockKind kind, std::string_view key,
                                               std::string_view text, std::string_view lang) {
  if (kind == BlockKind::party && key == "heading") return party_heading_label(text, lang);
  const KeyedLabel* entry = find_receipt_label(kind, key, text, "en");
  if (entry == nullptr) return std::nullopt;
  return translated_or(lang, entry->table_key, entry->english);
}

std::optional<std::string> builtin_block_override_label(BlockKind kind, std::string_view key,
                                                        std::string_view text,
                                                        std::string_view first_lang,
                                                        std::string_view second_lang) {
  if (kind == BlockKind::party && key == "heading") {
    return party_heading_override_label(text, first_lang, second_lang);
  }
  const KeyedLabel* entry = find_receipt_label(kind, key, text, first_lang);
  if (entry == nullptr) return std::nullopt;
  return translated_or(second_lang, entry->table_key, entry->english);
}

namespace {

// Whether a name begins with a vowel letter, accented or not (the French
// "de" elides before one: "Logo d'Atelier Lumière"). An "h" is left out:
// whether it elides depends on the word.
bool begins_with_vowel(std::string_view name) {
  if (name.empty()) return false;
  const char32_t c = decode_utf8_char(name, 0).code_point;
  constexpr std::u32string_view kVowels =
      U"aeiouyAEIOUYàáâãäåæèéêëìí"
      U"îïòóôõöøùúûüýÿ"
      U"ÀÁÂÃÄÅÆÈÉÊËÌÍÎ"
      U"ÏÒÓÔÕÖØÙÚÛÜÝŒœ";
  return kVowels.find(c) != std::u32string_view::npos;
}

}  // namespace

std::string image_alt_text(std::string_view lang, std::string_view image_kind,
                           std::optional<std::string_view> issuer) {
  struct AltText {
    std::string_view kind, key, before_vowel_key, english_template, english_word;
  };
  static constexpr std::array<AltText, 3> kAltTexts{{
      {"logo", "label.alt_logo", "label.alt_logo_before_vowel", "Logo of {issuer}", "Logo"},
      {"stamp", "label.alt_stamp", "label.alt_stamp_before_vowel", "Stamp of {issuer}", "Stamp"},
      {"signature", "label.alt_signature", "label.alt_signature_before_vowel",
       "Signature of {issuer}", "Signature"},
  }};
  for (const AltText& alt : kAltTexts) {
    if (image_kind != alt.kind) continue;
    const std::string_view name = issuer ? trim_unicode_space(*issuer) : std::string_view();
    if (name.empty()) return std::string(alt.english_word);
    // A language whose words change before a vowel has a second form of the
    // text for such names.
    std::optional<std::string_view> text;
    if (begins_with_vowel(name)) text = lookup_label_translation(lang, alt.before_vowel_key);
    if (!text) text = lookup_label_translation(lang, alt.key);
    return fill_first(std::string(text.value_or(alt.english_template)), "{issuer}", name);
  }
  return "Image";
}

std::string check_confirm_text(std::string_view lang, std::optional<std::string_view> contact) {
  const std::string_view trimmed = contact ? trim_unicode_space(*contact) : std::string_view();
  if (trimmed.empty()) {
    return translated_or(lang, "label.check_confirm_issuer",
                         "To confirm this document, contact the issuer and quote this code.");
  }
  return fill_first(
      translated_or(lang, "label.check_confirm",
                    "To confirm this document, contact {contact} and quote this code."),
      "{contact}", trimmed);
}

std::string credit_note_for_text(std::string_view lang, std::string_view number,
                                 std::string_view date) {
  std::string text =
      translated_or(lang, "label.credit_note_for", "Credit note for {number} of {date}");
  // Both places are found in the template before either is filled, so that
  // a number or date holding a placeholder's text is printed as it is.
  constexpr std::string_view kNumber = "{number}";
  constexpr std::string_view kDate = "{date}";
  const std::size_t at_number = text.find(kNumber);
  const std::size_t at_date = text.find(kDate);
  const auto fill = [&](std::size_t at, std::string_view placeholder, std::string_view value) {
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  };
  if (at_date != std::string::npos && (at_number == std::string::npos || at_date > at_number)) {
    fill(at_date, kDate, date);
    fill(at_number, kNumber, number);
  } else {
    fill(at_number, kNumber, number);
    fill(at_date, kDate, date);
  }
  return text;
}

std::string receipt_payment_line_text(std::string_view lang, std::optional<std::string_view> number) {
  if (!number || trim_unicode_space(*number).empty()) return translated_or(lang, "label.receipt_line", "Payment");
  return fill_first(translated_or(lang, "label.receipt_line_for", "Payment for {number}"), "{number}", *number);
}

bool is_default_block_label(BlockKind kind, std::string_view key, std::string_view text) {
  for (const auto& language : interface_languages()) {
    if (document_label(kind, key, language.code) == text) return true;
  }
  return false;
}

std::optional<std::string> tax_inclusive_column_label(std::string_view column, std::string_view lang) {
  if (column == "unit_price") {
    return translated_or(lang, "label.line_table.unit_price_incl_tax", "Unit price incl. tax");
  }
  if (column == "amount") return translated_or(lang, "label.line_table.amount_incl_tax", "Amount incl. tax");
  return std::nullopt;
}

std::optional<std::string> party_heading_override_label(std::string_view heading,
                                                        std::string_view first_lang,
                                                        std::string_view second_lang) {
  const PartyHeading* entry = nullptr;
  for (const PartyHeading& candidate : kPartyHeadings) {
    if (heading == candidate.english || matches_translation(heading, first_lang, candidate.key)) {
      entry = &candidate;
      break;
    }
  }
  if (entry == nullptr) return std::nullopt;
  return translated_or(second_lang, entry->key, entry->english);
}

LabelSet build_label_set(std::string_view lang) {
  LabelSet set;
  set.lang = std::string(lang);
  for (BuiltinType kind : enum_values<BuiltinType>()) {
    set.types.emplace(enum_name(kind), builtin_kind_label(kind, lang));
  }
  for (BlockKind kind : enum_values<BlockKind>()) {
    if (!has_translated_labels(kind)) continue;
    set.labels.emplace(enum_name(kind), lookup_document_label(kind, lang));
  }
  set.party_heading_purchase_order =
      translated_or(lang, kPurchaseOrderHeading.key, kPurchaseOrderHeading.english);
  set.party_heading_overrides.emplace(enum_name(BuiltinType::purchase_order),
                                      *party_heading_label(kPurchaseOrderHeading.english, lang));
  set.party_heading_overrides.emplace(enum_name(BuiltinType::letter),
                                      *party_heading_label(kLetterHeading.english, lang));
  set.party_heading_overrides.emplace(enum_name(BuiltinType::certificate),
                                      *party_heading_label(kCertificateHeading.english, lang));
  set.footer = translated_or(lang, "band.footer", "Page {{page}} of {{page_count}}");
  return set;
}

}  // namespace quorvane
