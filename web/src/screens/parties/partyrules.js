// What the parties screen decides: how the editor's boxes become a party
// and what each box starts with.

import { wholeDays } from "../../shared/dayrules.js";

const addressKeys = ["line1", "line2", "city", "region", "postcode", "country"];

// `values` holds the boxes' texts by field name (address lines by their own
// names). Due terms are whole days: the back end refuses a fraction.
export function buildParty(base, values) {
  const party = {
    id: base.id,
    profile_id: base.profile_id,
    name: String(values.name ?? "").trim(),
    address: {},
    archived: base.archived === true,
  };
  for (const key of addressKeys) {
    const text = String(values[key] ?? "").trim();
    if (text) party.address[key] = text;
  }
  for (const key of ["email", "phone", "tax_id", "notes"]) {
    const text = String(values[key] ?? "").trim();
    if (text) party[key] = text;
  }
  const currency = String(values.default_currency ?? "").trim().toUpperCase();
  if (currency) party.default_currency = currency;
  const terms = wholeDays(values.default_due_terms);
  if (terms !== undefined) party.default_due_terms = terms;
  return party;
}

// The editor's boxes in order, each as [field name, label key, hint key].
export const editorFields = [
  ["name", "party.fieldName", "party.hintName"],
  ["line1", "party.fieldLine1", "party.hintLine1"],
  ["line2", "party.fieldLine2", "party.hintLine2"],
  ["city", "party.fieldCity", "party.hintCity"],
  ["region", "party.fieldRegion", "party.hintRegion"],
  ["postcode", "party.fieldPostcode", "party.hintPostcode"],
  ["country", "party.fieldCountry", "party.hintCountry"],
  ["email", "party.fieldEmail", "party.hintEmail"],
  ["phone", "party.fieldPhone", "party.hintPhone"],
  ["tax_id", "party.fieldTaxId", "party.hintTaxId"],
  ["default_currency", "party.fieldCurrency", "party.hintCurrency"],
  ["default_due_terms", "party.fieldDueTerms", "party.hintDueTerms"],
  ["notes", "party.fieldNotes", "party.hintNotes"],
];

export function startValue(party, name) {
  if (addressKeys.includes(name)) return party.address?.[name] ?? "";
  if (name === "default_due_terms") return typeof party.default_due_terms === "number" ? String(party.default_due_terms) : "";
  return party[name] ?? "";
}
