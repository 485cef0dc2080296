// Issuing from a list: the card the types list opens below its table for one
// document type. A CSV file or pasted rows are read by the back end, their
// columns mapped to document fields (guessed from the column names, then
// adjustable), checked, the first row previewed, and the whole list issued
// after a confirmation, all or nothing.

import { registerBatchArea } from "./batcharea.js";
import { dialog } from "./bridge.js";
import { checkBatch, issueBatch, listSigners, previewBatchRow, readBatchList } from "./client.js";
import { renderPreviewPanel } from "./preview.js";
import { signerOptions } from "./signers.js";
import { fileErrorText, translate } from "./text.js";
import { addFieldHint, makeCard, setStatusQuietly, showConfirmRow, showStatus, showToast, withBusy } from "./widgets.js";
import { button, el } from "./dom.js";

export const batchRowLimit = 500;
// The most cells one line of a list may hold (the reader refuses more).
const batchCellLimit = 256;

// Field, label key, and the normalised column names the guess takes.
const fieldTable = [
  ["party_name", "batch.fieldPartyName", "name recipient recipientname fullname client clientname customer customername party to"],
  ["party_address", "document.fieldAddress", "address postaladdress recipientaddress"],
  ["party_email", "document.fieldEmail", "email emailaddress mail"],
  ["party_phone", "document.fieldPhone", "phone telephone mobile tel phonenumber"],
  ["party_tax_id", "document.fieldTaxId", "taxid vat vatnumber trn taxnumber"],
  ["reference", "document.fieldReference", "reference ref yourreference yourref ponumber"],
  ["issue_date", "document.fieldIssueDate", "issuedate date dateofissue"],
  ["due_date", "document.fieldDueDate", "duedate due"],
  ["valid_until", "document.fieldValidUntil", "validuntil validto expires expiry expirydate expirationdate validity"],
  ["notes", "document.fieldNotes", "notes note message comments comment"],
];

export const batchFields = fieldTable.map(([field]) => field);
const labelKeys = Object.fromEntries(fieldTable.map(([field, key]) => [field, key]));
const takenNames = Object.fromEntries(fieldTable.map(([field, , names]) => [field, names.split(" ")]));

export function fieldLabel(field) {
  return labelKeys[field] ? translate(labelKeys[field]) : "";
}

export function normaliseColumnName(name) {
  return String(name ?? "").toLowerCase().replace(/[^a-z0-9]/g, "");
}

// One entry per column: the first field, in field order, that no earlier
// column took and that knows the column's name; else null (ignored).
export function autoMapping(headers) {
  const taken = new Set();
  return (headers ?? []).map((header) => {
    const name = normaliseColumnName(header);
    const field = batchFields.find((f) => !taken.has(f) && takenNames[f].includes(name)) ?? null;
    if (field) taken.add(field);
    return field;
  });
}

// Gives `field` to column `at`, taking it from whichever column had it.
export function remap(mapping, at, field) {
  return mapping.map((current, i) => {
    if (i === at) return field || null;
    return field && current === field ? null : current;
  });
}

export function batchRows(list, mapping) {
  return (list?.rows ?? []).map((cells) => {
    const row = {};
    mapping.forEach((field, i) => {
      if (field) row[field] = cells[i] ?? "";
    });
    return row;
  });
}

export function columnName(headers, i) {
  const name = headers?.[i] ?? "";
  return String(name).trim() === "" ? translate("batch.unnamedColumn", { n: i + 1 }) : name;
}

export function ignoredNote(headers, mapping) {
  const ignored = mapping.map((field, i) => (field ? null : columnName(headers, i))).filter((name) => name !== null);
  return ignored.length === 0 ? translate("batch.noneIgnored") : translate("batch.ignored", { columns: ignored.join(", ") });
}

export function readFailureText(error) {
  const text = String(error?.message ?? error);
  if (text.includes("list:empty")) return translate("batch.listEmpty");
  if (text.includes("list:too-large")) return translate("batch.listTooLarge", { max: batchRowLimit });
  if (text.includes("list:not-text")) return translate("batch.listNotText");
  if (text.includes("list:too-many-rows")) return translate("batch.listTooManyRows", { max: batchRowLimit });
  const wide = /list:too-many-cells:(\d+)/.exec(text);
  if (wide) return translate("batch.listTooManyCells", { line: wide[1], max: batchCellLimit });
  const quote = /list:unclosed-quote:(\d+)/.exec(text);
  if (quote) return translate("batch.listUnclosedQuote", { line: quote[1] });
  const marker = "list:unreadable:";
  const at = text.indexOf(marker);
  return translate("batch.listUnreadable", { error: fileErrorText(at >= 0 ? text.slice(at + marker.length) : text) });
}

const problemKeys = {
  no_rows: "batch.problemNoRows",
  too_many_rows: "batch.problemTooMany",
  missing_name: "batch.problemMissingName",
  bad_date: "batch.problemBadDate",
  bad_email: "batch.problemBadEmail",
};

// A value from the list keeps its own direction inside a sentence of the
// other direction (an e-mail address in Arabic text).
export const isolate = (text) => `\u2068${text ?? ""}\u2069`;

export function problemText(problem) {
  const key = problemKeys[problem?.code];
  const values = {
    row: problem?.row, field: problem?.field ? fieldLabel(problem.field) : "", value: isolate(problem?.value),
    count: problem?.value, max: batchRowLimit,
  };
  return key ? translate(key, values) : String(problem?.code ?? "");
}

// The example in the placeholder is CSV data, not prose: its column names
// are ones the guess knows, and its commas must stay commas in every language.
const pasteExample = "Name,Email,Reference\nHarbour Lights Café,accounts@example.com,R-101";

function withHint(control, text) {
  control.title = text;
  const row = el("div", "button-row");
  row.append(control);
  addFieldHint(control, text);
  return row;
}

const errorText = (error) => fileErrorText(String(error?.message ?? error));

// A row of a list holds no lines: a type whose documents are paid or bought
// from would be issued with nothing on them, and the back end refuses it.
export const needsLines = (type) => type?.purpose === "sales" || type?.purpose === "purchase";

function hasVisibleSignature(type) {
  const blocks = type?.layout?.blocks ?? [];
  return blocks.some((block) => block.kind === "signature" && !block.hidden);
}

// The card for `type`, as an object: `mount` draws it into a container,
// `update` takes a changed list or mapping and draws and checks again. One
// click listener and one change listener on the card answer its buttons (by
// `data-action`) and its selects (a column's by `data-column`). `onIssued`
// runs after a batch was issued.
export function batchCard(type, onIssued) {
  const state = { list: null, mapping: [], problems: [], check: 0 };
  const card = makeCard(translate("batch.title", { type: type.name }), translate("batch.description", { max: batchRowLimit }));
  card.classList.add("batch-card");

  const openButton = button(translate("batch.openFile"));
  const text = el("textarea", "batch-paste");
  text.rows = 5;
  text.setAttribute("aria-label", translate("batch.readPastedTip"));
  text.placeholder = translate("batch.pastePlaceholder", { example: pasteExample });
  const readButton = button(translate("batch.readPasted"));
  const listStatus = el("p", "note batch-list-status");

  const mappingArea = el("div", "batch-mapping-area");
  mappingArea.hidden = true;
  const tableSlot = el("div", "batch-mapping-slot");
  const ignored = el("p", "note batch-ignored");
  const checkPanel = el("div", "batch-check");
  const signerField = el("label", "field batch-signer");
  signerField.hidden = true;
  const signerSelect = el("select");
  signerSelect.title = translate("batch.signedByTip");
  signerField.append(el("span", undefined, translate("batch.signedBy")), signerSelect);
  const previewButton = button(translate("batch.preview"));
  const previewArea = el("div", "batch-preview");
  const issueButton = button(translate("batch.issue", { count: 0 }), "primary");
  const confirmSlot = el("div", "batch-confirm");
  confirmSlot.hidden = true;
  const resultArea = el("div", "batch-result");
  const linesReason = el("p", "batch-needs-lines");
  linesReason.id = "batch-needs-lines";
  openButton.dataset.action = "open";
  readButton.dataset.action = "read";
  previewButton.dataset.action = "preview";
  issueButton.dataset.action = "issue";

  mappingArea.append(tableSlot, ignored, checkPanel, signerField, withHint(previewButton, translate("batch.previewTip")),
    previewArea, withHint(issueButton, translate("batch.issueTip")), confirmSlot);
  if (needsLines(type)) {
    card.append(linesReason);
    issueButton.setAttribute("aria-describedby", linesReason.id);
  }
  card.append(withHint(openButton, translate("batch.openFileTip")), text, withHint(readButton, translate("batch.readPastedTip")),
    listStatus, mappingArea, resultArea);
  addFieldHint(signerSelect, translate("batch.signedByTip"));

  const signerId = () => (signerField.hidden ? null : signerSelect.value || null);
  function readSigners() {
    listSigners(type.profile_id).then(
      (signers) => {
        const options = signerOptions(signers);
        if (options.length === 0) return;
        signerSelect.replaceChildren(...options.map((o) => {
          const option = el("option", undefined, o.text);
          option.value = o.value;
          return option;
        }));
        signerField.hidden = false;
      },
      () => {},
    );
  }

  function drawMappingTable() {
    const { headers = [], rows = [] } = state.list ?? {};
    const table = el("table", "data-table batch-mapping");
    const head = el("tr");
    for (const key of ["batch.colColumn", "batch.colFirstRow", "batch.colField"]) {
      const th = el("th", undefined, translate(key));
      th.scope = "col";
      head.append(th);
    }
    const thead = el("thead");
    thead.append(head);
    const tbody = el("tbody");
    headers.forEach((_, i) => {
      const tr = el("tr");
      const name = columnName(headers, i);
      const first = rows[0]?.[i] ?? "";
      const select = el("select");
      select.title = translate("batch.fieldTip");
      select.setAttribute("aria-label", `${name}: ${translate("batch.colField")}`);
      const ignore = el("option", undefined, translate("batch.ignore"));
      ignore.value = "";
      select.append(ignore);
      for (const field of batchFields) {
        const option = el("option", undefined, fieldLabel(field));
        option.value = field;
        select.append(option);
      }
      select.value = state.mapping[i] ?? "";
      select.dataset.column = String(i);
      const cellName = el("td", undefined, name);
      const cellFirst = el("td", undefined, first);
      cellName.dir = "auto";
      cellFirst.dir = "auto";
      const cellField = el("td");
      cellField.append(select);
      tr.append(cellName, cellFirst, cellField);
      tbody.append(tr);
    });
    table.append(thead, tbody);
    tableSlot.replaceChildren(table);
  }

  function showProblems(problems) {
    const status = el("p");
    showStatus(status, translate("batch.checkProblems", { count: problems.length }), "error");
    const list = el("ul", "warnings");
    for (const problem of problems) list.append(el("li", undefined, problemText(problem)));
    checkPanel.replaceChildren(status, list);
  }

  async function refresh() {
    const ticket = ++state.check;
    drawMappingTable();
    previewArea.replaceChildren();
    confirmSlot.hidden = true;
    if (!state.list) return;
    ignored.textContent = ignoredNote(state.list.headers, state.mapping);
    checkPanel.style.minHeight = `${checkPanel.offsetHeight}px`;
    checkPanel.replaceChildren();
    const count = state.list.rows.length;
    issueButton.textContent = translate("batch.issue", { count });
    issueButton.disabled = true;
    try {
      if (!state.mapping.includes("party_name")) {
        state.problems = [];
        const p = el("p");
        checkPanel.replaceChildren(p);
        showStatus(p, translate("batch.needName"), "error");
        previewButton.disabled = true;
        return;
      }
      previewButton.disabled = count === 0;
      let problems;
      try {
        problems = await checkBatch(batchRows(state.list, state.mapping));
      } catch (error) {
        if (ticket !== state.check) return;
        state.problems = [];
        const p = el("p");
        checkPanel.replaceChildren(p);
        showStatus(p, translate("batch.checkFailed", { error: errorText(error) }), "error");
        return;
      }
      if (ticket !== state.check) return;
      state.problems = Array.isArray(problems) ? problems : [];
      if (state.problems.length === 0 && needsLines(type)) {
        // The card's reason already says why nothing can be issued; rows
        // called ready beside it would contradict it.
        checkPanel.replaceChildren();
        issueButton.disabled = true;
      } else if (state.problems.length === 0) {
        const p = el("p");
        checkPanel.replaceChildren(p);
        showStatus(p, translate("batch.checkedOk", { count }), "ok");
        issueButton.disabled = false;
      } else {
        showProblems(state.problems);
      }
    } finally {
      if (ticket === state.check) checkPanel.style.minHeight = "";
    }
  }

  async function read(source) {
    resultArea.replaceChildren();
    let list;
    try {
      list = await readBatchList(source.path ?? null, source.text ?? null);
    } catch (error) {
      state.list = null;
      mappingArea.hidden = true;
      const message = readFailureText(error);
      showStatus(listStatus, message, "error");
      showToast(message, "error");
      return;
    }
    state.list = { headers: list?.headers ?? [], rows: list?.rows ?? [], delimiter: list?.delimiter };
    state.mapping = autoMapping(state.list.headers);
    mappingArea.hidden = false;
    const columns = translate("batch.columnCount", { count: state.list.headers.length });
    showStatus(listStatus, translate("batch.listRead", { count: state.list.rows.length, columns }), "ok");
    refresh();
  }

  async function openFile() {
    const answer = await dialog.open({
      multiple: false,
      filters: [{ name: translate("batch.csvFilter"), extensions: ["csv", "txt"] }],
    });
    const path = Array.isArray(answer) ? answer[0] : answer;
    if (typeof path === "string" && path !== "") await read({ path });
  }

  async function preview() {
    if (!state.list || state.list.rows.length === 0) return;
    try {
      const answer = await previewBatchRow(type.id, batchRows(state.list, state.mapping)[0], signerId());
      renderPreviewPanel(previewArea, answer, type.layout?.blocks ?? [], type.layout?.dir);
    } catch (error) {
      const p = el("p");
      previewArea.replaceChildren(p);
      showStatus(p, translate("batch.previewFailed", { error: errorText(error) }), "error");
    }
  }

  async function issue() {
    const count = state.list.rows.length;
    const rows = batchRows(state.list, state.mapping);
    confirmSlot.hidden = true;
    resultArea.replaceChildren();
    const label = translate("batch.issue", { count });
    issueButton.textContent = translate("batch.issuing", { count });
    const working = el("p");
    resultArea.append(working);
    showStatus(working, translate("batch.issuing", { count }), "info");
    let outcome;
    try {
      outcome = await withBusy(issueButton, () => issueBatch(type.id, rows, signerId()));
    } catch (error) {
      issueButton.textContent = label;
      const message = translate("batch.issueFailed", { error: errorText(error) });
      const p = el("p");
      resultArea.replaceChildren(p);
      showStatus(p, message, "error");
      showToast(message, "error");
      return;
    }
    issueButton.textContent = label;
    resultArea.replaceChildren();
    const p = el("p");
    resultArea.append(p);
    if (outcome?.kind === "refused") {
      const problems = outcome.problems ?? [];
      state.problems = problems;
      showStatus(p, translate("batch.checkedProblems", { count: problems.length }), "error");
      await refresh();
    } else if (outcome?.kind === "rolled_back") {
      const message = translate("batch.rolledBack", { row: outcome.row, error: outcome.error });
      showStatus(p, message, "error");
      showToast(message, "error");
    } else if (outcome?.kind === "issued") {
      try {
        await onIssued?.();
      } catch {
        // The documents are issued; a list that cannot redraw its next
        // numbers now shows them the next time it is drawn.
      }
      const docs = outcome.documents ?? [];
      const message = translate("batch.issued", {
        count: docs.length, first: docs[0]?.number_text ?? "", last: docs[docs.length - 1]?.number_text ?? "",
      });
      showStatus(p, message, "ok");
      showToast(message);
      const list = el("ul", "batch-issued");
      for (const doc of docs) {
        const item = el("li", undefined, translate("batch.issuedRow", { number: isolate(doc.number_text), party: isolate(doc.party_name) }));
        list.append(item);
      }
      resultArea.append(list);
      if (outcome.warned > 0) resultArea.append(el("p", "note", translate("batch.warned", { count: outcome.warned })));
      if (outcome.folder_warning) resultArea.append(el("p", "note", outcome.folder_warning));
      mappingArea.hidden = true;
      state.list = null;
      state.mapping = [];
      state.problems = [];
      text.value = "";
    }
  }

  function confirmIssue() {
    if (!state.list || state.problems.length || needsLines(type)) return;
    const count = state.list.rows.length;
    showConfirmRow(confirmSlot, {
      text: translate("batch.confirm", { count, type: type.name }),
      confirmLabel: translate("batch.issue", { count }),
      onConfirm: issue,
    });
  }

  const actions = {
    open: () => withBusy(openButton, openFile),
    read: () => withBusy(readButton, () => read({ text: text.value })),
    preview: () => withBusy(previewButton, preview),
    issue: confirmIssue,
  };
  card.addEventListener("click", (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button[data-action]") : null;
    if (pressed && card.contains(pressed) && !pressed.disabled) actions[pressed.dataset.action]?.();
  });
  card.addEventListener("change", (event) => {
    const control = event.target instanceof Element ? event.target : null;
    if (control === signerSelect) previewArea.replaceChildren();
    else if (control?.dataset.column !== undefined) update({ mapping: remap(state.mapping, Number(control.dataset.column), control.value || null) });
  });

  // Takes the changed state and draws the mapping, then checks it again.
  function update(changes) {
    Object.assign(state, changes);
    return refresh();
  }

  function mount(container) {
    container.replaceChildren(card);
    if (needsLines(type)) setStatusQuietly(linesReason, translate("batch.needsLines"), "info");
    if (hasVisibleSignature(type)) readSigners();
    card.scrollIntoView?.({ block: "start", behavior: "smooth" });
  }

  return { state, element: card, mount, update };
}

// Draws the card for `type` into `container`.
export function drawBatchCard(container, type, onIssued) {
  const made = batchCard(type, onIssued);
  made.mount(container);
  return made;
}

// The types list: a row action per type and the area below its table.
let area = null;

registerBatchArea({
  rowAction(type, ctx) {
    const action = button(translate("batch.action"));
    action.title = translate("batch.actionTip");
    action.classList.add("batch-action");
    action.addEventListener("click", () => {
      if (area?.isConnected) drawBatchCard(area, type, () => ctx.refresh());
    });
    return action;
  },
  area(container) {
    area = container;
  },
});
