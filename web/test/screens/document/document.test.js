// The document screen's rules: the field plan, dates, the collected draft,
// line rows, what a status allows, refusals turned into sentences, payment
// amounts, wordings and the save queue.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { register } from "node:module";
import test from "node:test";

import { CommandRejection } from "../../../src/core/rejection.js";
import { installKindNames } from "../../../src/core/kinds.js";
import { installTables, setCurrentLanguage } from "../../../src/core/text.js";
import { interfaceTables, labelTables } from "../../tables.js";

installTables(interfaceTables);
installKindNames(labelTables);
register("../../bridge-hook.js", import.meta.url);
const rules = { ...(await import("../../../src/screens/document/docrules.js")), ...(await import("../../../src/screens/document/linerules.js")) };
const wordings = await import("../../../src/widgets/wordings.js");
const { shareTitle } = await import("../../../src/widgets/issued.js");
const { balanceLine } = await import("../../../src/screens/document/payments.js");

const fixture = JSON.parse(readFileSync(new URL("../../fixtures/document.json", import.meta.url), "utf8"));
const answer = (cmd, pick = () => true) => fixture.answers.find((entry) => entry.cmd === cmd && pick(entry.args)).result;
const types = answer("list_types", (args) => args.includeArchived);
const layoutOf = (name) => types.find((type) => type.name === name).layout;
const block = (kind, props = {}, extra = {}) => ({ id: `${kind}-${Math.random()}`, kind, props, ...extra });

test("the field plan shows a date, the reference and the signer where the layout prints them, or a value is held", () => {
  const prints = (...names) => ({
    fields: Object.fromEntries(["supply_date", "due_date", "valid_until", "reference"].map((name) => [name, names.includes(name)])),
    signature: names.includes("signature"),
  });
  const all = ["supply_date", "due_date", "valid_until", "reference", "signature"];
  const shown = (plan) => [...Object.keys(plan.shows).filter((name) => plan.shows[name]), ...(plan.printsSignature ? ["signature"] : [])];
  const cases = [
    // [what, document, printed, wording type, boxes shown]
    ["an invoice", { purpose: "sales" }, prints("supply_date", "due_date", "reference"), false, ["supply_date", "due_date", "reference"]],
    ["an estimate", { purpose: "estimate" }, prints("valid_until", "reference"), false, ["valid_until", "reference"]],
    ["an estimate holding a due date", { purpose: "estimate", due_date: "2026-02-01" }, prints("valid_until"), false,
      ["due_date", "valid_until"]],
    ["a credit note holding a blank reference", { purpose: "credit", reference: " " }, prints("supply_date"), false, ["supply_date"]],
    ["a certificate, whose validity the check screen reads", { purpose: "other" }, prints("signature"), true,
      ["valid_until", "signature"]],
    ["a layout the program has not read", { purpose: "sales" }, undefined, false, all],
  ];
  for (const [what, doc, printed, wording, boxes] of cases) {
    const plan = rules.documentFieldPlan({ lines: [], ...doc }, layoutOf("Invoice"), wording, printed);
    assert.deepEqual(shown(plan), boxes, what);
    assert.equal(plan.prints.fields.valid_until, printed?.fields.valid_until ?? true, what);
  }
});

test("the field plan of purpose other reads blocks, tokens and the document's lines", () => {
  const doc = { purpose: "other", lines: [] };
  const plan = (blocks, d = doc, wording = false) => rules.documentFieldPlan(d, { blocks }, wording);
  const letter = rules.documentFieldPlan({ purpose: "other", lines: [] }, layoutOf("Letter"), true);
  assert.deepEqual(
    [letter.partyHeading, letter.partyFields, letter.referenceIsSubject, letter.notesAreMainText, letter.showsLines, letter.showsCurrency],
    ["To", ["name", "address", "email"], true, true, false, false],
  );
  // An address-only party block, and an empty notes heading against an absent one.
  const addressOnly = plan([block("party", { fields: ["address"] }), block("notes", {})]);
  assert.deepEqual(addressOnly.partyFields, ["address"]);
  assert.equal(addressOnly.notesAreMainText, false);
  assert.equal(plan([block("notes", { labels: { heading: "" } })]).notesAreMainText, true);
  // A reference token without a meta block listing it labels the field "Subject".
  assert.equal(plan([block("custom", { text: "Re: {{ reference }}" })]).referenceIsSubject, true);
  assert.equal(plan([block("custom", { text: "{{reference}}" }), block("meta", { fields: ["reference"] })]).referenceIsSubject, false);
  assert.equal(plan([block("custom", { text: "Total {{total_gross}}" })]).showsCurrency, true);
  assert.equal(plan([block("totals")]).showsCurrency, true);
  assert.equal(plan([]).showsCurrency, false);
  // Hidden blocks print nothing; lines already there keep the grid.
  assert.equal(plan([block("line_table", {}, { hidden: true })]).showsLines, false);
  assert.equal(plan([], { purpose: "other", lines: [{ id: "l" }] }).showsLines, true);
  assert.equal(plan([block("party", { labels: { heading: "  Recipient " } })]).partyHeading, "Recipient");
  // No layout at all: the defaults.
  assert.equal(rules.documentFieldPlan(doc, null).showsLines, true);
});

test("due dates count days on the UTC calendar across month and year ends", () => {
  const cases = [
    ["2026-01-15", 14, "2026-01-29"],
    ["2026-01-31", 1, "2026-02-01"],
    ["2025-12-20", 30, "2026-01-19"],
    ["2024-02-28", 1, "2024-02-29"],
    ["2025-02-28", 1, "2025-03-01"],
    ["2026-03-29", 0, "2026-03-29"],
    ["2026-03-01", -1, "2026-02-28"],
    ["", 14, null],
    ["2025-02-30", 1, null],
  ];
  for (const [from, days, due] of cases) assert.equal(rules.dueDateFrom(from, days), due, `${from} + ${days}`);
  assert.equal(rules.beforeIssueDate("2026-01-15", "2026-01-14"), true);
  assert.equal(rules.beforeIssueDate("2026-01-15", "2026-01-15"), false);
  assert.equal(rules.beforeIssueDate("2026-01-15", ""), false);
});

test("a date box reads a date as a person of the profile's style writes it", async () => {
  const { parseStyledDate } = await import("../../../src/core/dates.js");
  const cases = [
    // [text, style, date or null]
    ["", "dmy", ""],
    ["  ", "ymd", ""],
    ["2026-02-01", "dmy", "2026-02-01"],
    ["2026-02-01", "d_month_yyyy", "2026-02-01"],
    ["01/02/2026", "dmy", "2026-02-01"],
    ["1.2.2026", "dmy", "2026-02-01"],
    ["01/02/2026", "mdy", "2026-01-02"],
    ["2026/2/1", "ymd", "2026-02-01"],
    ["01/02/2026", "ymd", null],
    ["01/02/26", "dmy", null],
    ["31/02/2026", "dmy", null],
    ["29/02/2024", "dmy", "2024-02-29"],
    ["1 February 2026", "d_month_yyyy", "2026-02-01"],
    ["1 feb 2026", "d_month_yyyy", "2026-02-01"],
    ["February 1, 2026", "d_month_yyyy", "2026-02-01"],
    ["1 Febr 2026", "d_month_yyyy", null],
    ["01/02/2026", "d_month_yyyy", "2026-02-01"],
    ["\u0660\u0661/\u0660\u0662/\u0662\u0660\u0662\u0666", "dmy", "2026-02-01"],
    ["2026-13-01", "ymd", null],
    ["tomorrow", "ymd", null],
  ];
  for (const [text, style, date] of cases) assert.equal(parseStyledDate(text, style), date, `${text} in ${style}`);
});

test("a collected draft keeps what the form leaves blank and trims what it holds", () => {
  const doc = {
    id: "D", status: "draft", currency: "EUR", issue_date: "2026-01-15", supply_date: "2026-01-10", due_date: "2026-01-29",
    valid_until: "2026-02-01", signer_id: "S1", reference: "old", notes: "old notes", party: { name: "Old", email: "old@x" }, lines: [], layout: { v: 1 },
  };
  const sent = rules.draftFromFields(
    doc,
    { name: "  Globex ", address: "", email: " ap@globex.test ", phone: " ", issueDate: "", currency: " eur ", boxes: { reference: "  " }, notes: " Thanks " },
    [{ id: "L" }],
    { v: 2 },
  );
  assert.deepEqual(sent.party, { name: "Globex", email: "ap@globex.test" });
  assert.equal(sent.issue_date, "2026-01-15");
  assert.equal(sent.currency, "EUR");
  assert.equal(sent.supply_date, "2026-01-10");
  assert.equal(sent.due_date, "2026-01-29");
  assert.equal(sent.valid_until, "2026-02-01");
  assert.equal(sent.signer_id, "S1");
  assert.equal("reference" in sent, false);
  assert.equal(sent.notes, "Thanks");
  assert.deepEqual(sent.layout, { v: 2 });
  const cleared = rules.draftFromFields(doc, { name: "A", boxes: { supply_date: " ", due_date: "", valid_until: "2026-03-01" }, currency: "" }, [], undefined);
  assert.equal("supply_date" in cleared, false);
  assert.equal("due_date" in cleared, false);
  assert.equal(cleared.valid_until, "2026-03-01");
  assert.equal(cleared.currency, "EUR");
  assert.deepEqual(cleared.layout, { v: 1 });
});

test("line rows become lines: discounts, units, stored and catalogue fields", () => {
  assert.deepEqual(rules.lineAmountsText({ qty: "1", unitPrice: "2", taxRate: "", discount: "  ", discountKind: "fixed" }), {
    qty: "1", unit_price: "2", tax_rate: "", discount: null,
  });
  assert.deepEqual(rules.lineAmountsText({ qty: "", unitPrice: "", taxRate: "", discount: " 5 ", discountKind: "fixed" }).discount, {
    kind: "fixed", value: "5",
  });
  const stored = [{ id: "A", description: "Old", qty: 100, unit: "h", unit_price: 1, tax_rate: 0, discount: { kind: "rate", value: 5000 }, catalog_id: "C0" }];
  const rows = [
    { id: "A", description: " Design ", unit: "" },
    { id: "B", description: "Hour", unit: " h ", base: { id: "B", catalog_id: "C1", description: "Hour", qty: 100 } },
  ];
  const parsed = [{ qty: 123, unit_price: 50000, tax_rate: 20000 }, { qty: 100, unit_price: 10, tax_rate: 0, discount: { kind: "fixed", value: 1 } }];
  const lines = rules.linesFromRows(rows, parsed, stored);
  assert.deepEqual(lines[0], { id: "A", description: "Design", qty: 123, unit_price: 50000, tax_rate: 20000, catalog_id: "C0" });
  assert.deepEqual(lines[1], {
    id: "B", catalog_id: "C1", description: "Hour", qty: 100, unit: "h", unit_price: 10, tax_rate: 0, discount: { kind: "fixed", value: 1 },
  });
});

// The back end's reasons reached the user as its own English words, even
// in Arabic ("…الخصم: cannot be negative"), and without a full stop.
test("bad amounts name every line and field in one message, in the interface language", () => {
  const errors = [
    { line: 0, field: "qty", message: "takes at most 2 decimal places", reason: "too_many_places", places: 2 },
    { line: 2, field: "unit_price", message: "is not a number", reason: "not_a_number" },
  ];
  assert.equal(rules.lineErrorMessage(errors), "Line 1: Qty takes at most 2 decimal places. Line 3: Unit price is not a number.");
  assert.equal(rules.lineErrorMessage([{ line: 1, field: "discount", message: "takes at most 1 decimal places", reason: "too_many_places", places: 1 }]), "Line 2: Discount takes at most 1 decimal place.");
  // A reason the page does not know stands after a translated lead, and
  // the words alone choose nothing.
  assert.equal(rules.lineErrorMessage([{ line: 0, field: "qty", message: "is odd" }]), "Line 1, Qty: is odd");
  assert.equal(rules.lineErrorMessage([{ line: 0, field: "qty", message: "is not a number" }]), "Line 1, Qty: is not a number");
  try {
    setCurrentLanguage("fr");
    assert.equal(rules.lineErrorMessage([{ line: 0, field: "tax_rate", message: "cannot be negative", reason: "negative" }]), "Ligne 1\u00a0: Taxe % ne peut pas être négatif.");
    setCurrentLanguage("ar");
    const arabic = rules.lineErrorMessage([
      { line: 0, field: "discount", message: "cannot be negative", reason: "negative" },
      { line: 0, field: "qty", message: "takes at most 2 decimal places", reason: "too_many_places", places: 2 },
    ]);
    assert.doesNotMatch(arabic, /[A-Za-z]/u, arabic);
  } finally {
    setCurrentLanguage("en");
  }
});

test("the refusals of a draft's save become sentences by their kind; others follow a lead", () => {
  const refused = (text, kind, detail) => new CommandRejection(text, kind, detail);
  const cases = [
    [refused("refused: not a draft", "NotDraft"), /^This document is no longer a draft/u],
    [refused("refused: this document is an imported duplicate and is read-only", "ImportedDuplicate"),
      /^This is an imported copy, so it is read-only\.$/u],
    [refused("Overflow", "Overflow"), /^An amount is too large: /u],
    [refused("unknown currency code: EUX", "NoSuchCurrency", { code: "EUX" }), /^EUX is not a currency code this program knows\./u],
    // The code is the one asked for, whatever the text holds.
    [refused("unknown currency code: ", "NoSuchCurrency", { code: "" }), /^ is not a currency code/u],
    [refused("sqlite error: disk I/O error", "Db"), /^The program refused it: sqlite error: disk I\/O error$/u],
    // The same words under another kind, or none, are not taken for the refusal.
    [refused("refused: not a draft", "Db"), /^The program refused it: refused: not a draft$/u],
    [refused("Overflow", "Money"), /^The program refused it: Overflow$/u],
    [refused("unknown currency code: EUX", "Message"), /^The program refused it: unknown currency code: EUX$/u],
    ["refused: this document is an imported duplicate and is read-only",
      /^The program refused it: refused: this document is an imported duplicate and is read-only$/u],
    // A save refused for its lines says every field's problem, as the lines card marks them.
    [refused("refused: a line's amounts cannot be read: line 1 qty is not a number", "LineAmounts", {
      errors: [{ line: 0, field: "qty", message: "is not a number", reason: "not_a_number" },
        { line: 2, field: "unit_price", message: "cannot be negative", reason: "negative" }],
    }), /^Line 1: Qty is not a number\. Line 3: Unit price cannot be negative\.$/u],
  ];
  for (const [error, text] of cases) assert.match(rules.draftRefusalText(error), text, `${error} (${error.kind})`);
});

// "10%" in the discount cell was refused as not a number.
test("a discount typed with a percent sign is a rate", () => {
  const cases = [
    ["10%", "comma_thousands_period_decimal", "10"],
    ["10 %", "comma_thousands_period_decimal", "10"],
    ["12.5\u00a0%", "comma_thousands_period_decimal", "12.5"],
    ["10,5 %", "period_thousands_comma_decimal", "10.5"],
    ["10,5\u202f%", "space_thousands_comma_decimal", "10.5"],
    // Where the point is the decimal sign, a comma stays for the back end to refuse.
    ["10,5 %", "comma_thousands_period_decimal", "10,5"],
    ["%", undefined, null],
    ["10", undefined, null],
  ];
  for (const [text, style, value] of cases) {
    assert.equal(rules.percentDiscount(text, style), value, `${text} ${style}`);
    const row = rules.lineAmountsText({ qty: "1", unitPrice: "2", taxRate: "", discount: text, discountKind: "fixed" }, style);
    if (value !== null) assert.deepEqual(row.discount, { kind: "rate", value }, text);
  }
});

// Numbers typed on an Arabic keyboard were refused as not numbers.
test("amounts typed in Arabic-Indic digits are sent in ASCII digits", () => {
  const cases = [
    [{ qty: "٢", unitPrice: "١٢٥٫٥٠", taxRate: "٢٠", discount: "١٠٪" }, { qty: "2", unit_price: "125.50", tax_rate: "20", discount: { kind: "rate", value: "10" } }],
    [{ qty: "۳", unitPrice: "۴۰۰", taxRate: "۵", discount: "۱۵", discountKind: "fixed" }, { qty: "3", unit_price: "400", tax_rate: "5", discount: { kind: "fixed", value: "15" } }],
    // Anything else is left for the back end to judge.
    [{ qty: "٢x", unitPrice: "1,5", taxRate: "", discount: "" }, { qty: "2x", unit_price: "1,5", tax_rate: "", discount: null }],
  ];
  for (const [typed, sent] of cases) assert.deepEqual(rules.lineAmountsText(typed), sent, JSON.stringify(typed));
});

// A final document's discount read "10% %" (the text and the kind select)
// or "5 amount"; it reads as its PDF prints it.
test("a final line's discount reads as the document prints it", () => {
  const two = { digits: 2, style: "comma_thousands_period_decimal", spaceBeforePercent: false };
  const cases = [
    [{ kind: "rate", value: 10000 }, two, "10%"],
    [{ kind: "rate", value: 12500 }, { ...two, style: "period_thousands_comma_decimal" }, "12,5%"],
    [{ kind: "rate", value: 7125 }, { ...two, spaceBeforePercent: true }, "7.125\u00a0%"],
    [{ kind: "fixed", value: 500 }, two, "5.00"],
    [{ kind: "fixed", value: 123456 }, { ...two, style: "space_thousands_comma_decimal" }, "1 234,56"],
    [{ kind: "fixed", value: 1500 }, { ...two, digits: 0 }, "1,500"],
    [undefined, two, ""],
  ];
  for (const [discount, how, text] of cases) assert.equal(rules.printedDiscountText(discount, how), text, JSON.stringify(discount));
});

test("what each status allows, and where payments and the credit link show", () => {
  const flags = (doc) => Object.values(rules.allowedActions(doc)).map(Number).join("");
  const cases = [
    [{ status: "draft" }, "0000"],
    [{ status: "issued" }, "1101"],
    [{ status: "sent" }, "1011"],
    [{ status: "void" }, "1000"],
    [{ status: "sent", duplicate_flag: true }, "0000"],
  ];
  for (const [doc, want] of cases) assert.equal(flags(doc), want, doc.status);
  const shown = (doc) => Object.values(rules.paymentsVisibility(doc)).map(Number).join("");
  const visibility = [
    [{ status: "issued", purpose: "sales" }, "111"],
    [{ status: "sent", purpose: "sales" }, "111"],
    [{ status: "void", purpose: "sales" }, "101"],
    [{ status: "draft", purpose: "sales" }, "000"],
    [{ status: "issued", purpose: "estimate" }, "000"],
    [{ status: "issued", purpose: "sales", duplicate_flag: true }, "000"],
  ];
  for (const [doc, want] of visibility) assert.equal(shown(doc), want, JSON.stringify(doc));
  assert.equal(rules.showsCreditLink({ purpose: "credit", status: "draft" }), true);
  assert.equal(rules.showsCreditLink({ purpose: "credit", status: "void" }), false);
  assert.equal(rules.showsCreditLink({ purpose: "credit", status: "issued", duplicate_flag: true }), false);
});

test("the screen's head names the document, its task and its status", () => {
  const en = interfaceTables.en;
  assert.equal(rules.documentHeadingText({ status: "draft" }), "New document");
  assert.equal(rules.documentHeadingText({ status: "issued", number_text: "INV-7" }), "Document INV-7");
  const cases = [
    [{ status: "draft", purpose: "sales" }, "intro.document-draft", "actions.statusLine"],
    [{ status: "draft", purpose: "sales", duplicate_flag: true }, "intro.document-draft", "actions.statusLine"],
    [{ status: "issued", purpose: "sales" }, "intro.document-issued", "document.statusLine"],
    [{ status: "sent", purpose: "estimate" }, "intro.document-issued-nopay", "document.statusLine"],
    [{ status: "void", purpose: "sales" }, "intro.document-void", "document.statusLine"],
    [{ status: "issued", purpose: "sales", duplicate_flag: true }, "intro.document-issued", "actions.statusLineImported"],
  ];
  for (const [doc, intro, statusLine] of cases) {
    assert.equal(rules.documentIntroKey(doc), intro, JSON.stringify(doc));
    assert.equal(rules.documentStatusLineKey(doc), statusLine, JSON.stringify(doc));
    assert.ok(en[intro] && en[statusLine], intro);
  }
});

test("refusals become sentences", () => {
  const en = interfaceTables.en;
  const refused = (text, kind, detail) => new CommandRejection(text, kind, detail);
  const actionCases = [
    [refused("VoidRefusedPaymentsExist", "Transition", { reason: "payments_exist", from: null, to: null }), en["actions.voidPayments"]],
    [refused("InvalidTransition { from: Sent, to: Draft }", "Transition", { reason: "invalid_transition", from: "sent", to: "draft" }),
      en["actions.invalidTransition"]],
    // The detail decides, not the words.
    [refused("InvalidTransition { from: Sent, to: Void }", "Transition", { reason: "payments_exist" }), en["actions.voidPayments"]],
    [new CommandRejection("CN-1 corrects INV-1: void CN-1 first", "VoidCredited", { credit_note: "CN-1", document: "INV-1" }),
      "CN-1 corrects INV-1: void CN-1 first, then this document."],
    // The same words of another kind are said as they came.
    [refused("InvalidTransition", "Message"), "InvalidTransition"],
    ["disk full", "disk full"],
  ];
  for (const [error, text] of actionCases) assert.equal(rules.actionErrorText(error), text);
  const paymentCases = [
    [refused("refused: this document is Void", "DocumentVoid"), en["payments.errVoid"]],
    [refused("refused: issue this document before recording a payment", "PaymentBeforeIssue"), en["payments.errIssueFirst"]],
    [refused("refused: only a sales document takes a payment", "NotSalesDocument"), en["payments.errSalesOnly"]],
    [refused("refused: this document is an imported duplicate and is read-only", "ImportedDuplicate"), en["payments.errImported"]],
    [refused("not found", "NotFound"), en["payments.errGone"]],
    [refused("refused: this document is Void", "Message"), "refused: this document is Void"],
    ["payment not found in the list", "payment not found in the list"],
  ];
  for (const [error, text] of paymentCases) assert.equal(rules.paymentErrorText(error), text);
});

test("payment amounts are whole minor units above zero", () => {
  // Answers as parse_line_amounts gives them for a single unit price.
  const price = (unit_price) => ({ lines: [{ qty: 0, unit_price, tax_rate: 0 }], errors: [] });
  const codes = { "cannot be negative": "negative", "is not a number": "not_a_number", "is too large": "too_large" };
  const refused = (message, places) => ({
    lines: [],
    errors: [{ line: 0, field: "unit_price", message, reason: places === undefined ? codes[message] : "too_many_places", places }],
  });
  const cases = [
    ["250.5 in EUR", price(250500000), 2, { minor: 25050 }],
    ["250.505 in EUR", price(250505000), 2, { error: "Amount takes at most 2 decimal places." }],
    ["0", price(0), 2, { error: "Amount must be more than zero." }],
    ["-5", refused("cannot be negative"), 2, { error: "Amount cannot be negative." }],
    ["1.5 in JPY", price(15000), 0, { error: "Amount takes at most 0 decimal places." }],
    ["a decimal-places refusal", refused("takes at most 2 decimal places", 2), 1, { error: "Amount takes at most 1 decimal place." }],
    ["no line", { lines: [], errors: [] }, 2, { error: "Amount is required." }],
  ];
  for (const [name, parsed, digits, want] of cases) assert.deepEqual(rules.parsePaymentAmount(parsed, digits), want, name);
  try {
    setCurrentLanguage("ar");
    for (const reason of ["cannot be negative", "is not a number", "is too large"]) {
      assert.doesNotMatch(rules.parsePaymentAmount(refused(reason), 2).error, /[A-Za-z]/u, reason);
    }
  } finally {
    setCurrentLanguage("en");
  }
});

// The status is the screen's status line's to say: the balance line said it
// a second time.
test("the balance line names what is owed or overpaid, and a void document none", () => {
  const amount = (minor) => `EUR ${(minor / 100).toFixed(2)}`;
  assert.equal(balanceLine({ balance_minor: 300, derived_status: "part_paid" }, amount), "Balance due: EUR 3.00.");
  assert.equal(balanceLine({ balance_minor: -700, derived_status: "paid" }, amount), "Overpaid by EUR 7.00.");
  assert.equal(balanceLine({ balance_minor: 0, derived_status: "paid" }, amount), "Balance: EUR 0.00.");
  assert.equal(balanceLine({ balance_minor: 300, derived_status: "void" }, amount), "");
});

test("the share title and the void reason", () => {
  assert.equal(shareTitle("Invoice", "INV-1"), "Invoice INV-1");
  assert.equal(shareTitle(undefined, "INV-1"), "Document INV-1");
  assert.equal(shareTitle("Letter", undefined), "Letter");
  assert.equal(rules.voidReasonText("   "), null);
  assert.equal(rules.voidReasonText("x".repeat(250)), "x".repeat(200));
  // Cut by code points: a character outside the basic plane is never halved.
  const reason = rules.voidReasonText(`${"a".repeat(199)}😀😀`);
  assert.equal(reason, `${"a".repeat(199)}😀`);
  assert.equal(Buffer.from(reason, "utf8").toString("utf8"), reason);
});

test("wordings fill their details, and leave the missing ones bracketed in the type's language", () => {
  const def = wordings.wordingDefinitions.find((d) => d.key === "employment_confirmation");
  const en = wordings.fillWording(def, "en", { job_title: " Engineer ", start_date: "1 March 2024" });
  assert.deepEqual(en.missing, ["employment_type"]);
  assert.equal(en.subject, "Confirmation of employment");
  assert.match(en.text, /since 1 March 2024 .* position of Engineer on a \[kind of employment\] basis\./);
  assert.equal(en.text.split("\n\n").length, 3);
  const expected = { ar: "[المسمى الوظيفي]", es: "[puesto]", fr: "[intitulé du poste]" };
  for (const [lang, word] of Object.entries(expected)) {
    const filled = wordings.fillWording(def, lang, {});
    assert.ok(filled.text.includes(word), lang);
    assert.equal(filled.text.split("\n\n").length, 3, lang);
    assert.equal(wordings.findBracketPlaceholder(filled.text), filled.text.match(/\[[^\]]+\]/)[0], lang);
  }
  const certificate = wordings.wordingDefinitions.find((d) => d.key === "certificate_of_appreciation");
  const filled = wordings.fillWording(certificate, "en", { reason: "ten years of service" });
  assert.equal(filled.text, "In appreciation of ten years of service. Thank you for your contribution.");
  assert.equal("subject" in filled, false);
  assert.equal(wordings.wordingLanguage({ label_lang: "de" }), "en");
  assert.equal(wordings.wordingLanguage({ label_lang: "ar" }), "ar");
});

test("every language's wording uses the same tokens as the English one", () => {
  const tokens = (text) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
  const english = Object.entries(interfaceTables.en).filter(([key]) => /^wording\.(subject|text|blank)\./.test(key));
  // Each wording's texts and each detail's bracketed name are in the tables.
  const wanted = [
    ...wordings.wordingDefinitions.flatMap((d) => [`wording.text.${d.key}`, ...(d.kind === "letter" ? [`wording.subject.${d.key}`] : [])]),
    ...wordings.wordingFields.map((field) => `wording.blank.${field}`),
  ];
  assert.deepEqual(english.map(([key]) => key).sort(), wanted.sort());
  for (const lang of Object.keys(interfaceTables).filter((code) => code !== "en")) {
    for (const [key, text] of english) {
      const translated = interfaceTables[lang][key];
      assert.ok(typeof translated === "string", `${lang} ${key}`);
      assert.deepEqual(tokens(translated), tokens(text), `${lang} ${key}`);
      if (key.startsWith("wording.text.") && text.includes("\n\n")) assert.equal(translated.split("\n\n").length, 3, `${lang} ${key}`);
    }
  }
});

test("the bracket finder takes the earliest word of the first text holding one", () => {
  assert.equal(wordings.findBracketPlaceholder("Dear [job title], from [start date]", "[purpose]"), "[job title]");
  assert.equal(wordings.findBracketPlaceholder("no brackets", "Re: [fecha de inicio] y [puesto]"), "[fecha de inicio]");
  assert.equal(wordings.findBracketPlaceholder("[nom du cours] le [date d'achèvement]"), "[nom du cours]");
  assert.equal(wordings.findBracketPlaceholder("لحضور [اسم الفعالية]"), "[اسم الفعالية]");
  assert.equal(wordings.findBracketPlaceholder("[not a field]", ""), null);
});

test("letter and certificate types are told by name, in any label language", () => {
  const cases = [
    [{ name: " letter ", purpose: "other" }, "letter"],
    [{ name: "Letters", purpose: "other" }, null],
    [{ name: "Letter", purpose: "sales" }, null],
    [{ name: "Certificat", purpose: "other" }, "certificate"],
    [{ name: "خطاب", purpose: "other" }, "letter"],
    [undefined, null],
  ];
  for (const [type, kind] of cases) assert.equal(wordings.wordingKindOfType(type), kind, JSON.stringify(type));
});

function deferred() {
  let resolve;
  const promise = new Promise((done) => (resolve = done));
  return { promise, resolve };
}

test("the save queue runs saves one at a time and the waiting one collects last", async () => {
  const log = [];
  const gates = [];
  let state = 0;
  const queue = rules.createSaveQueue(async () => {
    const seen = state;
    log.push(`start ${seen}`);
    const gate = deferred();
    gates.push(gate);
    await gate.promise;
    log.push(`end ${seen}`);
    return true;
  });
  const first = queue.request();
  await Promise.resolve();
  state = 1;
  const second = queue.request();
  state = 2;
  const third = queue.request();
  assert.equal(second, third, "a second waiting save is shared, not added");
  await new Promise(setImmediate);
  assert.deepEqual(log, ["start 0"]);
  gates[0].resolve();
  assert.equal(await first, true);
  await new Promise(setImmediate);
  assert.deepEqual(log, ["start 0", "end 0", "start 2"]);
  gates[1].resolve();
  assert.equal(await second, true);
  await queue.idle();
  assert.equal(queue.busy(), false);
});

test("closing the queue drops the waiting save and waits for the one in flight", async () => {
  const gate = deferred();
  let runs = 0;
  const queue = rules.createSaveQueue(async () => {
    runs += 1;
    await gate.promise;
    return true;
  });
  const inFlight = queue.request();
  await Promise.resolve();
  const waiting = queue.request();
  let closed = false;
  const closing = queue.close().then(() => (closed = true));
  await new Promise(setImmediate);
  assert.equal(closed, false, "close waits for the save in flight");
  gate.resolve();
  await closing;
  assert.equal(await inFlight, true);
  assert.equal(await waiting, false);
  assert.equal(await queue.request(), false);
  assert.equal(runs, 1);
});

test("a failing save answers false and the next one still runs", async () => {
  let calls = 0;
  const queue = rules.createSaveQueue(async () => {
    calls += 1;
    if (calls === 1) throw new Error("boom");
    return true;
  });
  assert.equal(await queue.request(), false);
  assert.equal(await queue.request(), true);
});

test("a date is written in the profile's date style, as its documents print it", async () => {
  const { styledDateText } = await import("../../../src/core/dates.js");
  const cases = [
    ["2026-01-05", "ymd", "2026-01-05"], ["2026-01-05", "dmy", "05/01/2026"], ["2026-01-05", "mdy", "01/05/2026"],
    ["2026-01-05", "d_month_yyyy", "5 January 2026"], ["2026-12-31", "d_month_yyyy", "31 December 2026"],
    ["2026-01-05", undefined, "2026-01-05"], ["", "dmy", ""], ["not a date", "dmy", "not a date"],
  ];
  for (const [iso, style, text] of cases) assert.equal(styledDateText(iso, style), text, `${iso} ${style}`);
});

test("a copy's warning is said in the user's language, naming the document copied", async () => {
  const { copyWarningText } = await import("../../../src/screens/document/docduplicate.js");
  const warning = (document) => ({ kind: "NoPaymentRecorded", message: "no payment is recorded", detail: { document } });
  const cases = [
    ["en", warning("INV-1"), /^No payment is recorded on INV-1: type the amount received\.$/u],
    ["en", warning(null), /^No payment is recorded on this document: type the amount received\.$/u],
    ["ar", warning("INV-1"), /INV-1/u],
    ["en", { kind: "Other", message: "as the back end said" }, /^as the back end said$/u],
  ];
  for (const [language, given, expected] of cases) {
    setCurrentLanguage(language);
    assert.match(copyWarningText(given), expected);
  }
  setCurrentLanguage("en");
});
