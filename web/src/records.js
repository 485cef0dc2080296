// The records screen: every document of one profile, searchable, filtered
// by status, narrowed to what is issued or expires soon, sortable by any
// column, with each issued document's PDF one click away. The Summary and
// Register cards follow the list.

import { openPdfLabel } from "./a11y.js";
import { currencyDigits, getProfile, listDocumentRows, listSigners, listTypes } from "./client.js";
import { drawInSlices } from "./datatable.js";
import { addDaysText, localDateText, styledDateText } from "./dates.js";
import { openIssuedPdf } from "./issued.js";
import { moneyText } from "./money.js";
import { isolated, registerCard, summaryCard } from "./reports.js";
import { registerScreen } from "./shell.js";
import { documentSignerName } from "./signers.js";
import { translate } from "./text.js";
import { makeScreenIntro, showStatus, showToast, statusCodes, statusName, withBusy } from "./widgets.js";
import { el } from "./dom.js";

export const expiringDays = 30;

// The list's box shows a dozen rows: the first slice fills it three times
// over, and each later one is asked for a screenful before the last drawn
// row comes into view. Laying out rows nobody sees is most of what a first
// draw or a sort costs.
const slice = Object.freeze({ first: 40, later: 100, near: 15 });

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
  signerId: 9, signerName: 10, currency: 11, derived: 12, total: 13,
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

// The stored status, not the derived one: a paid invoice is still issued.
export function isExpiringSoon(row, today, days = expiringDays) {
  if (row.status !== "issued" && row.status !== "sent") return false;
  const until = row.valid_until;
  if (!until) return false;
  const last = addDaysText(new Date(`${today}T12:00:00`), days);
  return until >= today && until <= last;
}

// The rows of the table the chips keep.
export function narrowRows({ texts, rows }, { issuedOnly, expiring }, today) {
  let kept = rows;
  if (issuedOnly) kept = kept.filter((v) => texts[v[at.derived]] !== "draft");
  if (expiring) {
    kept = kept.filter((v) => isExpiringSoon({ status: texts[v[at.status]], valid_until: texts[v[at.valid]] }, today));
  }
  return kept;
}

const textOrder = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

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
    return sortKeys(rows.map((v) => v[at.number] ?? draft));
  }
  if (key === "total") return sortKeys(rows.map((v) => v[at.total] ?? null));
  const shared = {
    type: [(v) => v[at.type], (v) => typeNames.get(text(v[at.type])) ?? ""],
    party: [(v) => v[at.party], (v) => text(v[at.party]) ?? ""],
    issue: [(v) => v[at.issue], (v) => text(v[at.issue]) ?? ""],
    due: [(v) => v[at.due], (v) => text(v[at.due]) ?? ""],
    valid: [(v) => v[at.valid], (v) => text(v[at.valid]) ?? ""],
    status: [(v) => v[at.derived], (v) => statusRank(text(v[at.derived]))],
    // A draft names its signer by id, an issued document by its frozen name.
    signer: [
      (v) => (text(v[at.status]) === "draft" ? `draft ${v[at.signerId]}` : v[at.signerName]),
      (v) => rowSignerName(readRow({ texts }, v), signers),
    ],
  }[key];
  if (!shared) return sortKeys(rows.map(() => null));
  const [tokenOf, valueOf] = shared;
  const idOf = new Map();
  const values = [];
  const ids = new Int32Array(rows.length);
  rows.forEach((v, place) => {
    const token = tokenOf(v);
    let id = idOf.get(token);
    if (id === undefined) {
      id = values.length;
      idOf.set(token, id);
      values.push(valueOf(v));
    }
    ids[place] = id;
  });
  const ranks = sortKeys(values);
  return ids.map((id) => ranks[id]);
}

const isEmpty = (value) => value === null || value === undefined || value === "";

// One whole number per value that orders the values (its rank among the
// distinct values), or -1 for an empty one. Texts are ranked by the
// collator over the distinct texts once, so a sort then only counts; texts
// the collator finds equal share a rank.
export function sortKeys(values) {
  const present = values.filter((value) => !isEmpty(value));
  const ranks = new Map();
  const keys = new Int32Array(values.length);
  if (present.every((value) => typeof value === "number")) {
    const numbers = Float64Array.from(new Set(present)).sort();
    numbers.forEach((number, place) => ranks.set(number, place));
    values.forEach((value, place) => { keys[place] = isEmpty(value) ? -1 : ranks.get(value); });
    return keys;
  }
  const texts = [...new Set(present.map(String))].sort(textOrder.compare);
  let rank = 0;
  texts.forEach((text, place) => {
    if (place > 0 && textOrder.compare(texts[place - 1], text) !== 0) rank += 1;
    ranks.set(text, rank);
  });
  values.forEach((value, place) => { keys[place] = isEmpty(value) ? -1 : ranks.get(String(value)); });
  return keys;
}

// The places of the keys' rows in sorted order. Stable; rows without a value
// go last whichever way the sort runs. The keys are small whole numbers, so
// the rows are counted into place rather than compared: a hundred thousand
// rows sort in a few milliseconds.
export function sortOrder(keys, direction) {
  let top = -1;
  for (let place = 0; place < keys.length; place += 1) if (keys[place] > top) top = keys[place];
  const desc = direction === "desc";
  const slots = new Uint32Array(keys.length);
  for (let place = 0; place < keys.length; place += 1) {
    const key = keys[place];
    slots[place] = key < 0 ? top + 1 : desc ? top - key : key;
  }
  const starts = new Uint32Array(top + 3);
  for (let place = 0; place < slots.length; place += 1) starts[slots[place] + 1] += 1;
  for (let slot = 1; slot < starts.length; slot += 1) starts[slot] += starts[slot - 1];
  const order = new Uint32Array(keys.length);
  for (let place = 0; place < slots.length; place += 1) order[starts[slots[place]]++] = place;
  return order;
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

  const [types, signers, profile] = await Promise.all([
    readOr(listTypes(profileId, true), []),
    readOr(listSigners(profileId), []),
    readOr(getProfile(profileId), null),
  ]);
  const state = {
    sort: null,
    // The loaded row table and the rows of it the chips keep.
    table: readRowTable(null),
    rows: [],
    // Sort keys of the current rows by column, worked out while the screen
    // is idle after a load, or at the first sort by a column still missing.
    keys: new Map(),
    issuedOnly: false,
    expiring: false,
    typeNames: new Map(types.map((type) => [type.id, type.name])),
    signers,
    digits: new Map(),
    // Dates read as the profile prints them; sorting keeps the ISO text.
    dateStyle: profile?.date_style ?? "ymd",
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
  // The documents come first and the report cards after them. The list
  // scrolls in its own box, so the cards stay within reach however many
  // rows have been drawn.
  const register = registerCard(profileId);
  section.append(wrap, emptyText, summaryCard(profileId), register.element);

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
    const styled = (iso) => styledDateText(iso, state.dateStyle);
    cells[3].textContent = styled(viewRow.issue);
    cells[4].textContent = dash(styled(viewRow.due));
    cells[5].textContent = dash(styled(viewRow.valid));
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

  const keysOf = (rows, key) => columnKeys({ texts: state.table.texts, rows }, key, state);

  // A row becomes a record and a view only when it is drawn. Sorted, the
  // list drawn is the rows' places in their new order.
  function drawBody(drawn = 0) {
    const { sort, rows } = state;
    const model = rowModel();
    const makeRow = (v) => tableRow(rowView(readRow(state.table, v), state), model);
    const options = { ...slice, first: Math.max(slice.first, drawn) };
    if (sort) {
      if (!state.keys.has(sort.key)) state.keys.set(sort.key, keysOf(rows, sort.key));
      const order = sortOrder(state.keys.get(sort.key), sort.direction);
      slices = drawInSlices(body, order, (place) => makeRow(rows[place]), options);
    } else {
      slices = drawInSlices(body, rows, makeRow, options);
    }
    const none = rows.length === 0;
    emptyText.hidden = !none;
    table.hidden = none;
    wrap.hidden = none;
  }

  // The keys of every column are worked out while the screen is idle after
  // a load, one column at a time, so that a click on a header only sorts.
  const whenIdle = globalThis.requestIdleCallback
    ? (work) => globalThis.requestIdleCallback(work, { timeout: 1000 })
    : (work) => setTimeout(work, 50);
  // Numbers come last: each is its own text, so ranking them is the one
  // long piece of work.
  function prepareKeys(rows) {
    const columns = recordColumns.map((column) => column.key).filter((key) => key !== "number");
    columns.push("number");
    const next = () => {
      if (state.rows !== rows) return;
      const key = columns.shift();
      if (key === undefined) return;
      if (!state.keys.has(key)) state.keys.set(key, keysOf(rows, key));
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
    const loaded = readRowTable(await listDocumentRows(profileId, filter));
    if (mine !== loads) return;
    const kept = narrowRows(loaded, state, localDateText());
    const currencies = new Set();
    for (const v of kept) currencies.add(v[at.currency]);
    for (const code of [...currencies].map((place) => loaded.texts[place])) {
      if (state.digits.has(code)) continue;
      try {
        const digits = await currencyDigits(code);
        if (typeof digits === "number") state.digits.set(code, digits);
      } catch {
        // Two digits until the code is asked again at the next load.
      }
    }
    if (mine !== loads) return;
    state.table = loaded;
    state.rows = kept;
    state.keys = new Map();
    prepareKeys(kept);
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
