// The batch card's pure parts: the guessed mapping, moving a field between
// columns, the rows sent with their dates read in the profile's style, the
// read-failure and problem texts, and the types a list can issue.

import assert from "node:assert/strict";
import { register } from "node:module";
import test from "node:test";

import { CommandRejection } from "../../../src/core/rejection.js";
import { installKindNames } from "../../../src/core/kinds.js";
import { installTables, setCurrentLanguage, translate } from "../../../src/core/text.js";
import { interfaceTables, labelTables } from "../../tables.js";

installTables(interfaceTables);
installKindNames(labelTables);
register("../../bridge-hook.js", import.meta.url);
const { autoMapping, batchRows, checkErrorText, fieldLabel, ignoredNote, listCanIssue, problemText, readFailureText, remap } = await import("../../../src/screens/types/batchrules.js");
const { todayLocal } = await import("../../../src/screens/document/docrules.js");
const { styledDateText } = await import("../../../src/core/dates.js");

test("the guess maps known column names, each field once, in column order", () => {
  const cases = [
    [["Full Name", "E-mail", "Your Ref."], ["party_name", "party_email", "reference"]],
    [["Name", "Client"], ["party_name", null]],
    [["Due", "Date", "Issue Date"], ["due_date", "issue_date", null]],
    [["TRN", "Tel", "Expiry", "Comments", "Postal address", "PO number"],
      ["party_tax_id", "party_phone", "valid_until", "notes", "party_address", "reference"]],
    [["", "Amount", "名前"], [null, null, null]],
  ];
  for (const [headers, mapping] of cases) assert.deepEqual(autoMapping(headers), mapping, headers.join("|"));
});

test("choosing a field for a column takes it from the other column", () => {
  assert.deepEqual(remap(["party_name", null, "reference"], 1, "party_name"), [null, "party_name", "reference"]);
  assert.deepEqual(remap(["party_name", "reference"], 0, null), [null, "reference"]);
  assert.deepEqual(remap(["party_name", "reference"], 1, "notes"), ["party_name", "notes"]);
});

test("rows carry the mapped columns, short rows filled with empty text", () => {
  const list = { headers: ["Name", "Skip", "Email"], rows: [["Ann", "x", "a@example.com"], ["Bo"]] };
  assert.deepEqual(batchRows(list, ["party_name", null, "party_email"]), [
    { party_name: "Ann", party_email: "a@example.com" },
    { party_name: "Bo", party_email: "" },
  ]);
});

// A spreadsheet saves dates as its user reads them: the back end takes only
// "YYYY-MM-DD", so each date cell goes out in that form, read in the
// profile's style; a cell that reads in no form goes as it came.
test("date cells go out as year-month-day, read in the profile's date style", () => {
  const cases = [
    ["dmy", "20/12/2026", "2026-12-20"],
    ["dmy", " 05.03.2026 ", "2026-03-05"],
    ["mdy", "12/20/2026", "2026-12-20"],
    ["mdy", "03/05/2026", "2026-03-05"],
    ["ymd", "2026/12/20", "2026-12-20"],
    ["d_month_yyyy", "5 March 2026", "2026-03-05"],
    ["d_month_yyyy", "20 Dec 2026", "2026-12-20"],
    ["dmy", "٢٠/١٢/٢٠٢٦", "2026-12-20"],
    ["mdy", "2026-12-20", "2026-12-20"],
    ["dmy", "", ""],
    // Not a date in the style: sent as typed, for the check to name.
    ["dmy", "12/20/2026", "12/20/2026"],
    ["ymd", "20/12/2026", "20/12/2026"],
    ["dmy", "31/02/2026", "31/02/2026"],
    ["dmy", "soon", "soon"],
  ];
  const list = (cell) => ({ headers: ["Name", "Issued", "Due", "Valid", "Ref"], rows: [["Ann", cell, cell, cell, cell]] });
  const mapping = ["party_name", "issue_date", "due_date", "valid_until", "reference"];
  for (const [style, cell, sent] of cases) {
    assert.deepEqual(batchRows(list(cell), mapping, style), [
      { party_name: "Ann", issue_date: sent, due_date: sent, valid_until: sent, reference: cell },
    ], `${style} ${cell}`);
  }
});

test("the ignored-columns note names unnamed columns by position", () => {
  setCurrentLanguage("en");
  assert.equal(ignoredNote(["Name", "", "Extra"], ["party_name", null, null]), "Ignored, not printed: Column 2, Extra.");
  assert.equal(ignoredNote(["Name"], ["party_name"]), "Every column fills a field.");
});

test("read failures say what went wrong in the user's terms", () => {
  setCurrentLanguage("en");
  // As the back end answers: the code's text, and its parts in the detail.
  const refused = (text) => {
    const [, code, rest = null] = /^list:([a-z-]+)(?::(.*))?$/su.exec(text) ?? [];
    const line = code === "unreadable" ? null : rest;
    return new CommandRejection(text, "BatchList", { code, line, reason: code === "unreadable" ? rest : null });
  };
  assert.match(readFailureText(refused("list:empty")), /^The list is empty\./);
  assert.match(readFailureText(refused("list:too-large")), /too large for a list of 500 rows/);
  assert.match(readFailureText(refused("list:not-text")), /not CSV text/);
  assert.equal(readFailureText(refused("list:too-many-rows")),
    "This list has more than 500 rows, the most one batch issues. Split it into lists of 500 rows or fewer, then read each one.");
  assert.match(readFailureText(refused("list:too-many-cells:7")), /^Line 7 holds more than 256 columns\./);
  assert.equal(readFailureText(refused("list:unclosed-quote:4")),
    "A quoted value that starts on line 4 never closes. Add the closing quote mark on that line, then read the list again.");
  assert.equal(readFailureText(refused("list:unreadable:No such file")),
    "The file could not be read: No such file Check it still exists and is not open elsewhere, then try again.");
  assert.match(readFailureText(new CommandRejection("something else")), /could not be read: something else /);
});

test("a read failure's kind, not its words, picks what is said", () => {
  setCurrentLanguage("en");
  // The same words from elsewhere (a file named so, a framework text) are
  // the file's error, said as they came.
  for (const kind of [null, "Io", "Message"]) {
    assert.equal(readFailureText(new CommandRejection("list:empty", kind)),
      "The file could not be read: list:empty Check it still exists and is not open elsewhere, then try again.");
  }
  assert.match(readFailureText(new CommandRejection("list:empty", "BatchList", { code: "empty" })), /^The list is empty\./);
  // The detail decides, whatever the words say.
  assert.match(readFailureText(new CommandRejection("list:empty", "BatchList", { code: "not-text" })), /not CSV text/);
});

test("the count of a list's columns follows the language's plural rules", () => {
  const read = (rows, columns) => translate("batch.listRead", { count: rows, columns: translate("batch.columnCount", { count: columns }) });
  setCurrentLanguage("en");
  assert.match(read(3, 1), /^Read 3 rows in 1 column\./);
  assert.match(read(1, 4), /^Read 1 row in 4 columns\./);
  setCurrentLanguage("fr");
  assert.match(read(2, 1), /^2 lignes lues sur 1 colonne\./);
  setCurrentLanguage("ar");
  assert.match(read(3, 2), /\(الأعمدة: عمودان\)/);
  setCurrentLanguage("en");
});

test("problems name the row, the field's label and the value; a bad date the profile's pattern", () => {
  setCurrentLanguage("en");
  for (const [style, pattern] of [["dmy", "DD/MM/YYYY"], ["mdy", "MM/DD/YYYY"], ["ymd", "YYYY-MM-DD"], ["d_month_yyyy", "D Month YYYY"]]) {
    assert.equal(problemText({ row: 3, field: "due_date", code: "bad_date", value: "31/12" }, style),
      `Row 3: ${fieldLabel("due_date")} "\u206831/12\u2069" is not a date. Write it as ${pattern}, for example ${styledDateText(todayLocal(), style)}.`);
  }
  assert.equal(problemText({ row: 2, field: "party_name", code: "missing_name", value: "" }),
    "Row 2: Recipient name is empty. Type who this document is for in that row.");
  assert.equal(problemText({ row: 0, code: "too_many_rows", value: "501" }),
    "The list has 501 rows; one batch issues at most 500. Split it into lists of 500 rows or fewer.");
  assert.equal(problemText({ row: 0, code: "no_rows", value: "" }),
    "The list has column names but no rows under them. Add one row per document.");
  setCurrentLanguage("ar");
  assert.match(problemText({ row: 2, field: "party_email", code: "bad_email", value: "x@" }), /الصف 2/);
  setCurrentLanguage("en");
});

test("a list issues the types whose documents need no lines", () => {
  const table = (hidden) => ({ blocks: [{ id: "b6", kind: "line_table", props: {}, ...(hidden ? { hidden } : {}) }] });
  const notes = { blocks: [{ id: "b1", kind: "notes", props: {} }] };
  const cases = [
    ["other", notes, true], ["estimate", notes, true], ["credit", undefined, true],
    ["sales", notes, false], ["purchase", notes, false],
    // A line table would print empty with a total of nothing; a hidden one prints nothing.
    ["estimate", table(false), false], ["other", table(false), false], ["other", table(true), true],
  ];
  for (const [purpose, layout, can] of cases) assert.equal(listCanIssue({ purpose, layout }), can, `${purpose} ${JSON.stringify(layout)}`);
});

test("the check says in the user's language that a type a list cannot issue needs lines", () => {
  const refusal = new CommandRejection("Documents of this type need lines; a list cannot give them.", "BatchNeedsLines", { type: "Estimate" });
  assert.equal(checkErrorText(refusal), "Documents of Estimate have a line table, which a list cannot fill: issue them one by one.");
  setCurrentLanguage("ar");
  assert.match(checkErrorText(refusal), /Estimate/u);
  setCurrentLanguage("en");
  assert.match(checkErrorText(new CommandRejection("disk gone", "Io")), /^Could not check the list: disk gone\./u);
});
