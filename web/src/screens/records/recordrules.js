// The records screen's rules that need no page: the list's columns, how a
// row of `list_document_rows` is read and shown, which rows the chips keep,
// what each column sorts by, and the filter the list is asked for.

import { addDaysText } from "../../core/dates.js";
import { documentSignerName } from "../../core/signers.js";
import { numberTextKeys, sortKeys } from "./sortkeys.js";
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

// Places of a row's members in a `list_document_rows` row. Each row names
// its shared texts by their place in the answer's "texts".
const at = Object.freeze({
  id: 0, type: 1, number: 2, status: 3, duplicate: 4, party: 5, issue: 6, due: 7, valid: 8,
  signerId: 9, signerName: 10, currency: 11, derived: 12, total: 13, validPrinted: 14,
});

// The answer of `list_document_rows` as the screen keeps it: the rows stay
// the arrays the answer holds and a row becomes a record only when it is
// drawn, so a hundred thousand documents cost their parse and little more.
export function readRowTable(answer) {
  return { texts: answer?.texts ?? [], rows: answer?.rows ?? [] };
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
    valid_until_printed: v[at.validPrinted] === null || v[at.validPrinted] === undefined ? undefined : v[at.validPrinted] === 1,
  };
}

// The signer a row names. A row of `list_document_rows` carries the name
// frozen into an issued document; a whole document carries its snapshot.
function rowSignerName(row, signers) {
  if (row.status === "draft" || !Object.hasOwn(row, "party_name")) return documentSignerName(row, signers);
  return typeof row.signer_name === "string" ? row.signer_name.trim() : "";
}

// A view of one row of `list_document_rows` (the compact record the screen
// loads) or of a whole document with its list members.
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

// The rows of the table the chips keep.
export function narrowRows({ texts, rows }, { issuedOnly, expiring }, today) {
  let kept = rows;
  if (issuedOnly) kept = kept.filter((v) => texts[v[at.derived]] !== "draft");
  if (expiring) {
    kept = kept.filter((v) => isExpiringSoon({
      status: texts[v[at.status]], valid_until: texts[v[at.valid]], valid_until_printed: v[at.validPrinted] === 1,
    }, today));
  }
  return kept;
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

// The sort keys (see sortKeys) of `rows` in a column, read from the rows
// themselves: the same keys as those of the rows' views, but a value shared
// by many rows (a party, a date, a status) is worked out and ranked once.
export function columnKeys({ texts, rows }, key, { typeNames, signers }) {
  const text = (place) => (place === null || place === undefined ? undefined : texts[place]);
  if (key === "number") {
    const draft = translate("common.draftNumber");
    return numberTextKeys(rows.map((v) => v[at.number] ?? draft));
  }
  if (key === "total") return sortKeys(rows.map((v) => v[at.total] ?? null));
  // A shared value is named by its text's place, or by the slot after the
  // last place when the row has none; a draft's signer by its signer id's
  // slot in a second run of slots.
  const none = texts.length;
  const slot = (place) => (place === null || place === undefined ? none : place);
  const draftPlace = texts.indexOf("draft");
  const shared = {
    type: [(v) => slot(v[at.type]), (v) => typeNames.get(text(v[at.type])) ?? ""],
    party: [(v) => slot(v[at.party]), (v) => text(v[at.party]) ?? ""],
    issue: [(v) => slot(v[at.issue]), (v) => text(v[at.issue]) ?? ""],
    due: [(v) => slot(v[at.due]), (v) => text(v[at.due]) ?? ""],
    valid: [(v) => slot(v[at.valid]), (v) => text(v[at.valid]) ?? ""],
    status: [(v) => slot(v[at.derived]), (v) => statusRank(text(v[at.derived]))],
    // A draft names its signer by id, an issued document by its frozen name.
    signer: [
      (v) => (v[at.status] === draftPlace ? none + 1 + slot(v[at.signerId]) : slot(v[at.signerName])),
      (v) => rowSignerName(readRow({ texts }, v), signers),
    ],
  }[key];
  if (!shared) return sortKeys(rows.map(() => null));
  const [slotOf, valueOf] = shared;
  const idOfSlot = new Int32Array(2 * (none + 1)).fill(-1);
  const values = [];
  const ids = new Int32Array(rows.length);
  for (let place = 0; place < rows.length; place += 1) {
    const v = rows[place];
    const slotOfRow = slotOf(v);
    let id = idOfSlot[slotOfRow];
    if (id < 0) {
      id = values.length;
      idOfSlot[slotOfRow] = id;
      values.push(valueOf(v));
    }
    ids[place] = id;
  }
  const ranks = sortKeys(values);
  for (let place = 0; place < ids.length; place += 1) ids[place] = ranks[ids[place]];
  return ids;
}

export function pillText(status) {
  return statusCodes.includes(status) ? statusName(status) : String(status).replace("_", " ");
}


// The filter `list_document_rows` is asked with: a search that is not only
// spaces, and a status when one is chosen.
export function listFilter(search, status) {
  const filter = {};
  const query = search.trim();
  if (query !== "") filter.query = query;
  if (status !== "") filter.status = status;
  return filter;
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
export function currencyCodes({ texts }, rows) {
  const places = new Set();
  for (const v of rows) places.add(v[at.currency]);
  return [...places].map((place) => texts[place]);
}
