// What the catalogue screen decides: which lines a search shows, how a
// parse error is told, and how the editor's boxes become a line.

import { translate } from "../../core/text.js";

export function filterCatalog(lines, searchText) {
  const wanted = String(searchText ?? "").trim().toLowerCase();
  if (wanted === "") return lines;
  return lines.filter((line) => String(line.description ?? "").toLowerCase().includes(wanted));
}

// The first parse error as the reason shown to the user.
export function amountErrorText(error) {
  const field = translate(error.field === "unit_price" ? "catalog.unitPrice" : "catalog.defaultTaxRate");
  return translate("catalog.amountError", { field, message: error.message });
}

// `parsed` is the parse answer for the price and rate boxes as typed.
export function buildCatalogLine(base, values, parsed) {
  const line = {
    id: base.id,
    profile_id: base.profile_id,
    description: String(values.description ?? "").trim(),
    unit_price: parsed.lines[0].unit_price,
  };
  const unit = String(values.unit ?? "").trim();
  if (unit) line.unit = unit;
  if (String(values.tax_rate ?? "").trim() !== "") line.default_tax_rate = parsed.lines[0].tax_rate;
  return line;
}
