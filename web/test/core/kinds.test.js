import assert from "node:assert/strict";
import test from "node:test";

import {
  builtinKindEnglishName,
  builtinKindForType,
  builtinKindNames,
  builtinKindOfName,
  builtinLayoutConfirmText,
  defaultInvoiceType,
  installKindNames,
  translatedKindName,
  typeOfBuiltinKind,
} from "../../src/core/kinds.js";
import { installTables, setCurrentLanguage } from "../../src/core/text.js";
import { interfaceTables, labelTables } from "../tables.js";

installKindNames(labelTables);

const type = (name, purpose, id = name) => ({ id, name, purpose });

test("kind names come from the label tables", () => {
  assert.deepEqual(builtinKindNames("credit_note"), ["Credit Note", "إشعار دائن", "Nota de crédito", "Avoir"]);
  assert.deepEqual(builtinKindNames("nothing"), ["Blank"]);
  assert.equal(translatedKindName("invoice", "en"), undefined);
  assert.equal(translatedKindName("invoice", "de"), undefined);
  assert.equal(translatedKindName("estimate", "es"), "Cotización");
  assert.equal(builtinKindEnglishName("nothing"), "Blank");
});

test("builtinKindOfName matches whole names, ignoring case and white space", () => {
  const cases = [
    ["credit note", "credit_note"], ["CreditNote", "credit_note"], ["Credit  Note", "credit_note"],
    ["Nota de crédito", "credit_note"], ["  invoice ", "invoice"], ["Invoice 2", undefined],
    ["FACTURE", "invoice"], ["فاتورة", "invoice"], ["Bon\tde commande", "purchase_order"], ["", undefined],
  ];
  for (const [name, kind] of cases) assert.equal(builtinKindOfName(name), kind, name);
});

test("typeOfBuiltinKind uses the purpose only where one kind owns it", () => {
  const letters = [type("Letter of offer", "other"), type("Cover letter", "other")];
  assert.equal(typeOfBuiltinKind(letters, "letter"), undefined);
  const bills = [type("Bills", "sales")];
  assert.equal(typeOfBuiltinKind(bills, "invoice"), bills[0]);
  const mixed = [type("Bills", "sales", "a"), type("Factura", "sales", "b")];
  assert.equal(typeOfBuiltinKind(mixed, "invoice").id, "b", "a name wins over the purpose");
  assert.equal(typeOfBuiltinKind([type("Notes", "other")], "delivery_note"), undefined);
  assert.equal(typeOfBuiltinKind([], "invoice"), undefined);
});

test("defaultInvoiceType falls back to the first type, then to none", () => {
  assert.equal(defaultInvoiceType([]), undefined);
  const types = [type("Letters", "other", "1"), type("Quote", "estimate", "2")];
  assert.equal(defaultInvoiceType(types).id, "1");
  assert.equal(defaultInvoiceType([...types, type("Invoice", "other", "3")]).id, "3");
});

test("builtinKindForType: a name of a kind wins, then the purpose, then blank", () => {
  const cases = [
    ["Facture", "other", "invoice"], ["Letters", "other", "delivery_note"], ["Letter", "sales", "letter"],
    ["Anything", "sales", "invoice"], ["Anything", "estimate", "estimate"], ["Anything", "credit", "credit_note"],
    ["Anything", "purchase", "purchase_order"], ["Anything", "unknown", "blank"],
  ];
  for (const [name, purpose, kind] of cases) assert.equal(builtinKindForType(name, purpose), kind, `${name}/${purpose}`);
});

test("the layout confirmation names the kind in English in every language", () => {
  installTables(interfaceTables);
  setCurrentLanguage("fr");
  assert.match(builtinLayoutConfirmText("credit_note"), /intégrée Credit Note\u202f\?/);
  setCurrentLanguage("en");
  assert.match(builtinLayoutConfirmText("nothing"), /built-in Blank layout\?/);
});
