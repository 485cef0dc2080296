// Asks the real back end (qv-invoke) for every reason its line parser, the
// draft save and a credit note's link answer, and checks that the page says
// each one as a sentence of its own instead of passing the back end's words
// on: a new reason in the back end fails here until the page knows it.
//
//   node web/test/check-refusals.mjs --qv-invoke build/release/tests/commands/qv-invoke

import { resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { rejectionOf } from "../src/core/rejection.js";
import { installTables, setCurrentLanguage } from "../src/core/text.js";
import { replay } from "./check-fixtures.mjs";
import { interfaceTables } from "./tables.js";

installTables(interfaceTables);
const { draftRefusalText, draftRefusals } = await import("../src/screens/document/docrules.js");
const { lineErrorMessage, lineReasons } = await import("../src/screens/document/linerules.js");
const { creditRefusalText } = await import("../src/shared/issuerules.js");

const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const T = "a1000000-0000-4000-8000-000000000001";
const D = "d1000000-0000-4000-8000-000000000001";
const layout = { v: 1, grid_mm: 2.0, dir: "ltr", blocks: [] };
const line = (fields) => ({ qty: "1", unit_price: "1", tax_rate: "0", discount: null, ...fields });
const draft = (fields) => ({
  id: D, profile_id: P, doc_type_id: T, purpose: "sales", status: "draft", issuer: { display_name: "Acme", legal_name: "" },
  party: { name: "Bee" }, lines: [], layout, issue_date: "2026-01-15", currency: "EUR", duplicate_flag: false, ...fields,
});

// A draft credit note and a document of every other kind the link refuses:
// types of each purpose, those of purpose "other" made as the built-in
// kinds (and one the user made), numbered documents and drafts, a void
// invoice; and a second note whose stored link names no document, refused
// at issue.
const kinds = [
  ["estimate", "estimate", null], ["credit", "credit", null], ["purchase", "purchase", null],
  ["delivery", "other", "delivery_note"], ["receipt", "other", "payment_receipt"], ["letter", "other", "letter"],
  ["certificate", "other", "certificate"], ["blank", "other", "blank"], ["mine", "other", null], ["invoice", "sales", null],
];
const typeOf = (name) => `a1000000-0000-4000-8000-0000000000${String(kinds.findIndex(([n]) => n === name) + 10)}`;
const creditNote = (id) => ({ cmd: "save_draft", args: { document: draft({ id, doc_type_id: typeOf("credit"), purpose: "credit" }), partyId: null } });
const credit = {
  setup: [
    ...kinds.map(([name, purpose]) => ({ cmd: "save_type", args: { docType: {
      id: typeOf(name), profile_id: P, name, number_prefix: `${name}-`, next_number: 1, purpose, reset_yearly: false, layout,
    } } })),
    ...kinds.flatMap(([name, purpose]) => ["numbered", "draft"].map((state) => ({ cmd: "save_draft", args: {
      document: draft({ id: `${name}-${state}`, doc_type_id: typeOf(name), purpose }), partyId: null,
    } }))),
    { cmd: "save_draft", args: { document: draft({ id: "invoice-void", doc_type_id: typeOf("invoice") }), partyId: null } },
    creditNote("note"), creditNote("stale"),
    { sql: [
      ...kinds.filter(([, , builtin]) => builtin).map(([name, , builtin]) => `UPDATE doc_types SET builtin = '${builtin}' WHERE id = '${typeOf(name)}';`),
      "UPDATE documents SET status = 'issued', number_text = upper(id) WHERE id LIKE '%-numbered';",
      "UPDATE documents SET status = 'void', number_text = 'INVOICE-9' WHERE id = 'invoice-void';",
      "UPDATE documents SET original_doc_id = 'gone' WHERE id = 'stale';",
    ].join("\n") },
  ],
  answers: [
    ...kinds.flatMap(([name]) => ["numbered", "draft"].map((state) => ({ cmd: "link_credit_note", args: { id: "note", originalId: `${name}-${state}` } }))),
    { cmd: "link_credit_note", args: { id: "note", originalId: "invoice-void" } },
    { cmd: "issue_document", args: { id: "stale" } },
  ],
};

const fixture = {
  setup: [
    { cmd: "save_profile", args: { profile: {
      id: P, display_name: "Acme", legal_name: "Acme Ltd", is_company: true, currency: "EUR", due_in_days: 14,
      paper_size: "A4", number_style: "comma_thousands_period_decimal", date_style: "ymd",
    } } },
    { cmd: "save_type", args: { docType: {
      id: T, profile_id: P, name: "Invoice", number_prefix: "INV-", next_number: 1, purpose: "sales", reset_yearly: false, layout,
    } } },
  ],
  answers: [
    { cmd: "parse_line_amounts", args: { currency: "EUR", lines: [
      line({ qty: "abc" }), line({ unit_price: "-1" }), line({ tax_rate: "1.23456" }), line({ qty: "1.234" }),
      line({ qty: "99999999999999999999" }), line({ discount: { kind: "fixed", value: "x" } }),
      line({ qty: "1000000", unit_price: "100000000000" }),
    ] } },
    { cmd: "parse_line_amounts", args: { currency: "EUX", lines: [line({})] } },
    { cmd: "save_draft", args: { document: draft({
      lines: [{ id: "9a000000-0000-4000-8000-000000000001", description: "x", qty: 100000000, unit_price: 100000000000000, tax_rate: 0 }],
    }), partyId: null } },
    // The draft saved with its amounts as typed, one of which does not parse.
    { cmd: "save_draft", args: { document: draft({
      lines: [{ id: "9a000000-0000-4000-8000-000000000001", description: "x", qty: 0, unit_price: 0, tax_rate: 0 }],
    }), partyId: null, lineTexts: [line({ qty: "abc" })] } },
  ],
};

function main(argv) {
  const at = argv.indexOf("--qv-invoke");
  if (at < 0 || !argv[at + 1]) {
    console.error("usage: check-refusals.mjs --qv-invoke PATH");
    return 2;
  }
  const answers = replay(resolve(argv[at + 1]), fixture);
  const linked = replay(resolve(argv[at + 1]), { setup: [...fixture.setup, ...credit.setup], answers: credit.answers });
  const reasons = answers[0].ok ? answers[0].result.errors : [];
  const refusals = answers.slice(1).map((answer) => (answer.ok ? null : rejectionOf(answer)));
  const faults = [];
  if (reasons.length < 7) faults.push(`the line parser answered ${JSON.stringify(answers[0])}`);
  setCurrentLanguage("ar");
  for (const reason of reasons) {
    if (!Object.hasOwn(lineReasons, reason.reason ?? "")) faults.push(`line reason "${reason.reason}" has no sentence`);
    else console.log(`${reason.reason} -> ${lineErrorMessage([{ ...reason, line: 0, field: "qty" }])}`);
  }
  for (const refusal of refusals) {
    if (refusal === null) faults.push("a request meant to be refused was answered");
    else if (refusal.kind === "LineAmounts") {
      // Said field by field, as the line parser's own reasons are.
      const said = draftRefusalText(refusal);
      if (said !== lineErrorMessage(refusal.detail?.errors ?? []) || said === "") faults.push(`refusal "${refusal}" is not said by its fields`);
      else console.log(`${refusal} -> ${said}`);
    } else if (!Object.hasOwn(draftRefusals, refusal.kind ?? "")) faults.push(`refusal "${refusal}" (${refusal.kind}) has no sentence`);
    else console.log(`${refusal} -> ${draftRefusalText(refusal)}`);
  }
  // Only the issued invoice is accepted.
  const linkRefusals = linked.filter((answer) => !answer.ok).map(rejectionOf);
  if (linkRefusals.length !== linked.length - 1) faults.push(`the links answered ${JSON.stringify(linked)}`);
  for (const refusal of linkRefusals) {
    const said = creditRefusalText(refusal);
    if (said === refusal.message) faults.push(`link refusal "${refusal}" (${refusal.kind}) has no sentence`);
    else console.log(`${refusal} -> ${said}`);
  }
  for (const fault of faults) console.error(fault);
  console.log(`${reasons.length} line reasons, ${refusals.length} refusals and ${linkRefusals.length} link refusals checked`);
  return faults.length ? 1 : 0;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  process.exitCode = main(process.argv.slice(2));
}
