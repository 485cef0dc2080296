import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import test from "node:test";

import { applyLabelLanguageChange, planLabelLanguageChange } from "../../../src/screens/types/labellang.js";
import { checkNewTypeName, newTypeRecord, numberPrefixFromName } from "../../../src/screens/types/newtype.js";
import { installTables, setCurrentLanguage } from "../../../src/core/text.js";
import { createSaveQueue, loweredNote, numberingExample, recordFromForm } from "../../../src/screens/types/typerules.js";
import { missingBuiltinNames, typeRowCells } from "../../../src/screens/types/typeslist.js";
import { interfaceTables } from "../../tables.js";

installTables(interfaceTables);
setCurrentLanguage("en");

const fixture = JSON.parse(readFileSync(new URL("../../fixtures/types.json", import.meta.url), "utf8"));
const answer = (cmd, args) => fixture.answers.find((a) => a.cmd === cmd && JSON.stringify(a.args) === JSON.stringify(args)).result;
const sets = Object.fromEntries(["en", "es", "fr", "ar"].map((lang) => [lang, answer("label_set", { lang })]));
const invoice = answer("get_type", { id: "7a1e0c55-4b1d-4e2a-9c3b-2d5f6e7a8b90" });
const clone = (value) => JSON.parse(JSON.stringify(value));

// An English invoice whose labels were never typed.
function untouched() {
  const type = clone(invoice);
  type.name = "Invoice";
  for (const block of type.layout.blocks) {
    if (block.props) delete block.props.labels;
  }
  return type;
}

function switchTo(type, from, to, accept = "all") {
  const plan = planLabelLanguageChange(type, sets[from], sets[to]);
  const accepted = accept === "all" ? [...plan.safe, ...plan.conflicts] : plan.safe;
  const made = applyLabelLanguageChange(type, accepted, to, sets[to]);
  return { plan, type: { ...type, name: made.name, layout: made.layout } };
}

const block = (type, kind) => type.layout.blocks.find((b) => b.kind === kind);

test("English to Spanish fills every label, the footer and the name, all safe", () => {
  const { plan, type } = switchTo(untouched(), "en", "es");
  assert.deepEqual(plan.conflicts, []);
  assert.equal(type.name, "Factura");
  assert.equal(type.layout.label_lang, "es");
  assert.equal(type.layout.dir, "ltr");
  assert.equal(type.layout.footer.text, sets.es.footer);
  assert.equal(block(type, "line_table").props.labels.qty, "Cant.");
  assert.equal(block(type, "party").props.labels.heading, "Facturar a");
  assert.ok(!plan.safe.some((c) => c.target === "dir"));
});

test("back to English removes the Spanish defaults and asks about typed labels", () => {
  const spanish = switchTo(untouched(), "en", "es").type;
  block(spanish, "totals").props.labels.gross = "Total a pagar";
  const { plan, type } = switchTo(spanish, "es", "en", "safe");
  assert.deepEqual(plan.conflicts.map((c) => [c.target, c.key, c.from, c.to]), [["label", "gross", "Total a pagar", "Total"]]);
  assert.equal(block(type, "line_table").props.labels, undefined, "defaults removed, empty labels dropped");
  assert.equal(block(type, "totals").props.labels.gross, "Total a pagar", "kept");
  assert.equal(type.name, "Invoice");
  assert.equal(type.layout.label_lang, "en");
});

test("a special party heading follows its kind and stays explicit in English", () => {
  const order = untouched();
  order.name = "Purchase Order";
  block(order, "party").props.labels = { heading: "Supplier" };
  const french = switchTo(order, "en", "fr").type;
  assert.equal(block(french, "party").props.labels.heading, "Fournisseur");
  assert.equal(french.name, "Bon de commande");
  const english = switchTo(french, "fr", "en").type;
  assert.equal(block(english, "party").props.labels.heading, "Supplier");
});

test("Arabic turns the page right to left and grows a certificate heading by 20 pt", () => {
  const certificate = untouched();
  certificate.name = "My invoices";
  block(certificate, "party").props.labels = { heading: "Awarded to" };
  const before = block(certificate, "party").h;
  const { plan, type } = switchTo(certificate, "en", "ar");
  assert.equal(block(type, "party").h, before + 20);
  assert.equal(block(type, "party").props.labels.heading, sets.ar.party_heading_overrides.certificate);
  assert.equal(type.layout.dir, "rtl");
  assert.ok(plan.safe.some((c) => c.target === "dir"));
  assert.equal(type.name, "My invoices", "a name of its own is never changed");
  const again = planLabelLanguageChange(type, sets.ar, sets.ar);
  assert.deepEqual([again.safe, again.conflicts], [[], []]);
});

test("a direction chosen by hand is a conflict", () => {
  const type = untouched();
  type.layout.dir = "rtl";
  const plan = planLabelLanguageChange(type, sets.en, sets.fr);
  assert.deepEqual(plan.conflicts.filter((c) => c.target === "dir"), [{ target: "dir", from: "rtl", to: "ltr" }]);
});

test("prefixes are made from whole letters and digits of any script", () => {
  const cases = [
    ["Proforma invoice", "PI-"], ["Receipt", "REC-"], ["a b c d e", "ABCD-"], ["---", "DOC-"], ["2026 quote", "2Q-"],
    ["فاتورة", "فات-"], ["ßig", "SSIG-"], ["𝒜𝒷𝒸𝒹", "𝒜𝒷𝒸-"], ["", "DOC-"], ["élan vital", "ÉV-"],
  ];
  for (const [name, prefix] of cases) assert.equal(numberPrefixFromName(name), prefix, name);
});

test("a new type's name must be new in its profile, ignoring case and outer blanks", () => {
  const types = [{ name: "invoice" }, { name: " Old  one " }];
  assert.equal(checkNewTypeName("  Invoice ", types), 'This profile already has a type called "Invoice". Choose a different name.');
  assert.equal(checkNewTypeName("old one", types), undefined, "inner blanks count");
  assert.equal(checkNewTypeName("   ", types), "Type a name for the new document type, for example Proforma invoice.");
  assert.equal(checkNewTypeName("Quote", types), undefined);
});

test("a new type copies its source's style but starts numbering again", () => {
  const source = { ...clone(invoice), pad: 4, reset_yearly: true, purpose: "sales", default_notes: "Thanks", recurring: { interval: "month" }, last_alloc_year: 2025 };
  const copy = newTypeRecord({ id: "n1", profileId: "p", name: " Proforma invoice ", source });
  assert.deepEqual([copy.name, copy.number_prefix, copy.next_number, copy.pad, copy.reset_yearly, copy.purpose, copy.default_notes],
    ["Proforma invoice", "PI-", 1, 4, true, "sales", "Thanks"]);
  assert.ok(!("recurring" in copy) && !("last_alloc_year" in copy));
  assert.deepEqual(copy.layout, source.layout);
  assert.notEqual(copy.layout, source.layout, "a deep copy");
  const blank = newTypeRecord({ id: "n2", profileId: "p", name: "Note", blankLayout: { blocks: [] } });
  assert.deepEqual([blank.purpose, blank.reset_yearly, "pad" in blank], ["other", false, false]);
  assert.throws(() => newTypeRecord({ id: "n3", profileId: "p", name: "X" }), /needs a source type or a blank layout/);
});

test("the numbering example replaces every year token", () => {
  assert.equal(numberingExample({ prefix: "INV-{{yy}}-", pad: "4", next: "7", name: "Invoice", year: 2026 }), "Your next Invoice will be numbered INV-26-0007.");
  assert.equal(numberingExample({ prefix: "{{yyyy}}/{{yy}}/{{yyyy}}-", pad: "", next: "", name: " ", storedName: "Bill", year: 2026 }),
    "Your next Bill will be numbered 2026/26/2026-1.");
  assert.equal(numberingExample({ prefix: "Q", pad: "-3", next: "0", name: "Q", year: 2026 }), "Your next Q will be numbered Q1.");
  assert.equal(loweredNote(12, "5"), "Next number 5 is lower than the current 12; issuing will skip past any number already used.");
  assert.equal(loweredNote(12, ""), "");
  assert.equal(loweredNote(12, "12"), "");
});

const form = (changes) => ({
  name: "Invoice", prefix: " INV- ", purpose: "sales", notes: "  ", pad: "", resetYearly: false, next: "", interval: "week",
  nextRun: "", header: { text: "H", h: "", align: "left", size: "" }, footer: { text: "F", h: "30", align: "center", size: "0" },
  paper: "", hideTotals: true, hidePrices: false, checkCode: false, checkConfirm: true, ...changes,
});

test("Save type builds the record from the working one and the form", () => {
  const working = { ...clone(invoice), default_notes: "old", pad: 3, recurring: { interval: "month", next_run_date: "2026-01-01", create_as_issued: false } };
  working.layout.paper = "A4";
  working.layout.check_code = true;
  const sent = recordFromForm(working, form({}));
  assert.deepEqual([sent.number_prefix, "default_notes" in sent, "pad" in sent, sent.next_number, "recurring" in sent],
    ["INV-", false, false, working.next_number, false]);
  assert.deepEqual([sent.layout.header.h_pt, sent.layout.header.size_pt, sent.layout.footer.h_pt, sent.layout.footer.size_pt],
    [0, working.layout.header.size_pt, 30, working.layout.footer.size_pt]);
  assert.ok(!("paper" in sent.layout) && !("check_code" in sent.layout) && !("check_code_confirm" in sent.layout));
  assert.deepEqual(sent.layout.hide, { totals: true, prices: false });
  assert.deepEqual(sent.layout.blocks, working.layout.blocks);
  const more = recordFromForm(working, form({ pad: "-3", next: "5", nextRun: "2026-03-01", checkCode: true, name: "  " }));
  assert.deepEqual([more.pad, more.next_number, more.recurring, more.name], [0, 5, { interval: "week", next_run_date: "2026-03-01", create_as_issued: false }, working.name]);
  assert.deepEqual([more.layout.check_code, more.layout.check_code_confirm], [true, true]);
});

test("saves run one at a time in order, each building its record when it starts", async () => {
  const sent = [];
  let state = "first";
  let release;
  const send = (record) => {
    sent.push(record);
    return sent.length === 1 ? new Promise((resolve) => { release = resolve; }) : Promise.resolve();
  };
  const queue = createSaveQueue(send);
  const one = queue(() => state);
  await new Promise(setImmediate);
  state = "second";
  const two = queue(() => state);
  state = "third";
  const failing = createSaveQueue(() => Promise.reject(new Error("disk full")));
  await assert.rejects(failing(() => 1), /disk full/);
  await new Promise(setImmediate);
  assert.deepEqual(sent, ["first"], "the second waits for the first");
  release();
  await Promise.all([one, two]);
  assert.deepEqual(sent, ["first", "third"]);
});

test("the types table's cells and the missing built-in names", () => {
  assert.deepEqual(typeRowCells({ name: "Invoice", number_prefix: "INV-", next_number: 7, pad: 4, layout: {} }, "A4"),
    { name: "Invoice", prefix: "\u2066INV-\u2069", next: "\u2066INV-0007\u2069", paper: "A4" });
  assert.deepEqual(typeRowCells({ name: "X", number_prefix: "", next_number: 7, pad: 1, layout: { paper: "Letter" } }, "A4"),
    { name: "X", prefix: "(none)", next: "\u20667\u2069", paper: "Letter" });
  assert.deepEqual(missingBuiltinNames(["letter", "certificate"]), { names: "Letter and Certificate", prefixes: "LTR-, CERT-" });
  assert.deepEqual(missingBuiltinNames(["certificate"]), { names: "Certificate", prefixes: "CERT-" });
  assert.deepEqual(missingBuiltinNames(["letter"]), { names: "Letter", prefixes: "LTR-" });
  assert.equal(missingBuiltinNames([]), undefined);
});
