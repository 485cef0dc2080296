// The records screen's list card: the table of documents, sorted by any
// column by click or key, each row opening its document and each issued
// one's PDF a button away. The back end sorts, filters and counts the list
// and answers it a page at a time: the table holds the rows asked for so
// far and stands for the whole list (its row count, each row's place in
// it), asks for the next page as the reader nears its last row, and its
// pager reaches any page, the last one and a chosen row included.

import { keepFocusAbovePager } from "./pagerfoot.js";
import { nameByLabelText, openPdfLabel } from "../../core/a11y.js";
import { listDocumentPage } from "../../core/client.js";
import { localDateText, styledDateText } from "../../core/dates.js";
import { openIssuedPdf } from "../../widgets/issued.js";
import { moneyText } from "../../core/money.js";
import { nextSort, openRowName, pageFilter, pillText, readPage, recordColumns, rowView } from "./recordrules.js";
import { isolated } from "./reports.js";
import { translate } from "../../core/text.js";
import { showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

// The list's box shows a dozen rows: a page fills it several times over,
// and the next one is asked for a screenful before the last row comes into
// view.
export const pageRows = 100;
const nearRows = 15;

// Draws the list card into `element`. `ctx` holds the profile, `navigate`,
// the `note` the PDF buttons report in, what rows are shown with (the type
// names, the signers, the currency digits and the profile's date style),
// `choice()`, the filters' search, status and chips, and
// `learnDigits(rows)`, which finds the digits of the rows' currencies.
export function mountRecordList(element, ctx) {
  const list = new RecordList(ctx);
  list.mount(element);
  return list;
}

class RecordList {
  constructor({ profileId, navigate, note, typeNames, signers, digits, dateStyle, choice, learnDigits }) {
    // Constant after construction: what rows are opened in and asked for
    // with, and what they are shown with.
    this.given = { profileId, navigate, note, choice, learnDigits };
    this.shown = { typeNames, signers, digits, dateStyle };

    // The card's state: the column sorted by and its direction; how many
    // rows the list holds, the place of the first row held and the rows
    // held from there on, in list order.
    this.state = { sort: null, total: 0, first: 0, rows: [] };
    // Loads are counted, so that an answer for one no longer the latest is
    // dropped; `growing` is the next page asked for while the reader
    // scrolls, if any.
    this.loads = 0;
    this.growing = null;
    // The view each drawn row shows, for the one listener of the body.
    this.rowViews = new WeakMap();
    this.watched = [];
    this.nearEnd = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting && this.watched.includes(entry.target))) this.grow();
    });
  }

  mount(element) {
    this.wrap = el("div", "table-wrap");
    this.table = el("table", "data-table records-table");
    this.table.setAttribute("aria-label", translate("nav.records"));
    const head = el("thead");
    this.headRow = el("tr");
    head.append(this.headRow);
    this.body = el("tbody");
    this.table.append(head, this.body);
    this.wrap.append(this.table);
    this.emptyText = el("p", "data-table-empty", translate("records.noMatch"));
    this.emptyText.hidden = true;
    this.headers = this.drawHeaderCells();
    this.pager = this.makePager();
    this.listen();
    this.drawHeader();
    element.append(this.wrap, this.pager.element, this.emptyText);
    keepFocusAbovePager(this.wrap, this.pager.element);
  }

  // The pager under the table: which rows it holds of how many, buttons to
  // the first, previous, next and last rows, and a box to go to a row.
  makePager() {
    const element = el("div", "records-pager");
    element.setAttribute("role", "group");
    element.setAttribute("aria-label", translate("records.pager.label"));
    element.hidden = true;
    const text = el("span", "records-pager-rows");
    text.setAttribute("aria-live", "polite");
    const button = (key, action) => {
      const b = el("button", undefined, translate(key));
      b.type = "button";
      b.addEventListener("click", () => this.jump(action()).catch(() => {}));
      return b;
    };
    const pageBefore = () => ({ offset: Math.max(0, this.state.first - pageRows) });
    const pageAfter = () => ({ offset: this.state.first + this.state.rows.length });
    const first = button("records.pager.first", () => ({ offset: 0 }));
    const previous = button("records.pager.previous", pageBefore);
    const next = button("records.pager.next", pageAfter);
    const last = button("records.pager.last", () => ({ offset: 0, fromEnd: true }));
    const goTo = el("label", "records-pager-goto");
    const goToText = el("span", undefined, translate("records.pager.goTo"));
    const row = el("input");
    row.type = "number";
    row.min = "1";
    row.inputMode = "numeric";
    goTo.append(goToText, row);
    nameByLabelText(row, goToText);
    row.addEventListener("change", () => {
      const wanted = Math.trunc(Number(row.value));
      if (!Number.isFinite(wanted) || wanted < 1) return;
      this.jump({ offset: Math.min(wanted, this.state.total) - 1 }).catch(() => {});
    });
    element.append(text, first, previous, next, last, goTo);
    return { element, text, first, previous, next, last, row };
  }

  drawPager() {
    const { total, first, rows } = this.state;
    const { element, text, row, ...buttons } = this.pager;
    const end = first + rows.length;
    element.hidden = total === 0 || (first === 0 && end >= total);
    text.textContent = translate("records.pager.rows", { from: String(first + 1), to: String(end), total: String(total) });
    buttons.first.disabled = first === 0;
    buttons.previous.disabled = first === 0;
    buttons.next.disabled = end >= total;
    buttons.last.disabled = end >= total;
    row.max = String(total);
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
    // Tab, and a screen reader's moves, can outrun the next frame.
    this.body.addEventListener("focusin", (event) => {
      const tr = event.target instanceof Element ? event.target.closest("tr") : null;
      if (tr?.parentElement === this.body && tr.sectionRowIndex >= this.body.rows.length - nearRows) this.grow();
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
      this.given.navigate({ name: "document", id: doc.id, profileId: doc.profile_id ?? this.given.profileId });
    });
  }

  // Asks for the page of the list at `offset` (counted from its end with
  // `fromEnd`) under the filters and sort now chosen, and draws it in place
  // of the rows held; `emptyText`, when given, is what the list then says
  // when it is empty. An answer for a load no longer the latest is dropped;
  // a failure leaves the table as it was and goes on to the caller.
  /** @param {{ offset?: number, fromEnd?: boolean, emptyText?: string }} [place] */
  async load({ offset = 0, fromEnd = false, emptyText } = {}) {
    const mine = ++this.loads;
    this.growing = null;
    const answer = await this.ask(mine, { offset, fromEnd });
    if (answer === null) return;
    if (emptyText !== undefined) this.emptyText.textContent = emptyText;
    this.state = { ...this.state, total: answer.total, first: answer.first, rows: answer.rows };
    this.drawBody();
    // The last rows are shown at the foot of the box, any others from its top.
    this.wrap.scrollTop = fromEnd ? this.wrap.scrollHeight : 0;
  }

  // A load from the pager keeps the focus in the pager: a button that the
  // new page disables hands it on to one still enabled.
  async jump(place) {
    await this.load(place);
    const { element } = this.pager;
    const active = /** @type {HTMLButtonElement | null} */ (document.activeElement);
    if (element.contains(active) && !active.disabled) return;
    if (element.hidden) return;
    element.querySelector("button:not(:disabled)")?.focus();
  }

  // The next page after the rows held, asked for once as the reader nears
  // the last of them and added below them.
  grow() {
    const { first, rows, total } = this.state;
    const offset = first + rows.length;
    if (offset >= total || this.growing !== null) return;
    const mine = this.loads;
    this.growing = this.ask(mine, { offset, fromEnd: false })
      .then((answer) => {
        if (answer === null || mine !== this.loads) return;
        this.growing = null;
        // Rows added or removed meanwhile shift the list: what is held is
        // kept and the answer goes on after it.
        this.state = { ...this.state, total: answer.total, rows: [...this.state.rows, ...answer.rows] };
        this.drawRows(answer.rows, offset);
        this.drawPager();
      })
      .catch(() => {
        // The reader scrolling on asks again.
        if (mine === this.loads) this.growing = null;
      });
  }

  // The page `place` asks for, read, with its currencies' digits learned;
  // null once load `mine` is no longer the latest. The table is marked busy
  // while the latest load waits.
  async ask(mine, { offset, fromEnd }) {
    this.table.setAttribute("aria-busy", "true");
    try {
      const page = { ...pageFilter({ ...this.given.choice(), sort: this.state.sort }, localDateText()), offset, limit: pageRows, fromEnd };
      const answer = readPage(await listDocumentPage({ profileId: this.given.profileId, page }));
      if (mine !== this.loads) return null;
      await this.given.learnDigits(answer.rows);
      return mine === this.loads ? answer : null;
    } finally {
      if (mine === this.loads) this.table.removeAttribute("aria-busy");
    }
  }

  // A sort asks the back end for the list's first page in the new order.
  sortBy(key) {
    this.state.sort = nextSort(this.state.sort, key);
    this.drawHeader();
    return this.load().catch(() => {});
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
    const { note } = this.given;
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
    // A due date the document's own layout does not print is none the
    // customer was told of.
    cells[4].textContent = viewRow.doc.due_date_printed === false ? "—" : dash(styled(viewRow.due));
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

  // Draws the rows held anew, and the pager. The table says how many rows
  // the list holds and where each drawn one stands in it whenever it holds
  // only part of the list.
  drawBody() {
    const { total, first, rows } = this.state;
    const partial = first > 0 || rows.length < total;
    const headRows = [...this.table.tHead.rows];
    if (partial) {
      this.table.setAttribute("aria-rowcount", String(headRows.length + total));
      headRows.forEach((tr, at) => tr.setAttribute("aria-rowindex", String(at + 1)));
    } else {
      this.table.removeAttribute("aria-rowcount");
      headRows.forEach((tr) => tr.removeAttribute("aria-rowindex"));
    }
    this.partial = partial;
    this.body.replaceChildren();
    this.drawRows(rows, first);
    this.drawPager();
    const none = total === 0;
    this.emptyText.hidden = !none;
    this.table.hidden = none;
    this.wrap.hidden = none;
  }

  // Adds `rows`, the list's rows from place `from` on, below those drawn,
  // and watches the one a screenful before the last and the last itself:
  // either coming into view asks for the next page.
  drawRows(rows, from) {
    const model = this.rowModel();
    const heads = this.table.tHead.rows.length;
    const slice = document.createDocumentFragment();
    rows.forEach((row, at) => {
      const tr = this.tableRow(rowView(row, this.shown), model);
      if (this.partial) tr.setAttribute("aria-rowindex", String(heads + from + at + 1));
      slice.append(tr);
    });
    this.body.append(slice);
    for (const tr of this.watched) this.nearEnd.unobserve(tr);
    const drawn = this.body.rows;
    const { first, rows: held, total } = this.state;
    this.watched = first + held.length < total && drawn.length > 0
      ? [drawn[Math.max(0, drawn.length - nearRows)], drawn[drawn.length - 1]]
      : [];
    for (const tr of this.watched) this.nearEnd.observe(tr);
  }
}
