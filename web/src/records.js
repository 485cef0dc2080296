// The records screen: every document of one profile, searchable, filtered
// by status, narrowed to what is issued or expires soon, sortable by any
// column, with each issued document's PDF one click away. The Summary and
// Register cards sit at its top.

import { openPdfLabel } from "./a11y.js";
import { currencyDigits, getProfile, listDocumentRows, listSigners, listTypes } from "./client.js";
import { drawInSlices, firstSlice } from "./datatable.js";
import { addDaysText, localDateText } from "./dates.js";
import { openIssuedPdf } from "./issued.js";
import { moneyText } from "./money.js";
import { isolated, registerCard, summaryCard } from "./reports.js";
import { registerScreen } from "./shell.js";
import { documentSignerName } from "./signers.js";
import { translate } from "./text.js";
import { makeScreenIntro, showStatus, showToast, statusCodes, statusName, withBusy } from "./widgets.js";
import { el } from "./dom.js";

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

// The rows of a `list_document_rows` answer as records with the members of
// a row (an absent text is left undefined, the duplicate mark a boolean).
// Each row names its shared texts by their place in the answer's "texts".
export function readRowList(answer) {
  const texts = answer?.texts ?? [];
  const text = (at) => (at === null || at === undefined ? undefined : texts[at]);
  return (answer?.rows ?? []).map((v) => ({
    id: v[0],
    doc_type_id: text(v[1]),
    number_text: v[2] ?? undefined,
    status: text(v[3]),
    duplicate_flag: v[4] === 1,
    party_name: text(v[5]),
    issue_date: text(v[6]),
    due_date: text(v[7]),
    valid_until: text(v[8]),
    signer_id: text(v[9]),
    signer_name: text(v[10]),
    currency: text(v[11]),
    derived_status: text(v[12]),
    total_minor: v[13] ?? null,
  }));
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

// The stored status, not the derived one: a paid invoice is still issued.
export function isExpiringSoon(row, today, days = expiringDays) {
  if (row.status !== "issued" && row.status !== "sent") return false;
  const until = row.valid_until;
  if (!until) return false;
  const last = addDaysText(new Date(`${today}T12:00:00`), days);
  return until >= today && until <= last;
}

export function narrowRows(rows, { issuedOnly, expiring }, today) {
  let kept = rows;
  if (issuedOnly) kept = kept.filter((row) => row.derived_status !== "draft");
  if (expiring) kept = kept.filter((row) => isExpiringSoon(row, today));
  return kept;
}

const textOrder = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

function sortValue(view, key) {
  if (key === "status") {
    const rank = statusCodes.indexOf(view.status);
    return rank < 0 ? statusCodes.length : rank;
  }
  if (key === "total") return view.totalMinor;
  return view[key];
}

const isEmpty = (value) => value === null || value === undefined || value === "";

// One whole number per row view that orders the rows by `key` (its rank
// among the column's distinct values), or null for a row without a value.
// Texts are ranked by the collator over the distinct texts once, so a sort
// then only counts; texts the collator finds equal share a rank.
export function sortKeys(views, key) {
  const values = views.map((view) => sortValue(view, key));
  const present = values.filter((value) => !isEmpty(value));
  const ranks = new Map();
  if (present.every((value) => typeof value === "number")) {
    const numbers = Float64Array.from(new Set(present)).sort();
    numbers.forEach((number, at) => ranks.set(number, at));
    return values.map((value) => (isEmpty(value) ? null : ranks.get(value)));
  }
  const texts = [...new Set(present.map(String))].sort(textOrder.compare);
  let rank = 0;
  texts.forEach((text, at) => {
    if (at > 0 && textOrder.compare(texts[at - 1], text) !== 0) rank += 1;
    ranks.set(text, rank);
  });
  return values.map((value) => (isEmpty(value) ? null : ranks.get(String(value))));
}

// Stable; rows without a value go last whichever way the sort runs. `keys`
// are the views' sort keys for the sort's column, when already known. The
// keys are small whole numbers, so the rows are counted into place rather
// than compared: a hundred thousand rows sort in a few milliseconds.
export function sortViews(views, sort, keys) {
  if (!sort) return views;
  const rowKeys = keys ?? sortKeys(views, sort.key);
  let top = -1;
  for (const key of rowKeys) if (key !== null && key > top) top = key;
  const desc = sort.direction === "desc";
  const slotOf = (key) => (key === null ? top + 1 : desc ? top - key : key);
  const starts = new Uint32Array(top + 3);
  for (const key of rowKeys) starts[slotOf(key) + 1] += 1;
  for (let slot = 1; slot < starts.length; slot += 1) starts[slot] += starts[slot - 1];
  const order = new Uint32Array(views.length);
  rowKeys.forEach((key, at) => {
    order[starts[slotOf(key)]++] = at;
  });
  return Array.from(order, (at) => views[at]);
}

export function nextSort(sort, key) {
  if (sort?.key === key) return { key, direction: sort.direction === "asc" ? "desc" : "asc" };
  return { key, direction: "asc" };
}

function pillText(status) {
  return statusCodes.includes(status) ? statusName(status) : String(status).replace("_", " ");
}

function chip(label, tip) {
  const b = el("button", "filter-chip", label);
  b.type = "button";
  b.title = tip;
  b.setAttribute("aria-pressed", "false");
  return b;
}

async function readOr(promise, fallback) {
  try {
    return (await promise) ?? fallback;
  } catch {
    return fallback;
  }
}

export async function drawRecordsScreen(view, context) {
  const profileId = context.route?.profileId ?? context.activeProfileId ?? null;
  view.replaceChildren();
  const section = el("section", "records");
  section.append(el("h2", undefined, translate("records.title")), makeScreenIntro(translate("intro.records")));
  if (!profileId) {
    section.append(el("p", "note", translate("common.noProfile")));
    view.append(section);
    return;
  }
  if (context.route?.profileId && context.route.profileId !== context.activeProfileId) {
    try {
      const profile = await getProfile(profileId);
      const name = String(profile?.display_name ?? "").trim() || translate("profiles.untitled");
      section.querySelector("h2").after(el("p", "note records-for-profile", translate("records.forProfile", { profile: name })));
    } catch {
      // Without the profile's name the note is left out.
    }
  }

  section.append(summaryCard(profileId));
  const register = registerCard(profileId);
  section.append(register.element);

  const filters = el("div", "records-filters");
  const search = el("input");
  search.type = "search";
  search.placeholder = translate("records.search");
  search.setAttribute("aria-label", translate("records.search"));
  const statusSelect = el("select");
  statusSelect.setAttribute("aria-label", translate("a11y.records.statusFilter"));
  const anyOption = el("option", undefined, translate("records.anyStatus"));
  anyOption.value = "";
  statusSelect.append(anyOption);
  for (const code of statusCodes) {
    const option = el("option", undefined, statusName(code));
    option.value = code;
    statusSelect.append(option);
  }
  const issuedChip = chip(translate("records.issuedOnly"), translate("records.issuedOnlyTip"));
  const expiringChip = chip(
    translate("records.expiringSoon", { days: expiringDays }),
    translate("records.expiringSoonTip", { days: expiringDays }),
  );
  filters.append(search, statusSelect, issuedChip, expiringChip);
  const note = el("p", "records-note");
  section.append(filters, note);

  const [types, signers] = await Promise.all([
    readOr(listTypes(profileId, true), []),
    readOr(listSigners(profileId), []),
  ]);
  const state = {
    sort: null,
    views: [],
    // Sort keys of the current views by column, worked out while the screen
    // is idle after a load, or at the first sort by a column still missing.
    keys: new Map(),
    issuedOnly: false,
    expiring: false,
    typeNames: new Map(types.map((type) => [type.id, type.name])),
    signers,
    digits: new Map(),
  };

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
  section.append(wrap, emptyText);

  function sortBy(key) {
    state.sort = nextSort(state.sort, key);
    drawHeader();
    // The rows the user had scrolled to stay drawn, now in the new order.
    drawBody(slices.drawn);
  }

  function drawHeader() {
    headRow.replaceChildren();
    for (const column of recordColumns) {
      const header = translate(column.header);
      const th = el("th", column.numeric ? "sortable num" : "sortable", header);
      th.scope = "col";
      th.tabIndex = 0;
      th.title = translate("records.sortBy", { column: header.toLocaleLowerCase() });
      const sorted = state.sort?.key === column.key;
      th.setAttribute("aria-sort", sorted ? (state.sort.direction === "asc" ? "ascending" : "descending") : "none");
      if (sorted) {
        th.classList.add("is-sorted");
        const arrow = el("span", "sort-arrow", state.sort.direction === "asc" ? " ↑" : " ↓");
        arrow.setAttribute("aria-hidden", "true");
        th.append(arrow);
      }
      th.addEventListener("click", () => sortBy(column.key));
      th.addEventListener("keydown", (event) => {
        if (event.key !== "Enter" && event.key !== " ") return;
        event.preventDefault();
        sortBy(column.key);
      });
      headRow.append(th);
    }
    const pdfHeader = el("th", undefined, translate("records.col.pdf"));
    pdfHeader.scope = "col";
    headRow.append(pdfHeader);
  }

  const openDocument = (doc) => context.navigate({ name: "document", id: doc.id, profileId: doc.profile_id ?? profileId });

  async function openPdfOf(viewRow, target) {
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

  // One listener for the whole body: a list of thousands of rows would
  // otherwise carry three listeners a row.
  const rowViews = new WeakMap();
  body.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const tr = target?.closest("tr");
    const viewRow = tr ? rowViews.get(tr) : undefined;
    if (!viewRow) return;
    const open = target.closest(".row-open-pdf");
    if (open) {
      openPdfOf(viewRow, open);
      return;
    }
    if (target.closest("a")) event.preventDefault();
    openDocument(viewRow.doc);
  });

  // Every row is a copy of one model row whose texts are then filled in:
  // copying a row is cheaper than making its dozen nodes one by one.
  function rowModel() {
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

  function tableRow(viewRow, model) {
    const tr = model.row.cloneNode(true);
    rowViews.set(tr, viewRow);
    const cells = tr.cells;
    const dash = (value) => (value === "" ? "—" : value);
    cells[0].firstChild.textContent = viewRow.number;
    cells[1].textContent = viewRow.type;
    cells[2].textContent = viewRow.party;
    cells[3].textContent = viewRow.issue;
    cells[4].textContent = dash(viewRow.due);
    cells[5].textContent = dash(viewRow.valid);
    cells[6].textContent = dash(viewRow.signer);
    cells[7].firstChild.textContent = viewRow.totalMinor === null
      ? "—"
      : moneyText(viewRow.totalMinor, state.digits.get(viewRow.currency) ?? 2, viewRow.currency);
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

  // The rows drawn so far; a sort draws as many again, in the new order.
  let slices = { drawn: 0 };

  function sortedViews() {
    const { sort } = state;
    if (!sort) return state.views;
    if (!state.keys.has(sort.key)) state.keys.set(sort.key, sortKeys(state.views, sort.key));
    return sortViews(state.views, sort, state.keys.get(sort.key));
  }

  function drawBody(drawn = 0) {
    const views = sortedViews();
    const model = rowModel();
    slices = drawInSlices(body, views, (viewRow) => tableRow(viewRow, model), { first: Math.max(firstSlice, drawn) });
    const none = views.length === 0;
    emptyText.hidden = !none;
    table.hidden = none;
    wrap.hidden = none;
  }

  // The keys of every column are worked out while the screen is idle after
  // a load, one column at a time, so that a click on a header only sorts.
  const whenIdle = globalThis.requestIdleCallback
    ? (work) => globalThis.requestIdleCallback(work, { timeout: 1000 })
    : (work) => setTimeout(work, 50);
  function prepareKeys(views) {
    const columns = recordColumns.map((column) => column.key);
    const next = () => {
      if (state.views !== views) return;
      const key = columns.shift();
      if (key === undefined) return;
      if (!state.keys.has(key)) state.keys.set(key, sortKeys(views, key));
      whenIdle(next);
    };
    whenIdle(next);
  }

  let loads = 0;
  async function load() {
    const mine = ++loads;
    const filter = {};
    const query = search.value.trim();
    if (query !== "") filter.query = query;
    if (statusSelect.value !== "") filter.status = statusSelect.value;
    // The compact rows of every matching document: the screen sorts and
    // narrows them here and draws only the slices scrolled to.
    const rows = readRowList(await listDocumentRows(profileId, filter));
    if (mine !== loads) return;
    const kept = narrowRows(rows ?? [], state, localDateText());
    for (const code of new Set(kept.map((row) => row.currency))) {
      if (state.digits.has(code)) continue;
      try {
        const digits = await currencyDigits(code);
        if (typeof digits === "number") state.digits.set(code, digits);
      } catch {
        // Two digits until the code is asked again at the next load.
      }
    }
    if (mine !== loads) return;
    state.views = kept.map((row) => rowView(row, state));
    state.keys = new Map();
    prepareKeys(state.views);
    emptyText.textContent = state.expiring
      ? translate("records.noneExpiring", { days: expiringDays })
      : translate("records.noMatch");
    drawBody();
  }
  // A failed reload keeps the table as it was.
  const reload = () => load().catch(() => {});

  search.addEventListener("input", reload);
  statusSelect.addEventListener("change", reload);
  function toggle(target, flag) {
    state[flag] = !state[flag];
    target.setAttribute("aria-pressed", state[flag] ? "true" : "false");
    target.classList.toggle("is-on", state[flag]);
  }
  issuedChip.addEventListener("click", () => {
    toggle(issuedChip, "issuedOnly");
    statusSelect.value = "";
    statusSelect.disabled = state.issuedOnly;
    reload();
  });
  expiringChip.addEventListener("click", () => {
    toggle(expiringChip, "expiring");
    reload();
  });

  drawHeader();
  view.append(section);
  if (context.takeHandOver?.("register-focus")) register.bringForward();
  await load();
}

registerScreen("records", drawRecordsScreen);
