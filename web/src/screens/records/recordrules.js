// The records screen's rules that need no page: the list's columns, how a
// row of `list_document_page` is read and shown, which rows the chips keep,
// what each column sorts by, and what a page of the list is asked with.

import { addDaysText } from "../../core/dates.js";
import { documentSignerName } from "../../core/signers.js";
import { translate } from "../../core/text.js";
import { statusCodes, statusName } from "../../core/statuses.js";

export const expiringDays = 30;

export const recordColumns = Object.freeze([
  { key: "number", header: "records.col.number" },
  { key: "type", header: "records.col.type" },
  { key: "party", header: "records.col.party" },
  { key: "issue", header: "records.col.issue" },
  { key: "due", header: "records.col.due" },
  { key: "valid", header: "records.col.validUntil" },
  { key: "signer", header: "records.col.signedBy" },
  { key: "total", header: "records.col.total", numeric: true },
  { key: "status", header: "records.col.status" },
]);

// Letters and certificates: a layout that prints no totals and no lines.
export function rowHasTotal(row) {
  if (row.total_minor === null || row.total_minor === undefined) return false;
  const blocks = row.layout?.blocks ?? [];
  const printsTotals = blocks.some((block) => block.kind === "totals" && !block.hidden);
  const lines = row.lines ?? [];
  return !(blocks.length > 0 && !printsTotals && lines.length === 0);
}

// Places of a row's members in a row of a page (the form of
// `list_document_rows`). Each row names its shared texts by their place in
// the answer's "texts".
const at = Object.freeze({
  id: 0, type: 1, number: 2, status: 3, duplicate: 4, party: 5, issue: 6, due: 7, valid: 8,
  signerId: 9, signerName: 10, currency: 11, derived: 12, total: 13, validPrinted: 14, duePrinted: 15,
});

const flag = (value) => (value === null || value === undefined ? undefined : value === 1);

// The answer of `list_document_page` as the screen keeps it: how many rows
// the list holds, the place of the first one sent, and those rows as
// records.
export function readPage(answer) {
  const texts = answer?.page?.texts ?? [];
  const rows = (answer?.page?.rows ?? []).map((v) => readRow({ texts }, v));
  return { total: answer?.total ?? rows.length, first: answer?.first ?? 0, rows };
}

// One row of the table as a record with the members of a row (an absent
// text is left undefined, the duplicate mark a boolean).
export function readRow({ texts }, v) {
  const text = (place) => (place === null || place === undefined ? undefined : texts[place]);
  return {
    id: v[at.id],
    doc_type_id: text(v[at.type]),
    number_text: v[at.number] ?? undefined,
    status: text(v[at.status]),
    duplicate_flag: v[at.duplicate] === 1,
    party_name: text(v[at.party]),
    issue_date: text(v[at.issue]),
    due_date: text(v[at.due]),
    valid_until: text(v[at.valid]),
    signer_id: text(v[at.signerId]),
    signer_name: text(v[at.signerName]),
    currency: text(v[at.currency]),
    derived_status: text(v[at.derived]),
    total_minor: v[at.total] ?? null,
    valid_until_printed: flag(v[at.validPrinted]),
    due_date_printed: flag(v[at.duePrinted]),
  };
}

// The signer a row names. A row of a page carries the name
// frozen into an issued document; a whole document carries its snapshot.
function rowSignerName(row, signers) {
  if (row.status === "draft" || !Object.hasOwn(row, "party_name")) return documentSignerName(row, signers);
  return typeof row.signer_name === "string" ? row.signer_name.trim() : "";
}

// A view of one row of a page (the compact record the screen loads) or of
// a whole document with its list members.
export function rowView(row, { typeNames, signers }) {
  return {
    doc: row,
    number: row.number_text ?? translate("common.draftNumber"),
    type: typeNames.get(row.doc_type_id) ?? "",
    party: row.party_name ?? row.party?.name ?? "",
    issue: row.issue_date ?? "",
    due: row.due_date ?? "",
    valid: row.valid_until ?? "",
    signer: rowSignerName(row, signers),
    totalMinor: rowHasTotal(row) ? row.total_minor : null,
    currency: row.currency,
    status: row.derived_status,
  };
}

// The name of a row's open control: the document's number and date, or for
// a draft its party and date, so that a list of them is told apart by ear.
export function openRowName(view, dateText) {
  if (view.doc.number_text) return translate("records.openNamed", { number: view.doc.number_text, date: dateText });
  if (view.party.trim() !== "") return translate("records.openDraftNamed", { party: view.party, date: dateText });
  return translate("records.openDraftUnnamed", { date: dateText });
}

// The stored status, not the derived one: a paid invoice is still issued.
// A valid-until date its own layout does not print (an invoice copied from
// an estimate) is no validity the customer was told of.
export function isExpiringSoon(row, today, days = expiringDays) {
  if (row.status !== "issued" && row.status !== "sent") return false;
  const until = row.valid_until;
  if (!until || row.valid_until_printed === false) return false;
  const last = addDaysText(new Date(`${today}T12:00:00`), days);
  return until >= today && until <= last;
}

function statusRank(status) {
  const rank = statusCodes.indexOf(status);
  return rank < 0 ? statusCodes.length : rank;
}

// What a row view is sorted by in a column.
export function sortValue(view, key) {
  if (key === "status") return statusRank(view.status);
  if (key === "total") return view.totalMinor;
  return view[key];
}

export function pillText(status) {
  return statusCodes.includes(status) ? statusName(status) : String(status).replace("_", " ");
}


// The sort after a click on a column's header: that column again turns
// the other way, any other starts ascending.
export function nextSort(sort, key) {
  if (sort?.key === key) return { key, direction: sort.direction === "asc" ? "desc" : "asc" };
  return { key, direction: "asc" };
}

// The members `list_document_page` is asked with for the screen's search
// (sent when it is more than spaces), status choice, chips and sort, on
// the day `today`: "Expiring" keeps what is valid until today plus
// `expiringDays` at the latest.
export function pageFilter({ search, status, issuedOnly, expiring, sort }, today) {
  const page = { draftNumber: translate("common.draftNumber") };
  const query = search.trim();
  if (query !== "") page.query = query;
  if (status !== "") page.status = status;
  if (issuedOnly) page.issuedOnly = true;
  if (expiring) page.expiringUntil = addDaysText(new Date(`${today}T12:00:00`), expiringDays);
  if (sort) Object.assign(page, { sort: sort.key, direction: sort.direction });
  return page;
}

// What the empty list says: the chip for documents expiring soon has a
// sentence of its own.
export function emptyListText(expiring) {
  return expiring
    ? translate("records.noneExpiring", { days: expiringDays })
    : translate("records.noMatch");
}

// The currency codes of `rows`, each once, in the order the rows first
// name them.
export function currencyCodes(rows) {
  return [...new Set(rows.map((row) => row.currency))];
}
