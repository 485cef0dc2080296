// The fake bridge's answer to `list_document_page`, worked out from the whole
// list `list_document_rows` answers for the same search and status: the
// chips' filters, then the order, then the stretch asked for. The rules are
// the back end's, which check-fixtures.mjs holds this reading to: texts in
// the page's collation (numbers inside them by value, case and accents
// ignored), totals by value, rows without a value last in either direction,
// rows of equal value in list order; a document without a number sorts by
// the text asked for it, a type by its name, a status by its rank.

import { isExpiringSoon, readRow, rowView, sortValue } from "../src/screens/records/recordrules.js";

const textOrder = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

// Days between two ISO dates, for the expiring chip's span.
function daysBetween(from, to) {
  return Math.round((Date.parse(`${to}T12:00:00Z`) - Date.parse(`${from}T12:00:00Z`)) / 86400000);
}

function compareValues(a, b) {
  if (typeof a === "number" && typeof b === "number") return a - b;
  return textOrder.compare(String(a), String(b));
}

const isEmpty = (value) => value === null || value === undefined || value === "";

// The rows of `whole` the page keeps, in its order: `whole` is a
// `list_document_rows` answer ({texts, rows}); `page` the command's `page`
// argument; `shown` the type names and signers rows are shown with; `today`
// the day the expiring span starts.
export function documentOrderOf(whole, page, shown, today) {
  const texts = whole?.texts ?? [];
  let kept = (whole?.rows ?? []).map((v) => ({ v, doc: readRow({ texts }, v) }));
  if (page.issuedOnly) kept = kept.filter(({ doc }) => doc.derived_status !== "draft");
  if (typeof page.expiringUntil === "string") {
    const days = daysBetween(today, page.expiringUntil);
    kept = kept.filter(({ doc }) => isExpiringSoon(doc, today, days));
  }
  if (page.sort) {
    const direction = page.direction === "desc" ? -1 : 1;
    const keyed = kept.map((entry, place) => {
      const view = rowView(entry.doc, shown);
      if (entry.doc.number_text === undefined) view.number = page.draftNumber ?? "";
      return { entry, place, value: sortValue(view, page.sort) };
    });
    keyed.sort((a, b) => {
      const emptyA = isEmpty(a.value);
      const emptyB = isEmpty(b.value);
      if (emptyA !== emptyB) return emptyA ? 1 : -1;
      const order = emptyA ? 0 : direction * compareValues(a.value, b.value);
      return order || a.place - b.place;
    });
    kept = keyed.map(({ entry }) => entry);
  }
  return kept.map(({ v }) => v);
}

// What decides an order, and nothing of the stretch asked for: pages of one
// order may share it.
export function orderKeyOf(page, shown, today) {
  const { offset, limit, fromEnd, ...order } = page;
  return JSON.stringify([order, today, [...(shown.typeNames ?? [])], shown.signers ?? []]);
}

// The stretch `page` asks for of rows already in order, with the shared
// texts whole, as the program may keep them.
export function pageOfOrder(texts, ordered, page) {
  const total = ordered.length;
  const offset = page.offset ?? 0;
  const limit = page.limit ?? total;
  const end = page.fromEnd ? Math.max(0, total - offset) : Math.min(total, offset + limit);
  const first = page.fromEnd ? Math.max(0, end - limit) : offset;
  return { total, first, page: { texts, rows: ordered.slice(Math.min(first, total), end) } };
}

export function documentPageOf(whole, page, shown, today) {
  return pageOfOrder(whole?.texts ?? [], documentOrderOf(whole, page, shown, today), page);
}
