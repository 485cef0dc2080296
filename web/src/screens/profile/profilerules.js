// The profile editor's rules that need no page: a new profile's starting
// values and the profile "Save" sends from the form's texts.

import { newId } from "../../core/ids.js";
import { wholeDays } from "../../shared/dayrules.js";

export function newProfileTemplate() {
  return {
    id: newId(),
    display_name: "",
    legal_name: "",
    is_company: true,
    address: {},
    prices_include_tax: false,
    currency: "USD",
    due_in_days: 30,
    paper_size: "A4",
    number_style: "comma_thousands_period_decimal",
    date_style: "ymd",
  };
}

export function profileCurrency(text) {
  const code = String(text ?? "").trim().toUpperCase();
  return code === "" ? "USD" : code;
}

const addressKeys = ["line1", "line2", "city", "region", "postcode", "country"];
const optionalKeys = [
  "trading_name", "phone", "email", "website", "tax_id", "tax_id_label", "second_id", "second_id_label", "payment_note",
];

// `values` holds the controls' texts by field name (address lines by their
// own names); `rate` is the parsed rate, undefined for a blank box.
export function buildProfile(base, values, rate) {
  const profile = {
    id: base.id,
    display_name: String(values.display_name ?? "").trim(),
    legal_name: String(values.legal_name ?? "").trim(),
    is_company: values.is_company === "true",
    address: {},
    prices_include_tax: values.prices_include_tax === "true",
    currency: profileCurrency(values.currency),
    due_in_days: wholeDays(values.due_in_days) ?? 0,
    paper_size: values.paper_size,
    number_style: values.number_style,
    date_style: values.date_style,
  };
  for (const key of addressKeys) {
    const text = String(values[key] ?? "").trim();
    if (text) profile.address[key] = text;
  }
  for (const key of optionalKeys) {
    const text = String(values[key] ?? "").trim();
    if (text) profile[key] = text;
  }
  if (rate !== undefined) profile.default_tax_rate = rate;
  return profile;
}
