// The nine built-in document kinds, and how a document type is recognised
// as one of them by its name in any interface language. No state beyond the
// translated names, which come from the document label tables.

import { labelTableLanguages } from "./languages.js";
import { translate } from "./text.js";

export const builtinKinds = Object.freeze([
  { value: "letter", name: "Letter", purpose: "other" },
  { value: "certificate", name: "Certificate", purpose: "other" },
  { value: "invoice", name: "Invoice", purpose: "sales" },
  { value: "estimate", name: "Estimate", purpose: "estimate" },
  { value: "credit_note", name: "Credit Note", purpose: "credit" },
  { value: "delivery_note", name: "Delivery Note", purpose: "other" },
  { value: "payment_receipt", name: "Payment Receipt", purpose: "other" },
  { value: "purchase_order", name: "Purchase Order", purpose: "purchase" },
  { value: "blank", name: "Blank", purpose: "other" },
]);

const translated = new Map();

// Reads the `type.<kind>` entries of the label tables, so the page names the
// kinds exactly as the printed documents do.
export function installKindNames(labelTables) {
  translated.clear();
  for (const lang of labelTableLanguages) {
    const names = {};
    const table = labelTables[lang] ?? {};
    for (const { value } of builtinKinds) {
      const name = table[`type.${value}`];
      if (typeof name === "string") names[value] = name;
    }
    translated.set(lang, names);
  }
}

function kindOf(value) {
  return builtinKinds.find((kind) => kind.value === value);
}

export function normaliseKindName(text) {
  return String(text ?? "").toLowerCase().replace(/\s+/gu, "");
}

export function builtinKindEnglishName(value) {
  return (kindOf(value) ?? kindOf("blank")).name;
}

export function translatedKindName(value, lang) {
  return translated.get(lang)?.[value];
}

export function builtinKindNames(value) {
  const names = [builtinKindEnglishName(value)];
  for (const lang of labelTableLanguages) {
    const name = translatedKindName(value, lang);
    if (name !== undefined) names.push(name);
  }
  return names;
}

export function builtinKindOfName(name) {
  const wanted = normaliseKindName(name);
  const kind = builtinKinds.find(({ value }) =>
    builtinKindNames(value).some((candidate) => normaliseKindName(candidate) === wanted),
  );
  return kind?.value;
}

// Only a purpose that belongs to one kind can stand for it; the five kinds
// of purpose "other" are found by name alone.
function soleKindOfPurpose(purpose) {
  const kinds = builtinKinds.filter((kind) => kind.purpose === purpose);
  return kinds.length === 1 ? kinds[0].value : undefined;
}

export function typeOfBuiltinKind(types, value) {
  const byName = types.find((type) => builtinKindOfName(type.name) === value);
  if (byName) return byName;
  const kind = kindOf(value);
  if (!kind || soleKindOfPurpose(kind.purpose) !== value) return undefined;
  return types.find((type) => type.purpose === kind.purpose);
}

export function defaultInvoiceType(types) {
  return typeOfBuiltinKind(types, "invoice") ?? types[0];
}

export function builtinKindForType(name, purpose) {
  const named = builtinKindOfName(name);
  if (named) return named;
  const byPurpose = builtinKinds.find(
    (kind) => kind.purpose === purpose && kind.value !== "letter" && kind.value !== "certificate",
  );
  return byPurpose?.value ?? "blank";
}

// The confirmation names the kind in English in every language, as the
// built-in layouts it replaces are known by.
export function builtinLayoutConfirmText(value) {
  return translate("builtin.confirm", { name: builtinKindEnglishName(value) });
}

export function builtinLayoutAppliedText() {
  return translate("builtin.applied");
}
