// The records screen's rules (what a page is asked with, expiring window,
// totals), the report cards' date check and the check screen's verdicts,
// without a browser.

import assert from "node:assert/strict";
import { register } from "node:module";
import test from "node:test";

import { installTables, setCurrentLanguage } from "../../../src/core/text.js";
import { interfaceTables } from "../../tables.js";

register("../../bridge-hook.js", import.meta.url);
const records = await import("../../../src/screens/records/recordrules.js");
const { dateRangeProblem } = await import("../../../src/screens/records/reports.js");
const { fileNameOf, verdictView } = await import("../../../src/screens/check/checkrules.js");
const { addDaysText } = await import("../../../src/core/dates.js");
const { rowList } = await import("../../records-rows.js");

installTables(interfaceTables);
setCurrentLanguage("en");

const context = { typeNames: new Map([["T1", "Invoice"]]), signers: [] };
function row(fields) {
  return {
    id: fields.id ?? fields.number_text ?? "d", profile_id: "P", doc_type_id: "T1", status: "issued",
    derived_status: "issued", party: { name: "" }, lines: [{}], layout: { blocks: [] }, issue_date: "2026-03-01",
    currency: "EUR", total_minor: 100, issuer: {}, ...fields,
  };
}
test("a header's click sorts by its column, again the other way", () => {
  assert.deepEqual(records.nextSort(null, "due"), { key: "due", direction: "asc" });
  assert.deepEqual(records.nextSort({ key: "due", direction: "asc" }, "due"), { key: "due", direction: "desc" });
  assert.deepEqual(records.nextSort({ key: "due", direction: "desc" }, "due"), { key: "due", direction: "asc" });
  assert.deepEqual(records.nextSort({ key: "due", direction: "desc" }, "number"), { key: "number", direction: "asc" });
});

test("the expiring window runs from today to today plus 30 days, by stored status", () => {
  const today = "2026-03-17";
  const cases = [
    [{ valid_until: "2026-03-17" }, true, "valid until today"],
    [{ valid_until: addDaysText(new Date(2026, 2, 17), 30) }, true, "today + 30"],
    [{ valid_until: "2026-04-17" }, false, "today + 31"],
    [{ valid_until: "2026-03-16" }, false, "yesterday"],
    [{ valid_until: "2026-03-20", derived_status: "paid" }, true, "a paid invoice is still stored as issued"],
    [{ valid_until: "2026-03-20", status: "sent" }, true, "sent"],
    [{ valid_until: "2026-03-20", status: "void", derived_status: "void" }, false, "void"],
    [{ valid_until: "2026-03-20", status: "draft", derived_status: "draft" }, false, "draft"],
    [{}, false, "no valid-until date"],
  ];
  assert.equal(addDaysText(new Date(2026, 2, 17), 30), "2026-04-16");
  for (const [fields, kept, what] of cases) assert.equal(records.isExpiringSoon(row(fields), today), kept, what);
  // Across a year's end and a leap day.
  assert.equal(records.isExpiringSoon(row({ valid_until: "2029-01-30" }), "2028-12-31"), true);
  assert.equal(records.isExpiringSoon(row({ valid_until: "2028-03-30" }), "2028-02-29"), true);
  assert.equal(records.isExpiringSoon(row({ valid_until: "2028-03-31" }), "2028-02-29"), false);

  const all = rowList([
    { id: "d", status: "draft", derived_status: "draft" }, { id: "i", status: "issued", derived_status: "paid" },
    { id: "s", status: "sent", derived_status: "sent", valid_until: "2026-03-20", valid_until_printed: true },
    { id: "v", status: "void", derived_status: "void", valid_until: "2026-03-20", valid_until_printed: true },
    // An invoice that kept an estimate's date its own layout never printed.
    { id: "x", status: "issued", derived_status: "issued", valid_until: "2026-03-20", valid_until_printed: false },
  ]);
  const kept = all.rows.map((v) => records.readRow(all, v)).filter((r) => records.isExpiringSoon(r, today)).map((r) => r.id);
  assert.deepEqual(kept, ["s"]);
  assert.equal(records.readRow(all, all.rows[4]).valid_until_printed, false);
  assert.equal(records.readRow(all, all.rows[0]).valid_until_printed, undefined);
});

test("the totals rule: none for letters and certificates, and none when the back end has none", () => {
  const cases = [
    [{ total_minor: 0, lines: [], layout: { blocks: [{ kind: "title" }, { kind: "totals", hidden: true }] } }, false, "certificate with a hidden totals block"],
    [{ total_minor: 0, lines: [], layout: { blocks: [{ kind: "title" }, { kind: "totals" }] } }, true, "visible totals block"],
    [{ total_minor: 500, lines: [{}], layout: { blocks: [{ kind: "title" }] } }, true, "lines without a totals block"],
    [{ total_minor: 0, lines: [], layout: { blocks: [] } }, true, "no blocks at all"],
    [{ total_minor: null }, false, "null total"],
  ];
  for (const [fields, has, what] of cases) assert.equal(records.rowHasTotal(row(fields)), has, what);
});

test("row views: drafts, signers and missing types", () => {
  const signers = [{ id: "S1", name: " Ada " }, { id: "S2", name: "Bo" }];
  const draft = records.rowView(row({ status: "draft", derived_status: "draft", number_text: undefined, doc_type_id: "gone" }), { ...context, signers });
  assert.equal(draft.number, "(draft)");
  assert.equal(draft.type, "");
  assert.equal(draft.signer, "Ada");
  const chosen = records.rowView(row({ status: "draft", signer_id: "S2" }), { ...context, signers });
  assert.equal(chosen.signer, "Bo");
  const bare = records.rowView(row({ status: "draft" }), context);
  assert.equal(bare.signer, "");
  const issued = records.rowView(row({ issuer: { signer: { name: "Frozen" } } }), { ...context, signers });
  assert.equal(issued.signer, "Frozen");
});

// Every row's open control was named "Open this document".
test("each row's open control is named by its number or its draft's party, and its date", () => {
  const name = (fields) => records.openRowName(records.rowView(row(fields), context), "01/03/2026");
  assert.equal(name({ number_text: "INV-7" }), "Open INV-7, 01/03/2026");
  assert.equal(name({ status: "draft", number_text: undefined, party: { name: "Globex" } }), "Open the draft for Globex, 01/03/2026");
  assert.equal(name({ status: "draft", number_text: undefined }), "Open the draft of 01/03/2026");
  setCurrentLanguage("ar");
  assert.equal(name({ number_text: "INV-7" }), "فتح \u2068INV-7\u2069، بتاريخ \u206801/03/2026\u2069");
  setCurrentLanguage("en");
});

test("the date check of the report cards", () => {
  const cases = [
    ["", "2026-03-17", "Choose both a From date and a To date."],
    ["2026-03-01", "17/03/2026", "Choose both a From date and a To date."],
    ["2026-03-20", "2026-03-17", "The From date is after the To date. Swap them or pick a later To date."],
    ["2026-03-17", "2026-03-17", null],
    ["2026-03-01", "2026-03-17", null],
  ];
  for (const [from, to, message] of cases) assert.equal(dateRangeProblem(from, to), message, `${from}..${to}`);
});

test("verdict views of the file and code checks", () => {
  const today = "2026-03-17";
  const doc = (fields) => ({
    number_text: "QUO-0003", type_name: "Quotation", issue_date: "2026-03-01", recipient: "Bee Ltd",
    profile_name: "Acme", status: "sent", valid_until: null, ...fields,
  });
  const lead = "Issued by you, unchanged: QUO-0003, Quotation, issued 2026-03-01 to Bee Ltd, profile Acme. Status: Sent.";
  const cases = [
    [{ verdict: "issued", document: doc({ valid_until: "2026-03-16" }) }, `${lead} It expired on 2026-03-16.`, "info"],
    [{ verdict: "issued", document: doc({ valid_until: today }) }, `${lead} Valid until ${today}.`, "ok"],
    [{ verdict: "issued", document: doc({}) }, lead, "ok"],
    [{ verdict: "issued", document: doc({ status: "void", valid_until: "2026-01-01" }) },
      "Issued by you, unchanged, but voided: QUO-0003, Quotation, issued 2026-03-01 to Bee Ltd, profile Acme. It is no longer valid; if the recipient still needs one, issue a new document.", "error"],
    [{ verdict: "match", document: doc({ valid_until: "2026-04-01" }) },
      "The code matches: QUO-0003, Quotation, issued 2026-03-01 to Bee Ltd, profile Acme. Status: Sent. Valid until 2026-04-01.", "ok"],
    [{ verdict: "not_issued" }, /^Not issued from this register/, "error"],
    [{ verdict: "unidentified" }, /^This file cannot be identified from its contents: .* under Check a printed code\.$/, "info"],
    [{ verdict: "wrong_code", number_text: "INV-0007" }, /^The code does not match INV-0007\./, "error"],
    [{ verdict: "no_code_issued", number_text: "INV-0007" }, /^INV-0007 is in this register/, "error"],
    [{ verdict: "unknown_number", number_text: "INV-9" }, /^No document numbered INV-9 /, "error"],
    [{ verdict: "malformed" }, /^A check code is eight letters/, "error"],
  ];
  for (const [result, text, kind] of cases) {
    const view = verdictView(result, today);
    if (text instanceof RegExp) assert.match(view.text, text);
    else assert.equal(view.text, text);
    assert.equal(view.kind, kind, result.verdict);
  }
  const different = verdictView({ verdict: "different", document: doc({ valid_until: "2026-03-01" }) }, today);
  assert.equal(different.kind, "error");
  assert.match(different.text, /Its bytes have changed.* It expired on 2026-03-01\.$/);
  const styled = verdictView({ verdict: "different", document: doc({ issue_date: "2026-02-01", valid_until: "2026-03-01" }) }, today, "dmy");
  assert.match(styled.text, /issued 01\/02\/2026 .* It expired on 01\/03\/2026\.$/, "dates in the issuing profile's style");

  assert.equal(fileNameOf("C:\\Users\\a\\INV-0007.pdf"), "INV-0007.pdf");
  assert.equal(fileNameOf("/home/a/docs//x.pdf"), "x.pdf");
  assert.equal(fileNameOf("x.pdf"), "x.pdf");
});

test("the register's saved text takes the plural form of its count", async () => {
  const { translate } = await import("../../../src/core/text.js");
  const args = (count) => ({ path: "/r.pdf", count, voided: 0, gaps: 1 });
  setCurrentLanguage("en");
  assert.equal(translate("register.saved", args(1)), "Register saved to: /r.pdf. It lists 1 issued number, 0 of them void, and 1 never issued.");
  assert.match(translate("register.saved", args(2)), /It lists 2 issued numbers,/);
  setCurrentLanguage("ar");
  assert.match(translate("register.saved", args(2)), /يضم رقمين صادرين/);
  assert.match(translate("register.saved", args(5)), /يضم \u20685\u2069 أرقام صادرة/);
  assert.match(translate("register.saved", args(11)), /يضم \u206811\u2069 رقمًا صادرًا/);
  setCurrentLanguage("fr");
  assert.match(translate("register.saved", args(1)), /Il liste 1 numéro émis,/);
  setCurrentLanguage("en");
});

test("a row list answer reads as one record per document, its shared texts named by place", () => {
  const answer = {
    texts: ["T1", "issued", "Bee Ltd", "2026-03-02", "EUR", "overdue", "draft", "S1", "Ann"],
    rows: [
      ["d1", 0, "INV-1", 1, 0, 2, 3, 3, null, null, 8, 4, 5, 12345, null, 0],
      ["d2", 0, null, 6, 1, 2, 3, null, 3, 7, null, 4, 6, null, 1, null],
    ],
  };
  const plain = (value) => JSON.parse(JSON.stringify(value));
  const readAll = (list) => list.rows.map((v) => records.readRow(list, v));
  assert.deepEqual(plain(readAll(answer)), [
    { id: "d1", doc_type_id: "T1", number_text: "INV-1", status: "issued", duplicate_flag: false, party_name: "Bee Ltd",
      issue_date: "2026-03-02", due_date: "2026-03-02", signer_name: "Ann", currency: "EUR", derived_status: "overdue",
      total_minor: 12345, due_date_printed: false },
    { id: "d2", doc_type_id: "T1", status: "draft", duplicate_flag: true, party_name: "Bee Ltd", issue_date: "2026-03-02",
      valid_until: "2026-03-02", signer_id: "S1", currency: "EUR", derived_status: "draft", total_minor: null,
      valid_until_printed: true },
  ]);
  const [issued, draft] = readAll(answer).map((row) => records.rowView(row, { ...context, signers: [{ id: "S1", name: " Cy " }] }));
  assert.deepEqual([issued.party, issued.signer, issued.totalMinor, issued.number], ["Bee Ltd", "Ann", 12345, "INV-1"]);
  assert.deepEqual([draft.signer, draft.totalMinor, draft.number], ["Cy", null, "(draft)"]);
  // A page answer: its count and place, and its rows read the same way.
  const page = records.readPage({ total: 40, first: 38, page: answer });
  assert.deepEqual([page.total, page.first, page.rows.map((r) => r.id)], [40, 38, ["d1", "d2"]]);
  assert.deepEqual(records.readPage(null), { total: 0, first: 0, rows: [] });
});

test("a page is asked for with the search, status, chips and sort chosen, and each currency is named once", () => {
  const none = { search: "", status: "", issuedOnly: false, expiring: false, sort: null };
  const cases = [
    [{}, {}],
    [{ search: "   " }, {}],
    [{ search: "  Bee " }, { query: "Bee" }],
    [{ search: "INV", status: "overdue" }, { query: "INV", status: "overdue" }],
    [{ issuedOnly: true }, { issuedOnly: true }],
    // Expiring keeps what is valid until today plus 30 days, across a month's end.
    [{ expiring: true }, { expiringUntil: "2026-04-16" }],
    [{ sort: { key: "due", direction: "desc" } }, { sort: "due", direction: "desc" }],
  ];
  for (const [choice, members] of cases) {
    assert.deepEqual(records.pageFilter({ ...none, ...choice }, "2026-03-17"), { draftNumber: "(draft)", ...members }, JSON.stringify(choice));
  }
  const rows = [{ currency: "EUR" }, { currency: "JPY" }, { currency: "EUR" }];
  assert.deepEqual(records.currencyCodes(rows), ["EUR", "JPY"]);
  assert.deepEqual(records.currencyCodes([]), []);
  assert.equal(records.emptyListText(false), "No documents match.");
  assert.match(records.emptyListText(true), /30/);
});
