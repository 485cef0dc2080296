// The pieces that list screens share: the data table with its openable
// rows, the row action holder, the document brief, the latest-documents
// rule and the tiles of a profile card.

import { ensureId } from "../core/a11y.js";
import { translate } from "../core/text.js";
import { el } from "../core/dom.js";

// A click on one of these inside a row is the control's own, not the row's.
const ownClicks = "button, input, select, textarea, a, label";

// The tables dataTable made, each with a way to draw the rows it was
// given since it was drawn.
const tableRedraws = new WeakMap();

// `firstRows`, when given, draws only that many rows at once and the rest
// as they are neared (see drawInSlices); without it every row is drawn.
// `total` and `more` stand for rows not held yet, as drawInSlices says.
/**
 * @param {{ label: string, rows: Array<*>, columns: Array<{ header: string, cell: (row: *) => *, link?: boolean,
 *   numeric?: boolean }>, onOpen?: (row: *) => *, openTip?: string, rowClass?: (row: *) => string,
 *   firstRows?: number, total?: number, more?: () => * }} options
 */
export function dataTable({ label, rows, columns, onOpen, openTip, rowClass, firstRows, total, more }) {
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
        // A row without a tip is named by its link, as the screen reader
        // reads the link itself.
        if (!openTip) tr.setAttribute("aria-labelledby", ensureId(link, "row-name"));
      } else {
        td.textContent = value ?? "";
      }
      tr.append(td);
    });
    return tr;
  }
  table.append(head, body);
  wrap.append(table);
  const drawn = drawInSlices(body, rows, tableRow, { first: firstRows ?? rows.length, total, more });
  tableRedraws.set(wrap, { grown: () => drawn.grown() });
  return wrap;
}

// Draws the rows added to the held rows of a table dataTable made with
// `more`, once they have come.
export function tableRowsGrown(wrap) {
  tableRedraws.get(wrap)?.grown();
}

// A long list draws its first rows at once and the next ones as the reader
// nears the last drawn row, by scrolling or by moving the focus there:
// building and laying out thousands of rows nobody has reached yet would
// hold the screen on every keystroke of a search. The table then says how
// many rows it has in all and where each drawn one stands, so a screen
// reader announces the whole list. Drawing into a body again ends its
// earlier run; the body must already sit in its table. `near` is how many
// rows before the last drawn one the next slice is asked for. A list held
// in part stands for `total` rows; once its held rows are all drawn and
// the reader nears the last, `more()` is called to fetch the next ones
// into `rows`, and the answer's `grown()` draws them when they have come.
// The answer tells how many rows are drawn so far.
const runs = new WeakMap();
const nearRows = 50;

// Rows a long list draws at once.
export const firstSlice = 100;

/**
 * @param {HTMLElement} body
 * @param {Array<*>} rows
 * @param {(row: *, index: number) => HTMLElement} makeRow
 * @param {{ first?: number, later?: number, near?: number, total?: number, more?: () => * }} [slices]
 */
export function drawInSlices(body, rows, makeRow, { first = firstSlice, later = 200, near = nearRows, total, more } = {}) {
  runs.get(body)?.();
  runs.delete(body);
  const table = body.closest("table");
  const all = Math.max(total ?? rows.length, rows.length);
  if (all <= first) {
    table?.removeAttribute("aria-rowcount");
    const whole = document.createDocumentFragment();
    rows.forEach((row, at) => whole.append(makeRow(row, at)));
    body.replaceChildren(whole);
    return { drawn: rows.length, grown() {} };
  }
  body.replaceChildren();
  const headRows = table?.tHead ? [...table.tHead.rows] : [];
  table?.setAttribute("aria-rowcount", String(headRows.length + all));
  headRows.forEach((tr, at) => tr.setAttribute("aria-rowindex", String(at + 1)));
  let drawn = 0;
  // Two drawn rows are watched: one some way before the last, so that the
  // next rows are there before a reader scrolling down runs out of them,
  // and the last, for a reader who jumps to the end.
  let watched = [];
  const nearEnd = new IntersectionObserver((entries) => {
    if (entries.some((entry) => entry.isIntersecting && watched.includes(entry.target))) goOn();
  });
  // The next held rows, or once they are all drawn, the next ones fetched.
  let asked = false;
  function goOn() {
    if (drawn < rows.length) {
      drawMore(later);
    } else if (more && drawn < all && !asked) {
      asked = true;
      more();
    }
  }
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
      if ((end < rows.length || (more && end < all)) && (at === wireAt || at === end - 1)) watched.push(tr);
      slice.append(tr);
    }
    body.append(slice);
    drawn = end;
    for (const tr of watched) nearEnd.observe(tr);
  }
  // Tab, and a screen reader's moves, can outrun the next frame.
  function onFocus(event) {
    const tr = event.target instanceof Element ? event.target.closest("tr") : null;
    if (tr?.parentElement === body && tr.sectionRowIndex >= drawn - near) goOn();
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
    // The rows fetched after `more()` have come (or none could be): drawn
    // now, and the reader nearing the last asks again.
    grown() {
      asked = false;
      if (drawn < rows.length) drawMore(later);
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
