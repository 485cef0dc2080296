// The records the setup screens build from their boxes: a profile, a party
// and a catalogue line, as the back end receives them.

import assert from "node:assert/strict";
import { register } from "node:module";
import test from "node:test";

import { installTables, setCurrentLanguage } from "../../../src/core/text.js";
import { interfaceTables } from "../../tables.js";

register("../../bridge-hook.js", import.meta.url);
globalThis.crypto ??= (await import("node:crypto")).webcrypto;
installTables(interfaceTables);
setCurrentLanguage("en");

const { buildProfile, newProfileTemplate, profileCurrency } = await import("../../../src/screens/profile/profilerules.js");
const { wholeDays } = await import("../../../src/shared/dayrules.js");
const { imageSizeText } = await import("../../../src/widgets/images.js");
const { signerEdit } = await import("../../../src/screens/profile/signerspanel.js");
const { newParty } = await import("../../../src/screens/parties/parties.js");
const { buildParty } = await import("../../../src/screens/parties/partyrules.js");
const { amountErrorText, buildCatalogLine, filterCatalog } = await import("../../../src/screens/catalog/catalogrules.js");

const profileBoxes = {
  display_name: " Acme ", legal_name: "Acme Ltd", trading_name: "  ", is_company: "false",
  line1: " 1 Main St ", line2: "", city: "Lyon", region: " ", postcode: "69001", country: "France",
  phone: "", email: " a@b.c ", website: "", tax_id: "FR1", tax_id_label: "VAT", second_id: "", second_id_label: "",
  prices_include_tax: "true", payment_note: " IBAN 1 ", currency: " eur ", due_in_days: "14",
  paper_size: "Letter", number_style: "space_thousands_comma_decimal", date_style: "d_month_yyyy",
};

test("the profile record is built from the boxes, trimmed, with blanks left out", () => {
  assert.deepEqual(buildProfile({ id: "P1", logo_asset_id: "old" }, profileBoxes, 5000), {
    id: "P1", display_name: "Acme", legal_name: "Acme Ltd", is_company: false,
    address: { line1: "1 Main St", city: "Lyon", postcode: "69001", country: "France" },
    prices_include_tax: true, currency: "EUR", due_in_days: 14, paper_size: "Letter",
    number_style: "space_thousands_comma_decimal", date_style: "d_month_yyyy",
    email: "a@b.c", tax_id: "FR1", tax_id_label: "VAT", payment_note: "IBAN 1", default_tax_rate: 5000,
  });
  const blank = buildProfile({ id: "P1" }, { ...profileBoxes, currency: "  " }, undefined);
  assert.equal(blank.currency, "USD");
  assert.equal("default_tax_rate" in blank, false);
  assert.equal(buildProfile({ id: "P1" }, profileBoxes, 0).default_tax_rate, 0);
});

test("day counts keep their whole part; blank or not a number is none", () => {
  const cases = [["30", 30], ["30.5", 30], [" 7 ", 7], ["0", 0], ["", undefined], ["abc", undefined], [undefined, undefined]];
  for (const [text, days] of cases) assert.equal(wholeDays(text), days, String(text));
  for (const [text, days] of [["", 0], ["abc", 0], ["30.5", 30]]) {
    assert.equal(buildProfile({ id: "P" }, { ...profileBoxes, due_in_days: text }).due_in_days, days);
  }
  assert.equal(profileCurrency(" usd "), "USD");
});

test("a new profile starts from the template with a fresh id", () => {
  const one = newProfileTemplate();
  const two = newProfileTemplate();
  assert.notEqual(one.id, two.id);
  assert.match(one.id, /^[0-9a-f-]{36}$/);
  assert.deepEqual({ ...one, id: "" }, {
    id: "", display_name: "", legal_name: "", is_company: true, address: {}, prices_include_tax: false,
    currency: "USD", due_in_days: 30, paper_size: "A4", number_style: "comma_thousands_period_decimal", date_style: "ymd",
  });
});

test("image sizes round the kilobytes half up, and a small image is never 0 KB", () => {
  const cases = [[1535, "300x120, 1 KB"], [1536, "300x120, 2 KB"], [3100, "300x120, 3 KB"], [412, "300x120, 1 KB"], [1, "300x120, 1 KB"]];
  for (const [bytes, text] of cases) assert.equal(imageSizeText({ w: 300, h: 120, bytes }), text, String(bytes));
  assert.equal(imageSizeText({ w: 1, h: 1, bytes: 0 }), "1x1, 0 KB");
});

test("a signer edit is saved only when its name or title differs", () => {
  const stored = { id: "S", profile_id: "P", name: "Ana", sort_order: 0 };
  assert.equal(signerEdit(stored, " Ana ", "  "), null);
  assert.deepEqual(signerEdit(stored, "Ana", " CEO "), { ...stored, title: "CEO" });
  assert.deepEqual(signerEdit({ ...stored, title: "CEO" }, "Ana", ""), stored);
  assert.equal(signerEdit({ id: "S", name: "", sort_order: 0 }, "", ""), null, "a new signer left blank saves nothing");
});

test("the party record: currency upper-cased, terms whole, blanks left out, archived kept", () => {
  const base = { ...newParty("P"), id: "Q", archived: true };
  const boxes = {
    name: " Bolt & Co ", line1: "", line2: "", city: " Oslo ", region: "", postcode: "", country: "",
    email: "", phone: " 123 ", tax_id: "", default_currency: " usd ", default_due_terms: "30.5", notes: "  ",
  };
  assert.deepEqual(buildParty(base, boxes), {
    id: "Q", profile_id: "P", name: "Bolt & Co", address: { city: "Oslo" }, archived: true,
    phone: "123", default_currency: "USD", default_due_terms: 30,
  });
  const plain = buildParty(base, { ...boxes, default_currency: " ", default_due_terms: "" });
  assert.equal("default_currency" in plain, false);
  assert.equal("default_due_terms" in plain, false);
  assert.equal(buildParty(base, { ...boxes, default_due_terms: "0" }).default_due_terms, 0);
  assert.equal(newParty("P").archived, false);
});

test("catalogue lines: the filter, the record and the parse error's field name", () => {
  const lines = [{ id: "1", description: "Hourly rate" }, { id: "2", description: "Travel" }, { id: "3" }];
  assert.deepEqual(filterCatalog(lines, " OUR ").map((l) => l.id), ["1"]);
  assert.deepEqual(filterCatalog(lines, "  ").map((l) => l.id), ["1", "2", "3"]);
  const base = { id: "L", profile_id: "P", description: "", unit_price: 0 };
  const parsed = { lines: [{ unit_price: 125000, tax_rate: 0 }], errors: [] };
  assert.deepEqual(buildCatalogLine(base, { description: " Hourly rate ", unit: " hour ", unit_price: "12.5", tax_rate: "0" }, parsed),
    { id: "L", profile_id: "P", description: "Hourly rate", unit: "hour", unit_price: 125000, default_tax_rate: 0 });
  assert.deepEqual(buildCatalogLine(base, { description: "X", unit: "", unit_price: "", tax_rate: " " }, parsed),
    { id: "L", profile_id: "P", description: "X", unit_price: 125000 });
  assert.equal(amountErrorText({ field: "unit_price", message: "has too many decimal places" }), "Unit price has too many decimal places");
  assert.equal(amountErrorText({ field: "tax_rate", message: "is not a number" }), "Default tax rate is not a number");
});
