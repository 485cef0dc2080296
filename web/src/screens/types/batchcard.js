// Issuing from a list: the card the types list opens below its table for one
// document type. A CSV file or pasted rows are read by the back end, their
// columns mapped to document fields (guessed from the column names, then
// adjustable), checked, the first row previewed, and the whole list issued
// after a confirmation, all or nothing. The rules are in batchrules.js.

import { mappingTable } from "./batchtable.js";
import {
  autoMapping, batchRowLimit, batchRows, checkErrorText, errorText, ignoredNote, isolate, listCanIssue, offeredFields,
  pasteExample, problemText, readFailureText, remap,
} from "./batchrules.js";
import { dialog } from "../../core/bridge.js";
import { printsEverything } from "../../shared/printrules.js";
import { checkBatch, getProfile, issueBatch, listSigners, previewBatchRow, printedFields, readBatchList } from "../../core/client.js";
import { pageState } from "../../core/pagestate.js";
import { renderPreviewPanel } from "../../widgets/preview.js";
import { signerOptions } from "../../core/signers.js";
import { translate } from "../../core/text.js";
import { addFieldHint, makeCard, setStatusQuietly, showConfirmRow, showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { wordingKindOfType } from "../../widgets/wordings.js";
import { button, el } from "../../core/dom.js";

function withHint(control, text) {
  control.title = text;
  const row = el("div", "button-row");
  row.append(control);
  addFieldHint(control, text);
  return row;
}

// A paragraph that says `text` as a status of `kind`, alone in `box`:
// `politeness` overrides the kind's, and a `quiet` one is shown unsaid.
/** @param {HTMLElement} box @param {string} text @param {string} kind @param {{ politeness?: string, quiet?: boolean }} [options] */
function sayOnly(box, text, kind, { politeness, quiet = false } = {}) {
  const p = el("p");
  box.replaceChildren(p);
  if (quiet) setStatusQuietly(p, text, kind);
  else showStatus(p, text, kind, politeness);
}

// What an issued batch shows under its message: each document's number and
// party, and the notes of the back end.
function issuedList(resultArea, outcome) {
  const list = el("ul", "batch-issued");
  for (const doc of outcome.documents ?? []) {
    const item = el("li", undefined, translate("batch.issuedRow", { number: isolate(doc.number_text), party: isolate(doc.party_name) }));
    list.append(item);
  }
  resultArea.append(list);
  if (outcome.warned > 0) resultArea.append(el("p", "note", translate("batch.warned", { count: outcome.warned })));
  if (outcome.folder_warning) resultArea.append(el("p", "note", outcome.folder_warning));
}

// The card for `type`, as an object: `mount` draws it into a container,
// `update` takes a changed list or mapping and draws and checks again. One
// click listener and one change listener on the card answer its buttons (by
// `data-action`) and its selects (a column's by `data-column`). `onIssued`
// runs after a batch was issued.
export function batchCard(type, onIssued) {
  const made = new BatchCard(type, onIssued);
  return { state: made.state, element: made.parts.card, mount: (container) => made.mount(container), update: (changes) => made.update(changes) };
}

class BatchCard {
  constructor(type, onIssued) {
    // Constant after construction.
    this.type = type;
    this.onIssued = onIssued;
    // The list read, the fields its columns may fill and those they do, the
    // last check's problems, and the ticket that drops an overtaken check's
    // answer.
    this.state = { list: null, fields: undefined, mapping: [], problems: [], check: 0 };
    // The profile's date style, in which the list's date cells are read;
    // read once, when the card is made.
    this.dateStyle = getProfile({ id: type.profile_id }).then((profile) => profile?.date_style ?? "ymd", () => "ymd");
    // What the type's layout prints, by the program's rule, which decides
    // the signer choice and the fields a column may fill; a layout it
    // cannot read hides nothing.
    this.prints = printedFields({ layout: type.layout, purpose: type.purpose }).catch(() => printsEverything());
    this.fields = this.prints.then((prints) => offeredFields(prints, wordingKindOfType(type) !== null));
    this.parts = {};
    this.build();
    this.listen();
  }

  build() {
    const { type, parts } = this;
    const card = makeCard(translate("batch.title", { type: type.name }), translate("batch.description", { max: batchRowLimit }));
    card.classList.add("batch-card");
    parts.card = card;
    parts.openButton = button(translate("batch.openFile"));
    parts.text = el("textarea", "batch-paste");
    parts.text.rows = 5;
    parts.text.setAttribute("aria-label", translate("batch.readPastedTip"));
    parts.text.placeholder = translate("batch.pastePlaceholder", { example: pasteExample });
    parts.readButton = button(translate("batch.readPasted"));
    parts.listStatus = el("p", "note batch-list-status");

    parts.mappingArea = el("div", "batch-mapping-area");
    parts.mappingArea.hidden = true;
    parts.tableSlot = el("div", "batch-mapping-slot");
    parts.ignored = el("p", "note batch-ignored");
    parts.checkPanel = el("div", "batch-check");
    parts.signerField = el("label", "field batch-signer");
    parts.signerField.hidden = true;
    parts.signerSelect = el("select");
    parts.signerSelect.title = translate("batch.signedByTip");
    parts.signerField.append(el("span", undefined, translate("batch.signedBy")), parts.signerSelect);
    parts.previewButton = button(translate("batch.preview"));
    parts.previewArea = el("div", "batch-preview");
    parts.issueButton = button(translate("batch.issue", { count: 0 }), "primary");
    parts.confirmSlot = el("div", "batch-confirm");
    parts.confirmSlot.hidden = true;
    parts.resultArea = el("div", "batch-result");
    parts.openButton.dataset.action = "open";
    parts.readButton.dataset.action = "read";
    parts.previewButton.dataset.action = "preview";
    parts.issueButton.dataset.action = "issue";

    parts.mappingArea.append(parts.tableSlot, parts.ignored, parts.checkPanel, parts.signerField,
      withHint(parts.previewButton, translate("batch.previewTip")), parts.previewArea,
      withHint(parts.issueButton, translate("batch.issueTip")), parts.confirmSlot);
    card.append(withHint(parts.openButton, translate("batch.openFileTip")), parts.text,
      withHint(parts.readButton, translate("batch.readPastedTip")), parts.listStatus, parts.mappingArea, parts.resultArea);
    addFieldHint(parts.signerSelect, translate("batch.signedByTip"));
  }

  listen() {
    const { card, openButton, readButton, previewButton, text, signerSelect, previewArea } = this.parts;
    const actions = {
      open: () => withBusy(openButton, () => this.openFile()),
      read: () => withBusy(readButton, () => this.read({ text: text.value })),
      preview: () => withBusy(previewButton, () => this.preview()),
      issue: () => this.confirmIssue(),
    };
    card.addEventListener("click", (event) => {
      const pressed = event.target instanceof Element ? event.target.closest("button[data-action]") : null;
      if (pressed && card.contains(pressed) && !pressed.disabled) actions[pressed.dataset.action]?.();
    });
    card.addEventListener("change", (event) => {
      const control = event.target instanceof Element ? event.target : null;
      if (control === signerSelect) previewArea.replaceChildren();
      else if (control?.dataset.column !== undefined) this.update({ mapping: remap(this.state.mapping, Number(control.dataset.column), control.value || null) });
    });
  }

  signerId() {
    const { signerField, signerSelect } = this.parts;
    return signerField.hidden ? null : signerSelect.value || null;
  }

  // The choice of signer stands where the type's layout prints a signature,
  // which its issue follows.
  async readSigners() {
    const { signerField, signerSelect } = this.parts;
    if (!(await this.prints).signature) return;
    listSigners({ profileId: this.type.profile_id }).then(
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

  // The rows as the back end takes them, their dates read in the profile's
  // style.
  async rows() {
    return batchRows(this.state.list, this.state.mapping, await this.dateStyle);
  }

  // `quiet` when the problems were just said in other words (an issue
  // refused for them).
  showProblems(problems, dateStyle, quiet = false) {
    const status = el("p");
    const text = translate("batch.checkProblems", { count: problems.length });
    if (quiet) setStatusQuietly(status, text, "error");
    else showStatus(status, text, "error");
    const list = el("ul", "warnings");
    for (const problem of problems) list.append(el("li", undefined, problemText(problem, dateStyle)));
    this.parts.checkPanel.replaceChildren(status, list);
  }

  // Draws the list and checks it again; `quiet` draws the check's verdict
  // without saying it.
  async refresh({ quiet = false } = {}) {
    const { state, parts } = this;
    const { checkPanel, issueButton, previewButton } = parts;
    const ticket = ++state.check;
    parts.tableSlot.replaceChildren(mappingTable(state.list, state.mapping, state.fields));
    parts.previewArea.replaceChildren();
    parts.confirmSlot.hidden = true;
    if (!state.list) return;
    parts.ignored.textContent = ignoredNote(state.list.headers, state.mapping);
    checkPanel.style.minHeight = `${checkPanel.offsetHeight}px`;
    checkPanel.replaceChildren();
    const count = state.list.rows.length;
    issueButton.textContent = translate("batch.issue", { count });
    issueButton.disabled = true;
    try {
      if (!state.mapping.includes("party_name")) {
        state.problems = [];
        sayOnly(checkPanel, translate("batch.needName"), "error");
        previewButton.disabled = true;
        return;
      }
      previewButton.disabled = count === 0;
      let problems;
      let dateStyle;
      try {
        dateStyle = await this.dateStyle;
        problems = await checkBatch({ rows: batchRows(state.list, state.mapping, dateStyle), typeId: this.type.id });
      } catch (error) {
        if (ticket !== state.check) return;
        state.problems = [];
        previewButton.disabled = true;
        sayOnly(checkPanel, checkErrorText(error), "error");
        return;
      }
      if (ticket !== state.check) return;
      state.problems = Array.isArray(problems) ? problems : [];
      if (state.problems.length === 0) {
        sayOnly(checkPanel, translate("batch.checkedOk", { count }), "ok", { quiet });
        issueButton.disabled = false;
      } else {
        this.showProblems(state.problems, dateStyle, quiet);
      }
    } finally {
      if (ticket === state.check) checkPanel.style.minHeight = "";
    }
  }

  async read(source) {
    const { state, parts } = this;
    parts.resultArea.replaceChildren();
    let list;
    try {
      list = await readBatchList({ path: source.path ?? null, text: source.text ?? null });
    } catch (error) {
      state.list = null;
      parts.mappingArea.hidden = true;
      const message = readFailureText(error);
      showStatus(parts.listStatus, message, "error");
      showToast(message, "error");
      return;
    }
    state.list = { headers: list?.headers ?? [], rows: list?.rows ?? [], delimiter: list?.delimiter };
    state.fields = await this.fields;
    state.mapping = autoMapping(state.list.headers, state.fields);
    parts.mappingArea.hidden = false;
    const columns = translate("batch.columnCount", { count: state.list.headers.length });
    showStatus(parts.listStatus, translate("batch.listRead", { count: state.list.rows.length, columns }), "ok");
    this.refresh();
  }

  async openFile() {
    const answer = await dialog.open({
      multiple: false,
      filters: [{ name: translate("batch.csvFilter"), extensions: ["csv", "txt"] }],
    });
    const path = Array.isArray(answer) ? answer[0] : answer;
    if (typeof path === "string" && path !== "") await this.read({ path });
  }

  async preview() {
    const { state, type } = this;
    const { previewArea } = this.parts;
    if (!state.list || state.list.rows.length === 0) return;
    try {
      const answer = await previewBatchRow({ typeId: type.id, row: (await this.rows())[0], signerId: this.signerId() });
      renderPreviewPanel(previewArea, answer, type.layout?.blocks ?? [], type.layout?.dir);
    } catch (error) {
      sayOnly(previewArea, translate("batch.previewFailed", { error: errorText(error) }), "error");
    }
  }

  async issue() {
    const { state, parts, type } = this;
    const { issueButton, resultArea } = parts;
    const count = state.list.rows.length;
    const rows = await this.rows();
    parts.confirmSlot.hidden = true;
    resultArea.replaceChildren();
    const label = translate("batch.issue", { count });
    issueButton.textContent = translate("batch.issuing", { count });
    const working = el("p");
    resultArea.append(working);
    showStatus(working, translate("batch.issuing", { count }), "info");
    let outcome;
    try {
      outcome = await withBusy(issueButton, () => issueBatch({ typeId: type.id, rows, signerId: this.signerId() }));
    } catch (error) {
      issueButton.textContent = label;
      const message = translate("batch.issueFailed", { error: errorText(error) });
      sayOnly(resultArea, message, "error");
      showToast(message, "error", { announce: false });
      return;
    }
    // The result is said once, assertively (in the program's window it
    // reaches the desktop's screen reader, as a single issue's does); the
    // toast shows it unsaid, and the check drawn again after a refusal
    // does not say its problems a second time.
    issueButton.textContent = label;
    resultArea.replaceChildren();
    const p = el("p");
    resultArea.append(p);
    if (outcome?.kind === "refused") {
      const problems = outcome.problems ?? [];
      state.problems = problems;
      showStatus(p, translate("batch.checkedProblems", { count: problems.length }), "error");
      await this.refresh({ quiet: true });
    } else if (outcome?.kind === "rolled_back") {
      const message = translate("batch.rolledBack", { row: outcome.row, error: outcome.error });
      showStatus(p, message, "error");
      showToast(message, "error", { announce: false });
    } else if (outcome?.kind === "issued") {
      await this.issued(p, outcome);
    }
  }

  async issued(p, outcome) {
    const { state, parts } = this;
    try {
      await this.onIssued?.();
    } catch {
      // The documents are issued; a list that cannot redraw its next
      // numbers now shows them the next time it is drawn.
    }
    const docs = outcome.documents ?? [];
    const message = translate("batch.issued", {
      count: docs.length, first: docs[0]?.number_text ?? "", last: docs[docs.length - 1]?.number_text ?? "",
    });
    showStatus(p, message, "ok", "assertive");
    showToast(message, "ok", { announce: false });
    issuedList(parts.resultArea, outcome);
    parts.mappingArea.hidden = true;
    state.list = null;
    state.mapping = [];
    state.problems = [];
    parts.text.value = "";
  }

  confirmIssue() {
    const { state, type } = this;
    if (!state.list || state.problems.length) return;
    const count = state.list.rows.length;
    showConfirmRow(this.parts.confirmSlot, {
      text: translate("batch.confirm", { count, type: type.name }),
      confirmLabel: translate("batch.issue", { count }),
      onConfirm: () => this.issue(),
    });
  }

  // Takes the changed state and draws the mapping, then checks it again.
  update(changes) {
    Object.assign(this.state, changes);
    return this.refresh();
  }

  mount(container) {
    const { card } = this.parts;
    container.replaceChildren(card);
    this.readSigners();
    card.scrollIntoView?.({ block: "start", behavior: "smooth" });
  }
}

// Draws the card for `type` into `container`.
export function drawBatchCard(container, type, onIssued) {
  const made = batchCard(type, onIssued);
  made.mount(container);
  return made;
}

// The types list's batch entry (batcharea.js), which the screen table hands
// the types screen: a row action for each type a list can issue and the area
// below its table, which the page keeps (pageState.batchArea) while the
// types screen shows it.
export const batchArea = Object.freeze({
  rowAction(type, ctx) {
    if (!listCanIssue(type)) return null;
    const action = button(translate("batch.action"));
    action.title = translate("batch.actionTip");
    action.classList.add("batch-action");
    action.addEventListener("click", () => {
      if (pageState.batchArea?.isConnected) drawBatchCard(pageState.batchArea, type, () => ctx.refresh());
    });
    return action;
  },
  area(container) {
    pageState.batchArea = container;
  },
});
