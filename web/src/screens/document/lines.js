// The lines grid of the document screen, a card at the form's end. Amounts
// never become numbers here: the rows hold texts, the back end parses them
// when the draft is saved (the screen sends what `collect` answers) and
// formats them when lines are shown, so page and back end cannot disagree.

import { announce, ensureId, lineFieldLabel, markInvalid, removeLineLabel } from "../../core/a11y.js";
import { currencyDigits, formatLineAmounts, newId } from "../../core/client.js";
import { westernNumberText } from "../../core/digits.js";
import { currencyOf } from "./docrules.js";
import { paintWindow } from "./linewindow.js";
import { inputFields, labelledFields, makeRow } from "./linerow.js";
import { spacesBeforePercent } from "../../core/languages.js";
import { lineAmountsText, lineErrorMessage, percentDiscount, printedDiscountText } from "./linerules.js";
import { layoutLabelLanguage } from "../../shared/secondlang.js";
import { translate } from "../../core/text.js";
import { addFieldHint, makeCard, showToast, withBusy } from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

// A description box that wraps: a long description reads whole while it is
// typed instead of running out of its column. It stays one paragraph, as the
// line prints it: Enter adds no line break and a pasted one becomes a space
// (the grid's key and input listeners see to both). The box fits its text's
// height when the text or the column's width change.
function fitDescription(box) {
  box.style.blockSize = "";
  // One line keeps the height of the other line inputs.
  if (box.scrollHeight <= box.clientHeight) return;
  const border = box.offsetHeight - box.clientHeight;
  box.style.blockSize = `${box.scrollHeight + border}px`;
}

// A description typed into: a line break pasted in becomes a space, and the
// box fits its text again.
function descriptionTyped(box) {
  if (/[\r\n]/.test(box.value)) {
    const at = box.selectionStart;
    box.value = box.value.replace(/\r\n|[\r\n]/g, " ");
    box.setSelectionRange(at, at);
  }
  fitDescription(box);
}

const isDescription = (target) => target instanceof HTMLTextAreaElement && target.classList.contains("line-description");



async function defaultTaxText(doc, profile) {
  if (profile?.default_tax_rate === undefined || profile?.default_tax_rate === null) return "";
  try {
    const [row] = await formatLineAmounts({ currency: doc.currency, lines: [{ qty: 0, unit_price: 0, tax_rate: profile.default_tax_rate }] });
    return row?.tax_rate ?? "";
  } catch {
    return "";
  }
}

export const place = "lines";

// Builds the lines card into `container` from the document as last stored.
// Fails when the stored lines cannot be formatted, which fails the opening
// of the screen. It follows the state's `doc` (later saves start from the
// lines last sent), `lineErrors` (the fields the last parse refused) and
// `readOnly`; `collect` answers the rows' texts for the screen to parse.
export async function mount(container, service) {
  const { doc } = service.state;
  const { profile, catalog } = service;
  const taxText = await defaultTaxText(doc, profile);
  const texts = doc.lines.length ? await formatLineAmounts({ currency: doc.currency, lines: doc.lines }) : [];

  const card = makeCard(translate("document.lines"), translate("document.linesDescription"));
  card.classList.add("lines-card");
  card.hidden = !service.plan.showsLines;
  const { scroll, table, body } = gridTable();
  const hint = addFieldHint(scroll, translate("document.hintLines"));
  table.setAttribute("aria-describedby", hint.id);

  // The grid's state, shared by its parts: what it was built for (the
  // document as last stored), its rows, its elements and the fields marked
  // invalid by the last parse. One observer of each kind per grid, so they
  // go with the screen that made it.
  const grid = {
    doc, profile, catalog, taxText, card, body,
    currencyText: service.currencyText,
    schedule: service.scheduleAutosave,
    fit: typeof ResizeObserver === "function"
      ? new ResizeObserver((entries) => {
        for (const entry of entries) fitDescription(entry.target);
      })
      : null,
    rows: [],
    addRow: button(translate("document.addLine")),
    catalogButton: null,
    catalogSelect: null,
    marked: [],
  };
  grid.addRow.dataset.lineAction = "add";
  const addRowLine = el("div", "button-row");
  addRowLine.append(grid.addRow);
  card.append(scroll, hint, addRowLine);
  addFieldHint(grid.addRow, translate("document.hintAddLine"));
  gridListeners(grid);

  doc.lines.forEach((line, index) => {
    const text = texts[index] ?? { qty: "", unit_price: "", tax_rate: "", discount: null };
    grid.rows.push(makeRow(grid, { id: line.id, description: line.description, unit: line.unit, text }));
  });
  body.append(...grid.rows.map((row) => row.tr));
  paintWindow(grid);
  renumber(grid);
  if (catalog.length) catalogRow(grid);
  container.append(card);
  ensureId(card, "lines-card");

  let shown = { lineErrors: service.state.lineErrors, readOnly: false };
  return {
    update(state) {
      grid.doc = state.doc;
      if (state.lineErrors !== shown.lineErrors) markLineErrors(grid, state.lineErrors);
      if (state.readOnly && !shown.readOnly) showFinal(grid).catch(() => {});
      shown = { lineErrors: state.lineErrors, readOnly: state.readOnly };
    },
    collect: () => ({ lineRows: rowTexts(grid) }),
  };
}

// The lines of an issued or void document read as its PDF prints them:
// each discount in its printed form (empty where there is none), no box
// waiting for a value, and nothing left to add, remove or pick from the
// catalogue.
async function showFinal(grid) {
  const { card, rows } = grid;
  // A line's description is read whole: a box would cut a long one off.
  for (const row of rows) {
    const box = row.description;
    if (box.nextElementSibling?.classList.contains("line-text")) continue;
    box.hidden = true;
    box.after(el("div", "line-text", box.value));
  }
  grid.addRow.disabled = true;
  grid.addRow.closest(".button-row").hidden = true;
  const catalogue = card.querySelector(".catalog-row");
  if (catalogue) catalogue.hidden = true;
  card.querySelector(".lines-grid thead th:last-child").hidden = true;
  for (const row of rows) {
    row.removeBtn.closest("td").hidden = true;
    for (const field of inputFields) row[field].removeAttribute("placeholder");
  }
  let digits = 2;
  try {
    digits = (await currencyDigits({ code: grid.doc.currency })) ?? 2;
  } catch {
    digits = 2;
  }
  const how = {
    digits, style: grid.profile?.number_style, spaceBeforePercent: spacesBeforePercent(layoutLabelLanguage(grid.doc.layout)),
  };
  const stored = new Map((grid.doc.lines ?? []).map((line) => [line.id, line]));
  for (const row of rows) {
    const cell = row.discount.closest("td");
    if (cell.querySelector(".final-text")) continue;
    for (const child of cell.children) child.hidden = true;
    cell.append(el("div", "final-text", printedDiscountText(stored.get(row.id)?.discount, how)));
  }
}

function gridTable() {
  const scroll = el("div", "lines-scroll");
  const table = el("table", "lines-grid");
  table.setAttribute("aria-label", translate("a11y.linesTable"));
  const head = el("thead");
  const headRow = el("tr");
  const headers = [
    ["document.col.description"], ["document.col.qty"], ["document.col.unit"], ["document.col.unitPrice"],
    ["document.col.discount", "document.discountColTip"], ["document.col.taxRate"],
  ];
  // Each header carries its name as a label too: the window's web engine
  // gives a header cell laid out as a grid item no name from its text, and
  // a screen reader then reads a field's column as nothing.
  for (const [key, tip] of headers) {
    const th = el("th", undefined, translate(key));
    th.scope = "col";
    th.setAttribute("aria-label", translate(key));
    if (tip) th.title = translate(tip);
    headRow.append(th);
  }
  // The remove column is named for screen readers; sighted users see the
  // buttons' own words.
  const removeHead = el("th");
  removeHead.scope = "col";
  removeHead.setAttribute("aria-label", translate("document.remove"));
  removeHead.append(el("span", "sr-only", translate("document.remove")));
  headRow.append(removeHead);
  head.append(headRow);
  const body = el("tbody");
  table.append(head, body);
  scroll.append(table);
  return { scroll, table, body };
}

// One listener of each kind for the whole grid: a key press costs the same
// with two hundred rows as with one, and a row added later needs none. The
// card's buttons answer by their `data-line-action`; a row's remove button
// by the row it stands in.
function gridListeners(grid) {
  const { body, card, schedule } = grid;
  body.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && isDescription(event.target)) event.preventDefault();
  });
  body.addEventListener("input", (event) => {
    if (isDescription(event.target)) descriptionTyped(event.target);
    schedule();
  });
  body.addEventListener("change", (event) => {
    if (!(event.target instanceof HTMLSelectElement)) return;
    schedule();
  });
  card.addEventListener("click", (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button[data-line-action]") : null;
    if (!pressed || !card.contains(pressed) || pressed.disabled) return;
    const action = pressed.dataset.lineAction;
    if (action === "add") addEmptyRow(grid);
    else if (action === "catalog") addFromCatalog(grid);
    else if (action === "remove") {
      const row = grid.rows.find((candidate) => candidate.removeBtn === pressed);
      if (row) removeRow(grid, row);
    }
  });
}

function renumber(grid) {
  grid.rows.forEach((row, index) => {
    const n = index + 1;
    for (const field of labelledFields) {
      const name = lineFieldLabel(field, n);
      row[field].setAttribute("aria-label", name);
      if (row.labels[field].textContent !== name) row.labels[field].textContent = name;
    }
    row.removeBtn.setAttribute("aria-label", removeLineLabel(n));
  });
}

function appendRow(grid, row) {
  grid.rows.push(row);
  grid.body.append(row.tr);
  renumber(grid);
}

function removeRow(grid, row) {
  const { rows } = grid;
  const at = rows.indexOf(row);
  if (at < 0) return;
  rows.splice(at, 1);
  row.tr.remove();
  grid.fit?.unobserve(row.description);
  renumber(grid);
  // Focus leaves the remove buttons, so a second Enter cannot remove a
  // second line unseen.
  const next = rows[at] ?? rows[at - 1];
  (next ? next.description : grid.addRow).focus();
  announce(translate("lines.removed", { n: at + 1 }));
  grid.schedule();
}

function addEmptyRow(grid) {
  appendRow(grid, makeRow(grid, { id: newId(), description: "", unit: "", text: { qty: "1", unit_price: "", tax_rate: grid.taxText, discount: null } }));
  grid.rows[grid.rows.length - 1].description.focus();
  grid.schedule();
}

function catalogRow(grid) {
  const line = el("div", "button-row catalog-row");
  const select = el("select");
  select.setAttribute("aria-label", translate("document.addFromCatalog"));
  for (const entry of grid.catalog) {
    const option = el("option", undefined, entry.description?.trim() ? entry.description : translate("document.noDescription"));
    option.value = entry.id;
    select.append(option);
  }
  grid.catalogButton = button(translate("document.addFromCatalog"));
  grid.catalogButton.dataset.lineAction = "catalog";
  line.append(select, grid.catalogButton);
  grid.card.append(line);
  addFieldHint(grid.catalogButton, translate("document.hintAddFromCatalog"));
  grid.catalogSelect = select;
}

function addFromCatalog(grid) {
  return withBusy(grid.catalogButton, async () => {
    const entry = grid.catalog.find((item) => item.id === grid.catalogSelect.value);
    if (!entry) return;
    const base = {
      id: newId(),
      catalog_id: entry.id,
      description: entry.description,
      qty: 100,
      unit_price: entry.unit_price,
      tax_rate: entry.default_tax_rate ?? grid.profile?.default_tax_rate ?? 0,
    };
    if (entry.unit) base.unit = entry.unit;
    try {
      const [text] = await formatLineAmounts({ currency: currencyOf(grid.currencyText(), grid.doc), lines: [base] });
      appendRow(grid, makeRow(grid, { id: base.id, description: base.description, unit: base.unit, text, base }));
    } catch (error) {
      showToast(String(error), "error");
      return;
    }
    grid.schedule();
    showToast(translate("document.lineAdded"));
  });
}

// Each field that did not parse is marked invalid and described by its own
// part of the save error; the marks of the previous parse go.
const errorFields = { qty: "qty", unit_price: "unitPrice", tax_rate: "taxRate", discount: "discount" };
function markLineErrors(grid, errors) {
  for (const { input, message } of grid.marked) {
    markInvalid(input, message, false);
    message.remove();
  }
  grid.marked = [];
  for (const error of errors) {
    const input = grid.rows[error.line]?.[errorFields[error.field]];
    if (!input) continue;
    const message = el("span", "sr-only", lineErrorMessage([error]));
    input.after(message);
    markInvalid(input, message, true);
    grid.marked.push({ input, message });
  }
}

// The rows as the screen sends them to be parsed: each row's amounts as
// texts, and what the parse keeps of the row beside its amounts.
function rowTexts(grid) {
  const { rows } = grid;
  const style = grid.profile?.number_style;
  const texts = rows.map((row) => {
    // A discount typed as "10%" is a rate: the kind select follows.
    if (percentDiscount(westernNumberText(row.discount.value), style) !== null) {
      row.discountKind.value = "rate";
    }
    return lineAmountsText({
      qty: row.qty.value,
      unitPrice: row.unitPrice.value,
      taxRate: row.taxRate.value,
      discount: row.discount.value,
      discountKind: row.discountKind.value,
    }, style);
  });
  const values = rows.map((row) => ({ id: row.id, base: row.base, description: row.description.value, unit: row.unit.value }));
  return { texts, values };
}
