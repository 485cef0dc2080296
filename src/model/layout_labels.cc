#include "model/layout_labels.h"

namespace quorvane {

void add_party_field_labels(TextMap& labels) {
  labels["tax_id"] = "Tax ID";
  labels["phone"] = "Phone";
  for (const char* key : {"name", "legal_name", "trading_name", "address", "email", "website"}) {
    labels[key] = "";
  }
}

TextMap build_kind_label_overrides(BlockKind kind) {
  TextMap labels;
  switch (kind) {
    case BlockKind::issuer:
      labels["heading"] = "From";
      add_party_field_labels(labels);
      break;
    case BlockKind::party:
      labels["heading"] = "Bill to";
      add_party_field_labels(labels);
      break;
    case BlockKind::meta:
      labels = {{"number", "No."},           {"issue_date", "Date"},
                {"supply_date", "Supply date"}, {"due_date", "Due date"},
                {"valid_until", "Valid until"}, {"reference", "Reference"}};
      break;
    case BlockKind::line_table:
      labels = {{"description", "Description"}, {"qty", "Qty"},
                {"unit", "Unit"},               {"unit_price", "Unit price"},
                {"discount", "Discount"},       {"tax_rate", "Tax"},
                {"amount", "Amount"}};
      break;
    case BlockKind::totals:
      labels = {{"subtotal", "Subtotal"}, {"net", "Net"},  {"discount", "Discount"},
                {"tax", "Tax"},           {"gross", "Total"}};
      break;
    case BlockKind::tax_breakdown:
      labels = {{"heading", "Tax summary"}, {"rate", "Rate"}, {"net", "Net"}, {"tax", "Tax"}};
      break;
    case BlockKind::payment_note:
      labels = {{"heading", "Payment"}};
      break;
    case BlockKind::notes:
      labels = {{"heading", "Notes"}};
      break;
    case BlockKind::logo:
    case BlockKind::title:
    case BlockKind::custom:
    case BlockKind::page_number:
    case BlockKind::rule:
    case BlockKind::spacer:
    case BlockKind::stamp:
    case BlockKind::signature:
      break;
  }
  return labels;
}

}  // namespace quorvane
