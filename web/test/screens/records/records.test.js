// The records screen's rules (sort, expiring window, totals), the report
// cards' date check and the check screen's verdicts, without a browser.

import assert from "node:assert/strict";
import { register } from "node:module";
import test from "node:test";

import { installTables, setCurrentLanguage } from "../../../src/core/text.js";
import { interfaceTables } from "../../tables.js";

register("../../bridge-hook.js", import.meta.url);
const records = { ...(await import("../../../src/screens/records/recordrules.js")), ...(await import("../../../src/screens/records/sortkeys.js")) };
const { dateRangeProblem } = await import("../../../src/screens/records/reports.js");
const { fileNameOf, verdictView } = await import("../../../src/screens/check/checkrules.js");
const { addDaysText } = await import("../../../src/core/dates.js");
const { certificateTypeId, documentRow, invoiceTypeId, manyRows, rowList, rowRecord } = await import("../../records-rows.js");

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
const views = (rows) => rows.map((r) => records.rowView(r, context));
const numbers = (list) => list.map((v) => v.doc.number_text ?? v.doc.id);
const sortKeysOf = (list, key) => records.sortKeys(list.map((view) => records.sortValue(view, key)));
const sorted = (list, { key, direction }, keys) =>
  Array.from(records.sortOrder(keys ?? sortKeysOf(list, key), direction), (place) => list[place]);

test("sorting: numbers in numeric order, statuses in their order, empty values last both ways", () => {
  const byNumber = views(["INV-10", "inv-9", "INV-100", "ÉXP-1"].map((n) => row({ number_text: n })));
  assert.deepEqual(numbers(sorted(byNumber, { key: "number", direction: "asc" })),
    ["ÉXP-1", "inv-9", "INV-10", "INV-100"]);
  assert.deepEqual(numbers(sorted(byNumber, { key: "number", direction: "desc" })),
    ["INV-100", "INV-10", "inv-9", "ÉXP-1"]);

  const statuses = ["void", "paid", "draft", "overdue", "issued", "part_paid", "sent"];
  const byStatus = views(statuses.map((s) => row({ id: s, derived_status: s })));
  assert.deepEqual(numbers(sorted(byStatus, { key: "status", direction: "asc" })),
    ["draft", "issued", "sent", "paid", "part_paid", "overdue", "void"]);

  const byDue = views([
    row({ id: "none-1" }), row({ id: "b", due_date: "2026-04-02" }), row({ id: "none-2" }),
    row({ id: "a", due_date: "2026-04-01" }),
  ]);
  assert.deepEqual(numbers(sorted(byDue, { key: "due", direction: "asc" })), ["a", "b", "none-1", "none-2"]);
  assert.deepEqual(numbers(sorted(byDue, { key: "due", direction: "desc" })), ["b", "a", "none-1", "none-2"]);

  // Totals compare as numbers; a letter without a total goes last.
  const byTotal = views([
    row({ id: "t900", total_minor: 900 }), row({ id: "t10000", total_minor: 10000 }),
    row({ id: "letter", total_minor: 0, lines: [], layout: { blocks: [{ kind: "title" }] } }),
  ]);
  assert.deepEqual(numbers(sorted(byTotal, { key: "total", direction: "asc" })), ["t900", "t10000", "letter"]);
  assert.deepEqual(numbers(sorted(byTotal, { key: "total", direction: "desc" })), ["t10000", "t900", "letter"]);

  // Equal values keep the list's order in either direction.
  const ties = views([row({ id: "x", issue_date: "2026-01-01" }), row({ id: "y", issue_date: "2026-01-01" })]);
  assert.deepEqual(numbers(sorted(ties, { key: "issue", direction: "desc" })), ["x", "y"]);

  // Texts equal but for case and accents are ties too, and keys worked out
  // once serve both directions.
  const byParty = views(["bée", "Al", "", "BEE", "al", "Bee"].map((name, at) => row({ id: `p${at}`, party: { name } })));
  const keys = sortKeysOf(byParty, "party");
  assert.deepEqual(numbers(sorted(byParty, { key: "party", direction: "asc" }, keys)),
    ["p1", "p4", "p0", "p3", "p5", "p2"]);
  assert.deepEqual(numbers(sorted(byParty, { key: "party", direction: "desc" }, keys)),
    ["p0", "p3", "p5", "p1", "p4", "p2"]);

  assert.deepEqual(records.nextSort(null, "due"), { key: "due", direction: "asc" });
  assert.deepEqual(records.nextSort({ key: "due", direction: "asc" }, "due"), { key: "due", direction: "desc" });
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
  const kept = (chips) => records.narrowRows(all, chips, today).map((v) => v[0]);
  assert.deepEqual(kept({ issuedOnly: false, expiring: false }), ["d", "i", "s", "v", "x"]);
  assert.deepEqual(kept({ issuedOnly: true, expiring: false }), ["i", "s", "v", "x"]);
  assert.deepEqual(kept({ issuedOnly: true, expiring: true }), ["s"]);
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
      ["d1", 0, "INV-1", 1, 0, 2, 3, 3, null, null, 8, 4, 5, 12345],
      ["d2", 0, null, 6, 1, 2, 3, null, 3, 7, null, 4, 6, null],
    ],
  };
  const plain = (value) => JSON.parse(JSON.stringify(value));
  const readAll = (list) => list.rows.map((v) => records.readRow(list, v));
  assert.deepEqual(plain(readAll(answer)), [
    { id: "d1", doc_type_id: "T1", number_text: "INV-1", status: "issued", duplicate_flag: false, party_name: "Bee Ltd",
      issue_date: "2026-03-02", due_date: "2026-03-02", signer_name: "Ann", currency: "EUR", derived_status: "overdue",
      total_minor: 12345 },
    { id: "d2", doc_type_id: "T1", status: "draft", duplicate_flag: true, party_name: "Bee Ltd", issue_date: "2026-03-02",
      valid_until: "2026-03-02", signer_id: "S1", currency: "EUR", derived_status: "draft", total_minor: null },
  ]);
  const [issued, draft] = readAll(answer).map((row) => records.rowView(row, { ...context, signers: [{ id: "S1", name: " Cy " }] }));
  assert.deepEqual([issued.party, issued.signer, issued.totalMinor, issued.number], ["Bee Ltd", "Ann", 12345, "INV-1"]);
  assert.deepEqual([draft.signer, draft.totalMinor, draft.number], ["Cy", null, "(draft)"]);
  assert.deepEqual(readAll(records.readRowTable({ texts: [], rows: [] })), []);
  assert.deepEqual(records.readRowTable(null), { texts: [], rows: [] });
});

test("each column's sort keys read from the compact rows equal those of the rows' views", () => {
  const signers = [{ id: "S1", name: " Ada " }, { id: "S2", name: "Bo" }];
  const whole = [
    ...manyRows(60),
    documentRow({ id: "x1", status: "draft", derived_status: "draft", number_text: undefined, signer_id: "S2" }),
    documentRow({ id: "x2", status: "draft", derived_status: "draft", number_text: undefined, signer_id: "gone" }),
    documentRow({ id: "x3", number_text: "INV-7", issuer: { signer: { name: " Frozen " } }, doc_type_id: "unknown" }),
    documentRow({ id: "x4", number_text: "INV-8", issuer: {}, total_minor: null, party: { name: "" } }),
  ];
  const list = rowList(whole.map(rowRecord));
  const withTypes = { typeNames: new Map([[invoiceTypeId, "Invoice"], [certificateTypeId, "Certificate"]]), signers };
  const rowViews = list.rows.map((v) => records.rowView(records.readRow(list, v), withTypes));
  for (const { key } of records.recordColumns) {
    const keys = records.columnKeys(list, key, withTypes);
    assert.deepEqual(keys, records.sortKeys(rowViews.map((view) => records.sortValue(view, key))), key);
    assert.ok(new Set(keys).size > 1, `${key} tells rows apart`);
  }
});

test("number texts rank as the collator ranks them, through runs of digits or by the collator itself", () => {
  // Each list is ranked by the quick path where it holds and by the
  // collator where it does not; both must give the collator's ranks.
  const lists = {
    "a sequence and its drafts": ["INV-10", "INV-9", "(draft)", "INV-100", "(draft)", "INV-09"],
    "case and accents": ["inv-7", "INV-7", "ÉXP-1", "exp-2", "Exp-10"],
    "a prefix that took a year later": ["INV-12", "INV-2026-5", "INV-2026", "INV-3000", "INV-2027", "INV-2026-12"],
    "texts that start with digits or have none": ["12", "A1", "11", "13", "", null, "Z", "007"],
    "one text the start of another": ["INV-12", "INV-12-A", "INV-12a", "INV-1", "INV-"],
    "punctuation before digits": ["INV--3", "INV-12", "INV 7", "INV-7"],
    "digits of another script": ["INV-٣", "INV-3", "INV-٣4", "X٣12", "X٣5", "X٣05"],
    "an invisible mark between digits": ["1\u200B2", "11", "13"],
    "a number past exact whole numbers": ["X-99999999999999999999", "X-100000000000000000000", "X-5"],
    "runs too large to pack into one number": ["A1B2C3D4E5F6G7H8", "A999999B999999C9", "A1B2C3D4E5F6G7H9", "A1B2"],
    "a counter with more leading zeros than digits are read": ["INV-0000000000000000007", "INV-8", "INV-07"],
    "counters too large to pack with their places": ["A-999999999999999", "B-1", "C-2", "A-5", "B-999999999999998"],
  };
  for (const [name, values] of Object.entries(lists)) {
    assert.deepEqual(records.numberTextKeys(values), records.sortKeys(values), name);
  }
  // Lists made of prefixes, separators and numbers with leading zeros.
  const parts = ["INV-", "inv-", "CRT-", "-", "", "A", "Ä", "2026-", "x", "/"];
  let seed = 7;
  const next = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  for (let round = 0; round < 300; round += 1) {
    const values = Array.from({ length: 25 }, () => {
      let text = "";
      for (let run = 1 + next(4); run > 0; run -= 1) {
        text += next(2) ? parts[next(parts.length)] : "0".repeat(next(3)) + String(next(3) ? next(60) : next(5000));
      }
      return text;
    });
    assert.deepEqual(records.numberTextKeys(values), records.sortKeys(values), JSON.stringify(values));
  }
});

test("the list is asked for a search of more than spaces and a chosen status, and names each currency once", () => {
  const cases = [
    { search: "", status: "", filter: {} },
    { search: "   ", status: "", filter: {} },
    { search: "  Bee ", status: "", filter: { query: "Bee" } },
    { search: "INV", status: "overdue", filter: { query: "INV", status: "overdue" } },
    { search: "", status: "void", filter: { status: "void" } },
  ];
  for (const c of cases) assert.deepEqual(records.listFilter(c.search, c.status), c.filter, JSON.stringify(c));
  const table = records.readRowTable(rowList([
    rowRecord(documentRow({ id: "a", currency: "EUR" })),
    rowRecord(documentRow({ id: "b", currency: "JPY" })),
    rowRecord(documentRow({ id: "c", currency: "EUR" })),
  ]));
  assert.deepEqual(records.currencyCodes(table, table.rows), ["EUR", "JPY"]);
  assert.deepEqual(records.currencyCodes(table, []), []);
  assert.equal(records.emptyListText(false), "No documents match.");
  assert.match(records.emptyListText(true), /30/);
});
