// The pieces that list screens share: the data table with its openable
// rows, the row action holder, the document brief, the latest-documents
// rule and the tiles of a profile card.

import { translate } from "../core/text.js";
import { el } from "../core/dom.js";

// A click on one of these inside a row is the control's own, not the row's.
const ownClicks = "button, input, select, textarea, a, label";

// The tables dataTable made, each with a way to draw its rows anew.
const tableRedraws = new WeakMap();

// `firstRows`, when given, draws only that many rows at once and the rest
// as they are neared (see drawInSlices); without it every row is drawn.
export function dataTable({ label, rows, columns, onOpen, openTip, rowClass, firstRows }) {
  const wrap = el("div", "table-wrap");
  const table = el("table", "data-table");
  table.setAttribute("aria-label", label ?? "");
  const head = el("thead");
  const headRow = el("tr");
  for (const column of columns) {
    const th = el("th", column.numeric ? "num" : undefined, column.header);
    th.scope = "col";
    headRow.append(th);
  }
  head.append(headRow);
  const body = el("tbody");
  const linkAt = Math.max(0, columns.findIndex((column) => column.link));
  // One listener for the whole body: long lists stay quick to draw.
  const rowOf = new WeakMap();
  if (onOpen) {
    body.addEventListener("click", (event) => {
      const target = event.target instanceof Element ? event.target : null;
      const tr = target?.closest("tr");
      if (!tr || !rowOf.has(tr)) return;
      const control = target.closest(ownClicks);
      if (control && tr.contains(control)) {
        if (!control.classList.contains("row-open")) return;
        event.preventDefault();
      }
      onOpen(rowOf.get(tr));
    });
    body.addEventListener("keydown", (event) => {
      if (event.key !== "Enter" || !rowOf.has(event.target)) return;
      event.preventDefault();
      onOpen(rowOf.get(event.target));
    });
  }

  function tableRow(row) {
    const tr = el("tr");
    const extra = rowClass?.(row);
    if (extra) tr.classList.add(...String(extra).split(/\s+/).filter(Boolean));
    if (onOpen) {
      rowOf.set(tr, row);
      tr.classList.add("row-link");
      tr.tabIndex = 0;
      if (openTip) tr.title = openTip;
    }
    columns.forEach((column, index) => {
      const td = el("td", column.numeric ? "num" : undefined);
      const value = column.cell(row);
      if (value instanceof Node) {
        td.append(value);
      } else if (onOpen && index === linkAt) {
        // The link opens the row without following its address.
        const link = el("a", "row-open", value ?? "");
        link.href = "#";
        td.append(link);
      } else {
        td.textContent = value ?? "";
      }
      tr.append(td);
    });
    return tr;
  }
  table.append(head, body);
  wrap.append(table);
  let drawn = drawInSlices(body, rows, tableRow, { first: firstRows ?? rows.length });
  tableRedraws.set(wrap, (next) => {
    drawn = drawInSlices(body, next, tableRow, { first: Math.max(firstRows ?? next.length, drawn.drawn) });
  });
  return wrap;
}

// Draws the rows of a table dataTable made anew (the whole list after its
// first page), at once at least as many as it shows now, so nothing drawn
// goes missing.
export function redrawTableRows(wrap, rows) {
  tableRedraws.get(wrap)?.(rows);
}

// A long list asked for in two answers: its first `first` rows, shown as
// soon as they come, then the whole list, shown over them. A first page
// shorter than asked is already the whole list, and `first` 0 asks for the
// whole list only. `ask(limit)` answers up to `limit` rows (every row
// without one) and `count(answer)` says how many it holds. Once `stale()`
// holds (a newer load began, or the screen was left), nothing more is asked
// or shown. A failed whole list calls `wholeFailed` before its error goes
// on to the caller; a failed first page fails at once.
export async function firstPageThenWhole({ first, ask, count, stale, showFirst, showWhole, wholeFailed }) {
  if (first > 0) {
    const head = await ask(first);
    if (stale()) return;
    const whole = count(head) < first;
    await showFirst(head, whole);
    if (whole || stale()) return;
  }
  let all;
  try {
    all = await ask(undefined);
  } catch (error) {
    if (!stale()) await wholeFailed?.(error);
    throw error;
  }
  if (stale()) return;
  await showWhole(all);
}

// A long list draws its first rows at once and the next ones as the reader
// nears the last drawn row, by scrolling or by moving the focus there:
// building and laying out thousands of rows nobody has reached yet would
// hold the screen on every keystroke of a search. The table then says how
// many rows it has in all and where each drawn one stands, so a screen
// reader announces the whole list. Drawing into a body again ends its
// earlier run; the body must already sit in its table. `near` is how many
// rows before the last drawn one the next slice is asked for. The answer
// tells how many rows are drawn so far.
const runs = new WeakMap();
const nearRows = 50;

// Rows a long list draws at once.
export const firstSlice = 100;

export function drawInSlices(body, rows, makeRow, { first = firstSlice, later = 200, near = nearRows } = {}) {
  runs.get(body)?.();
  runs.delete(body);
  const table = body.closest("table");
  if (rows.length <= first) {
    table?.removeAttribute("aria-rowcount");
    const all = document.createDocumentFragment();
    rows.forEach((row, at) => all.append(makeRow(row, at)));
    body.replaceChildren(all);
    return { drawn: rows.length };
  }
  body.replaceChildren();
  const headRows = table?.tHead ? [...table.tHead.rows] : [];
  table?.setAttribute("aria-rowcount", String(headRows.length + rows.length));
  headRows.forEach((tr, at) => tr.setAttribute("aria-rowindex", String(at + 1)));
  let drawn = 0;
  // Two drawn rows are watched: one some way before the last, so that the
  // next rows are there before a reader scrolling down runs out of them,
  // and the last, for a reader who jumps to the end.
  let watched = [];
  const nearEnd = new IntersectionObserver((entries) => {
    if (entries.some((entry) => entry.isIntersecting && watched.includes(entry.target))) drawMore(later);
  });
  function drawMore(count) {
    const start = drawn;
    const end = Math.min(rows.length, start + count);
    const wireAt = Math.max(start, end - near);
    for (const tr of watched) nearEnd.unobserve(tr);
    watched = [];
    const slice = document.createDocumentFragment();
    for (let at = start; at < end; at += 1) {
      const tr = makeRow(rows[at], at);
      tr.setAttribute("aria-rowindex", String(headRows.length + at + 1));
      if (end < rows.length && (at === wireAt || at === end - 1)) watched.push(tr);
      slice.append(tr);
    }
    body.append(slice);
    drawn = end;
    for (const tr of watched) nearEnd.observe(tr);
  }
  // Tab, and a screen reader's moves, can outrun the next frame.
  function onFocus(event) {
    const tr = event.target instanceof Element ? event.target.closest("tr") : null;
    if (tr?.parentElement === body && drawn < rows.length && tr.sectionRowIndex >= drawn - near) drawMore(later);
  }
  body.addEventListener("focusin", onFocus);
  runs.set(body, () => {
    nearEnd.disconnect();
    body.removeEventListener("focusin", onFocus);
  });
  drawMore(first);
  return {
    get drawn() {
      return drawn;
    },
  };
}

export function tableActions(...elements) {
  const holder = el("div", "table-actions");
  holder.append(...elements);
  return holder;
}

export function documentBrief(doc) {
  return {
    id: doc.id,
    profileId: doc.profile_id,
    numberText: doc.number_text ?? translate("common.draftNumber"),
    partyName: doc.party?.name ?? "",
    status: doc.status,
    dueDate: doc.due_date ?? null,
    reference: doc.reference ?? null,
    currency: doc.currency,
  };
}

const numberOrder = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

// Newest issue date first, then the higher number (INV-10 before INV-9),
// then the order the list came in.
export function latestDocuments(documents, count = 5) {
  if (count < 0) return [];
  const ranked = documents.map((doc, at) => ({ doc, at }));
  ranked.sort((a, b) => {
    const dateA = a.doc.issue_date ?? "";
    const dateB = b.doc.issue_date ?? "";
    if (dateA !== dateB) return dateA < dateB ? 1 : -1;
    const byNumber = numberOrder.compare(b.doc.number_text ?? "", a.doc.number_text ?? "");
    return byNumber !== 0 ? byNumber : a.at - b.at;
  });
  return ranked.slice(0, count).map((entry) => entry.doc);
}

export function profileTile(title, text) {
  const tile = el("div", "profile-tile");
  tile.append(el("h4", "profile-tile-title", title), el("p", "profile-tile-text", text));
  return tile;
}

export function profileTileButton(label, tip, onClick) {
  const b = el("button", undefined, label);
  b.type = "button";
  if (tip) b.title = tip;
  b.addEventListener("click", onClick);
  return b;
}
