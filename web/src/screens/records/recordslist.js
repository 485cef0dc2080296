// The records screen's list card: the table of documents, sortable by any
// column by click or key, drawn in slices as it is scrolled, each row
// opening its document and each issued one's PDF a button away.

import { openPdfLabel } from "../../core/a11y.js";
import { drawInSlices } from "../../widgets/datatable.js";
import { styledDateText } from "../../core/dates.js";
import { openIssuedPdf } from "../../widgets/issued.js";
import { moneyText } from "../../core/money.js";
import { columnKeys, openRowName, pillText, readRow, readRowTable, recordColumns, rowView } from "./recordrules.js";
import { isolated } from "./reports.js";
import { whenIdle } from "../../core/scheduler.js";
import { nextSort, sortOrder } from "./sortkeys.js";
import { translate } from "../../core/text.js";
import { showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

// The list's box shows a dozen rows: the first slice fills it three times
// over, and each later one is asked for a screenful before the last drawn
// row comes into view. Laying out rows nobody sees is most of what a first
// draw or a sort costs.
export const slice = Object.freeze({ first: 40, later: 100, near: 15 });

// The longest a column's order waits for an idle moment after a load.
const idleWait = 1000;

// Draws the list card into `element`. `ctx` holds the profile, `navigate`,
// the `note` the PDF buttons report in, and what rows are shown with: the
// type names, the signers, the currency digits (a map the screen fills)
// and the profile's date style.
export function mountRecordList(element, ctx) {
  const list = new RecordList(ctx);
  list.mount(element);
  return list;
}

class RecordList {
  constructor({ profileId, navigate, note, typeNames, signers, digits, dateStyle }) {
    // Constant after construction: what rows are opened in and shown with.
    Object.assign(this, { profileId, navigate, note });
    this.shown = { typeNames, signers, digits, dateStyle };

    // The card's state, changed through `update`: the column sorted by and
    // its direction; the loaded row table and the rows of it the chips
    // keep; the sorts of the current rows by column (see orderOf), made when
    // the whole list comes (numbers) or while the screen is idle after it
    // (the others), or at the first sort by a column still missing; whether
    // the rows are the whole list, not only its first page.
    this.state = { sort: null, table: readRowTable(null), rows: [], sorts: new Map(), whole: false };

    // The rows drawn so far; a sort draws as many again, in the new order.
    this.slices = { drawn: 0 };
    // The view each drawn row shows, for the one listener of the body.
    this.rowViews = new WeakMap();
  }

  get sorted() {
    return this.state.sort !== null;
  }

  mount(element) {
    const wrap = el("div", "table-wrap");
    const table = el("table", "data-table records-table");
    table.setAttribute("aria-label", translate("nav.records"));
    const head = el("thead");
    const headRow = el("tr");
    head.append(headRow);
    const body = el("tbody");
    table.append(head, body);
    wrap.append(table);
    const emptyText = el("p", "data-table-empty", translate("records.noMatch"));
    emptyText.hidden = true;
    Object.assign(this, { wrap, table, headRow, body, emptyText });
    this.headers = this.drawHeaderCells();
    this.listen();
    this.drawHeader();
    element.append(wrap, emptyText);
  }

  // The header cells are made once; a sort only marks them anew, so that
  // the table keeps its head's boxes and only its body is laid out again.
  drawHeaderCells() {
    const headers = recordColumns.map((column) => {
      const header = translate(column.header);
      const th = el("th", column.numeric ? "sortable num" : "sortable", header);
      th.scope = "col";
      th.tabIndex = 0;
      th.title = translate("records.sortBy", { column: header.toLocaleLowerCase() });
      const arrow = el("span", "sort-arrow");
      arrow.setAttribute("aria-hidden", "true");
      this.headRow.append(th);
      return { key: column.key, th, arrow };
    });
    const pdfHeader = el("th", undefined, translate("records.col.pdf"));
    pdfHeader.scope = "col";
    // The arrows are laid out, unseen, with the first rows: finding a font
    // for them is work the first click on a header would otherwise pay, and
    // at a hundred thousand rows it is what made that click the slowest.
    const arrows = el("span", "sr-only", " ↑ ↓");
    arrows.setAttribute("aria-hidden", "true");
    pdfHeader.append(arrows);
    this.headRow.append(pdfHeader);
    return headers;
  }

  // One listener for the head and one for the whole body: a list of
  // thousands of rows would otherwise carry three listeners a row.
  listen() {
    const columnOf = (event) => {
      const th = event.target instanceof Element ? event.target.closest("th") : null;
      return this.headers.find((header) => header.th === th)?.key;
    };
    this.headRow.addEventListener("click", (event) => {
      const key = columnOf(event);
      if (key !== undefined) this.sortBy(key);
    });
    this.headRow.addEventListener("keydown", (event) => {
      const key = columnOf(event);
      if (key === undefined || (event.key !== "Enter" && event.key !== " ")) return;
      event.preventDefault();
      this.sortBy(key);
    });
    this.body.addEventListener("click", (event) => {
      const target = event.target instanceof Element ? event.target : null;
      const tr = target?.closest("tr");
      const viewRow = tr ? this.rowViews.get(tr) : undefined;
      if (!viewRow) return;
      const open = target.closest(".row-open-pdf");
      if (open) {
        this.openPdfOf(viewRow, open);
        return;
      }
      if (target.closest("a")) event.preventDefault();
      const doc = viewRow.doc;
      this.navigate({ name: "document", id: doc.id, profileId: doc.profile_id ?? this.profileId });
    });
  }

  // Takes changed state and redraws what shows it. `busy` marks the table
  // while the rest of a list is on its way and `emptyText` is what an empty
  // list says. New `rows` (with their `table`, `sorts` and `whole`) are
  // drawn anew, or as far as drawn so far with `keepDrawn`; with `prepare`
  // their sorts are made, the slow ones at once and the others when idle.
  update(changes) {
    const { state } = this;
    if ("busy" in changes) {
      if (changes.busy) this.table.setAttribute("aria-busy", "true");
      else this.table.removeAttribute("aria-busy");
    }
    if ("emptyText" in changes) this.emptyText.textContent = changes.emptyText;
    if (!("rows" in changes)) return;
    for (const member of ["table", "rows", "sorts", "whole"]) if (member in changes) state[member] = changes[member];
    this.drawBody(changes.keepDrawn ? this.slices.drawn : 0);
    if (!changes.prepare) return;
    // The orders by number and by party come with the whole list: each
    // number is a text of its own, so its keys take longest to work out,
    // and the party is what a list of customers' documents is most often
    // sorted by next; with the redraw, either would keep a click waiting
    // past a tenth of a second. The other columns follow when idle.
    this.orderOf("number", "asc");
    this.orderOf("party", "asc");
    this.prepareSorts(state.rows);
  }

  // What `update` takes to go back to the rows shown now.
  snapshot() {
    const { table, rows, sorts, whole } = this.state;
    return { table, rows, sorts, whole };
  }

  // How many rows reach from the top of the list to the foot of its box as
  // it is scrolled now, read before anything changes it.
  rowsInView() {
    const { wrap } = this;
    const rows = this.body.rows;
    if (rows.length === 0 || wrap.clientHeight === 0) return slice.first;
    // Rows stand in the table in order: the first one whose top lies past
    // the foot is found by halving.
    const foot = wrap.scrollTop + wrap.clientHeight;
    let low = 0;
    let high = rows.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (rows[middle].offsetTop < foot) low = middle + 1;
      else high = middle;
    }
    return Math.min(rows.length, low + 1);
  }

  sortBy(key) {
    const { state } = this;
    // Laying the new rows out is most of what a sort costs: the rows the
    // user can see are drawn at once, in the new order, and those below
    // them as the table comes near them, as in scrolling.
    const inView = state.whole ? this.rowsInView() : 0;
    state.sort = nextSort(state.sort, key);
    this.drawHeader();
    // A first page is not sorted: the whole list is drawn sorted when it
    // comes.
    if (!state.whole) return;
    this.drawBody(inView, 1);
  }

  drawHeader() {
    const { sort } = this.state;
    for (const { key, th, arrow } of this.headers) {
      const sorted = sort?.key === key;
      th.setAttribute("aria-sort", sorted ? (sort.direction === "asc" ? "ascending" : "descending") : "none");
      th.classList.toggle("is-sorted", sorted);
      if (sorted) {
        arrow.textContent = sort.direction === "asc" ? " ↑" : " ↓";
        th.append(arrow);
      } else {
        arrow.remove();
      }
    }
  }

  async openPdfOf(viewRow, target) {
    const { note } = this;
    await withBusy(target, async () => {
      try {
        const { notice } = await openIssuedPdf(viewRow.doc.id);
        const kind = notice.level === "info" ? "info" : "error";
        showStatus(note, notice.text, kind);
        showToast(notice.text, kind);
      } catch (error) {
        const text = translate("records.openPdfFailed", { number: viewRow.number, reason: String(error) });
        showStatus(note, text, "error");
        showToast(text, "error");
      }
    });
  }

  // Every row is a copy of one model row whose texts are then filled in:
  // copying a row is cheaper than making its dozen nodes one by one.
  rowModel() {
    const model = document.createElement("tr");
    model.className = "row-link";
    model.title = translate("records.openTip");
    for (const className of ["", "", "wrap", "", "", "", "wrap", "num", "", ""]) {
      const td = model.insertCell();
      if (className) td.className = className;
    }
    const link = el("a");
    link.href = "#";
    model.cells[0].append(link);
    model.cells[7].append(isolated(""));
    model.cells[8].append(el("span", "status-pill"));
    const openPdf = el("button", "row-open-pdf", translate("records.openPdf"));
    openPdf.type = "button";
    openPdf.title = translate("records.openPdfTip");
    return { row: model, openPdf, pills: new Map() };
  }

  tableRow(viewRow, model) {
    const { dateStyle, digits } = this.shown;
    const tr = model.row.cloneNode(true);
    this.rowViews.set(tr, viewRow);
    const cells = tr.cells;
    const dash = (value) => (value === "" ? "—" : value);
    const styled = (iso) => styledDateText(iso, dateStyle);
    cells[0].firstChild.textContent = viewRow.number;
    cells[0].firstChild.setAttribute("aria-label", openRowName(viewRow, styled(viewRow.issue)));
    cells[1].textContent = viewRow.type;
    cells[2].textContent = viewRow.party;
    cells[3].textContent = styled(viewRow.issue);
    cells[4].textContent = dash(styled(viewRow.due));
    cells[5].textContent = dash(styled(viewRow.valid));
    cells[6].textContent = dash(viewRow.signer);
    cells[7].firstChild.textContent = viewRow.totalMinor === null
      ? "—"
      : moneyText(viewRow.totalMinor, digits.get(viewRow.currency) ?? 2, viewRow.currency);
    if (!model.pills.has(viewRow.status)) model.pills.set(viewRow.status, pillText(viewRow.status));
    const pill = cells[8].firstChild;
    pill.className = `status-pill pill-${viewRow.status}`;
    pill.textContent = model.pills.get(viewRow.status);
    if (viewRow.doc.status !== "draft" && !viewRow.doc.duplicate_flag) {
      const open = model.openPdf.cloneNode(true);
      open.setAttribute("aria-label", openPdfLabel(viewRow.number));
      cells[9].append(open);
    }
    return tr;
  }

  // A row becomes a record and a view only when it is drawn. Sorted, the
  // list drawn is the rows' places in their new order. At least `drawn`
  // rows are drawn at once, and at least `atLeast`.
  drawBody(drawn = 0, atLeast = slice.first) {
    const { sort, rows, table } = this.state;
    const model = this.rowModel();
    const makeRow = (v) => this.tableRow(rowView(readRow(table, v), this.shown), model);
    const options = { ...slice, first: Math.max(atLeast, drawn) };
    if (sort) {
      this.slices = drawInSlices(this.body, this.orderOf(sort.key, sort.direction), (place) => makeRow(rows[place]), options);
    } else {
      this.slices = drawInSlices(this.body, rows, makeRow, options);
    }
    const none = rows.length === 0;
    this.emptyText.hidden = !none;
    this.table.hidden = none;
    this.wrap.hidden = none;
  }

  // The places of the current rows in a column's order, made once: the
  // column's sort keys, and from them its order each way.
  orderOf(key, direction) {
    const { state } = this;
    let sorted = state.sorts.get(key);
    if (!sorted) {
      sorted = { keys: columnKeys({ texts: state.table.texts, rows: state.rows }, key, this.shown), orders: new Map() };
      state.sorts.set(key, sorted);
    }
    if (!sorted.orders.has(direction)) sorted.orders.set(direction, sortOrder(sorted.keys, direction));
    return sorted.orders.get(direction);
  }

  // Each column's ascending order is made while the screen is idle after a
  // load, one column at a time, so that a click on a header only draws;
  // first the way back of the orders made with the whole list, which a
  // second click on their header would otherwise make.
  prepareSorts(rows) {
    const orders = [["number", "desc"], ["party", "desc"], ...recordColumns.map((column) => [column.key, "asc"])];
    const next = () => {
      if (this.state.rows !== rows) return;
      const order = orders.shift();
      if (order === undefined) return;
      this.orderOf(...order);
      whenIdle(idleWait, next);
    };
    whenIdle(idleWait, next);
  }
}
