// Issuing from a list, the rules that need no page: the fields a column can
// fill and the guess from its name, the rows sent, the sentences for a list
// that cannot be read and for each problem of a check, and what a checked
// list lets the card do.

import { datePatternText, parseStyledDate, styledDateText, todayLocal } from "../../core/dates.js";
import { fileErrorText, translate } from "../../core/text.js";

export const batchRowLimit = 500;
// The most cells one line of a list may hold (the reader refuses more).
const batchCellLimit = 256;

// Field, label key, and the normalised column names the guess takes.
const fieldTable = [
  ["party_name", "batch.fieldPartyName", "name recipient recipientname fullname client clientname customer customername party to"],
  ["party_address", "document.fieldAddress", "address postaladdress recipientaddress"],
  ["party_email", "document.fieldEmail", "email emailaddress mail"],
  ["party_phone", "document.fieldPhone", "phone telephone mobile tel phonenumber"],
  ["party_tax_id", "document.fieldTaxId", "taxid vat vatnumber trn taxnumber"],
  ["reference", "document.field.reference", "reference ref yourreference yourref ponumber"],
  ["issue_date", "document.fieldIssueDate", "issuedate date dateofissue"],
  ["due_date", "document.field.due_date", "duedate due"],
  ["valid_until", "document.field.valid_until", "validuntil validto expires expiry expirydate expirationdate validity"],
  ["notes", "document.fieldNotes", "notes note message comments comment"],
];

export const batchFields = fieldTable.map(([field]) => field);
const labelKeys = Object.fromEntries(fieldTable.map(([field, key]) => [field, key]));
const takenNames = Object.fromEntries(fieldTable.map(([field, , names]) => [field, names.split(" ")]));

// The fields a list may fill for a type whose layout prints `prints` (the
// program's `printed_fields`): a due date and a reference only where they
// are printed, a validity also on a letter or certificate, which the check
// screen reads. The party's fields and the notes are always offered.
export function offeredFields(prints, isWordingType = false) {
  const { due_date, valid_until, reference } = prints.fields;
  const offered = { due_date, valid_until: valid_until || isWordingType, reference };
  return batchFields.filter((field) => offered[field] ?? true);
}

export function fieldLabel(field) {
  return labelKeys[field] ? translate(labelKeys[field]) : "";
}

export function normaliseColumnName(name) {
  return String(name ?? "").toLowerCase().replace(/[^a-z0-9]/g, "");
}

// One entry per column: the first of `fields`, in field order, that no
// earlier column took and that knows the column's name; else null (ignored).
export function autoMapping(headers, fields = batchFields) {
  const taken = new Set();
  return (headers ?? []).map((header) => {
    const name = normaliseColumnName(header);
    const field = fields.find((f) => !taken.has(f) && takenNames[f].includes(name)) ?? null;
    if (field) taken.add(field);
    return field;
  });
}

// Gives `field` to column `at`, taking it from whichever column had it.
export function remap(mapping, at, field) {
  return mapping.map((current, i) => {
    if (i === at) return field || null;
    return field && current === field ? null : current;
  });
}

const dateFields = new Set(["issue_date", "due_date", "valid_until"]);

// A spreadsheet writes dates as the user reads them, in the profile's date
// style: such a cell goes out as "YYYY-MM-DD", the one form the back end
// checks and stores. A cell that names no date goes as it came, so that the
// check names it.
function dateCell(text, dateStyle) {
  const iso = parseStyledDate(text, dateStyle);
  return iso === null ? text : iso;
}

export function batchRows(list, mapping, dateStyle) {
  return (list?.rows ?? []).map((cells) => {
    const row = {};
    mapping.forEach((field, i) => {
      if (!field) return;
      const cell = cells[i] ?? "";
      row[field] = dateFields.has(field) ? dateCell(cell, dateStyle) : cell;
    });
    return row;
  });
}

export function columnName(headers, i) {
  const name = headers?.[i] ?? "";
  return String(name).trim() === "" ? translate("batch.unnamedColumn", { n: i + 1 }) : name;
}

export function ignoredNote(headers, mapping) {
  const ignored = mapping.map((field, i) => (field ? null : columnName(headers, i))).filter((name) => name !== null);
  return ignored.length === 0 ? translate("batch.noneIgnored") : translate("batch.ignored", { columns: ignored.join(", ") });
}

// A list the back end cannot read is refused with the kind "BatchList", its
// code, line and reason in the detail; any other refusal is said as the
// file's error.
export function readFailureText(error) {
  const text = String(error?.message ?? error);
  const detail = error?.kind === "BatchList" ? (error.detail ?? {}) : {};
  const line = String(detail.line ?? "");
  switch (detail.code) {
    case "empty":
      return translate("batch.listEmpty");
    case "too-large":
      return translate("batch.listTooLarge", { max: batchRowLimit });
    case "not-text":
      return translate("batch.listNotText");
    case "too-many-rows":
      return translate("batch.listTooManyRows", { max: batchRowLimit });
    case "too-many-cells":
      return translate("batch.listTooManyCells", { line, max: batchCellLimit });
    case "unclosed-quote":
      return translate("batch.listUnclosedQuote", { line });
    case "unreadable":
      return translate("batch.listUnreadable", { error: fileErrorText(String(detail.reason ?? "")) });
    default:
      return translate("batch.listUnreadable", { error: fileErrorText(text) });
  }
}

const problemKeys = {
  no_rows: "batch.problemNoRows",
  too_many_rows: "batch.problemTooMany",
  missing_name: "batch.problemMissingName",
  bad_date: "batch.problemBadDate",
  bad_email: "batch.problemBadEmail",
};

// A value from the list keeps its own direction inside a sentence of the
// other direction (an e-mail address in Arabic text).
export const isolate = (text) => `\u2068${text ?? ""}\u2069`;

// A date that does not read is named with the pattern of the profile's
// date style and today in it.
export function problemText(problem, dateStyle) {
  const key = problemKeys[problem?.code];
  const values = {
    row: problem?.row, field: problem?.field ? fieldLabel(problem.field) : "", value: isolate(problem?.value),
    count: problem?.value, max: batchRowLimit,
    pattern: datePatternText(dateStyle), example: styledDateText(todayLocal(), dateStyle),
  };
  return key ? translate(key, values) : String(problem?.code ?? "");
}

// The example in the placeholder is CSV data, not prose: its column names
// are ones the guess knows, and its commas must stay commas in every language.
export const pasteExample = "Name,Email,Reference\nHarbour Lights Café,accounts@example.com,R-101";

export const errorText = (error) => fileErrorText(String(error?.message ?? error));

// A row of a list holds no lines: a type whose documents are paid or bought
// from, or whose layout prints a line table, would be issued with nothing on
// them, and the back end refuses it, so such a type is not offered a list.
const printsLineTable = (layout) =>
  Array.isArray(layout?.blocks) && layout.blocks.some((block) => block?.kind === "line_table" && !block.hidden);

export const listCanIssue = (type) =>
  type?.purpose !== "sales" && type?.purpose !== "purchase" && !printsLineTable(type?.layout);

// The back end's refusal of a type a list cannot issue, said in the user's
// language with the type's name; any other error as the check failure says it.
export const checkErrorText = (error) =>
  error?.kind === "BatchNeedsLines"
    ? translate("batch.needsLines", { type: error.detail?.type ?? "" })
    : translate("batch.checkFailed", { error: errorText(error) });
