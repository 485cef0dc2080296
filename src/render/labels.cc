#include "render/labels.h"

#include <array>
#include <utility>

#include "model/layout_labels.h"

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 9> kEnglishKindLabels{
    "Invoice",         "Estimate",       "Credit Note", "Delivery Note", "Payment Receipt",
    "Purchase Order", "Blank",          "Letter",      "Certificate"};

bool has_translated_labels(BlockKind kind) {
  switch (kind) {
    case BlockKind::issuer:
    case BlockKind::party:
    case BlockKind::meta:
    case BlockKind::line_table:
    case BlockKind::totals:
    case BlockKind::tax_breakdown:
    case BlockKind::payment_note:
    case BlockKind::notes:
      return true;
    default:
      return false;
  }
}

// The table key of one label of a block kind. The phone and tax-id lines of
// issuer and party blocks share one pair of keys.
std::string label_key(BlockKind kind, std::string_view key) {
  const bool shared_field = (kind == BlockKind::issuer || kind == BlockKind::party) &&
                            (key == "phone" || key == "tax_id");
  std::string out = "label.";
  out += shared_field ? std::string_view("party_fields") : enum_name(kind);
  out += '.';
  out += key;
  return out;
}

}  // namespace

std::string builtin_kind_label(BuiltinType kind, std::string_view lang) {
  std::string key = "type.";
  key += enum_name(kind);
  if (auto translated = label_table_lookup(lang, key)) return std::move(*translated);
  return std::string(kEnglishKindLabels[static_cast<std::size_t>(kind)]);
}

TextMap lookup_document_label(BlockKind kind, std::string_view lang) {
  TextMap labels = build_kind_label_overrides(kind);
  if (!has_translated_labels(kind)) return labels;
  for (auto& [key, text] : labels) {
    if (text.empty()) continue;
    if (auto translated = label_table_lookup(lang, label_key(kind, key))) {
      text = std::move(*translated);
    }
  }
  return labels;
}

std::optional<std::string> party_heading_label(std::string_view heading, std::string_view lang) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kHeadings{{
      {"Supplier", "label.party.heading_purchase_order"},
      {"To", "label.party.heading_letter"},
      {"Awarded to", "label.party.heading_certificate"},
  }};
  for (const auto& [english, key] : kHeadings) {
    if (heading != english) continue;
    if (auto translated = label_table_lookup(lang, key)) return translated;
    return std::string(english);
  }
  return std::nullopt;
}

}  // namespace quorvane
