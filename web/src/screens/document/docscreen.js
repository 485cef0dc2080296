// The document screen as a set of cards, each a component: a card module
// answers `mount(container, service)` with `{ update(state), collect? }`,
// draws only inside what it built, and tells the screen what the user did
// with a bubbling `qv-doc-change` event whose detail is the change of the
// state it stands for. The screen makes that change and has every card draw
// again from the state; it alone changes its state. A card is handed the
// screen's frozen service object (what the screen was opened with, the
// state to read, and the commands it runs for the cards), never the screen.
// Which cards there are, in which order, is the screen table's (screens.js).
// The screen holds the state, the form's frame around the cards, and the
// queue every save of the draft goes through.

import { announce } from "../../core/a11y.js";
import { deleteDocument, renderPreview, saveDraft } from "../../core/client.js";
import { formDraft, typedLines, withStoredAmounts } from "./docdraft.js";
import { liveDrafts } from "./docdrafts.js";
import { cardService, documentChangeEvent } from "./docfields.js";
import { enterReadOnly } from "./docfinal.js";
import { createSaveQueue, currencyOf, draftRefusalText, lineAmountErrors } from "./docrules.js";
import { el } from "../../core/dom.js";
import { createPause } from "../../core/scheduler.js";
import { layoutSecondLanguage, secondTextsCard } from "../../shared/secondlang.js";
import { documentSignerChoice } from "../../core/signers.js";
import { translate } from "../../core/text.js";
import { setStatusQuietly, showStatus, showToast } from "../../widgets/widgets.js";

export const autosaveDelayMs = 500;

// Where a card goes, by the `place` its module names, top to bottom: the
// head, the form, the lines at the form's end, the credit-note area under
// the form, the body under it, the issue area, the document's actions and
// its payments, the tail under them, and the remove area. The issue and
// remove cards (`draftsOnly`) are drawn for drafts alone, the actions and
// payments (`finalOnly`) for a final document alone: a draft's are drawn
// once it is issued.
export const cardPlaces = ["head", "form", "lines", "credit", "body", "issue", "actions", "payments", "tail", "remove"];

export class DocumentScreen {
  constructor({ profile, allTypes, activeTypes, type, wordingKind, plan, doc, partyId, partyTerms, entry, catalog, signers, cards, open }) {
    // Constant after construction: what the screen was opened with, the
    // page-wide entry of its draft (see `liveDrafts`), the card modules
    // in their order and how another document's screen is opened in its
    // place.
    this.profile = profile;
    this.allTypes = allTypes;
    this.activeTypes = activeTypes;
    this.type = type;
    this.wordingKind = wordingKind;
    this.plan = plan;
    this.entry = entry;
    this.catalog = catalog;
    this.signers = signers;
    this.cardModules = cards;
    this.open = open;

    // The state the cards draw, changed through `update`: the document as
    // last stored or answered and its derived status; whether it is final
    // (read-only); the party picked, its due terms, the fields it has that
    // the form does not show and the last pick's currency; the signer
    // chosen; the last party search's answer; the last layout check's
    // findings; the save line's report; the check code; whether issuing is
    // open, which card's question is open and the head's last request for
    // another card's press; whether a preview was drawn, whether the draft
    // was deleted, the issued PDF's path when it is known, and the lines'
    // fields the last parse refused.
    const draft = doc.status === "draft";
    this.state = {
      doc,
      derived: null,
      readOnly: !draft,
      partyId,
      partyTerms: partyTerms ?? null,
      pickedHidden: undefined,
      partyPick: null,
      signerId: draft ? documentSignerChoice(doc, signers)?.selected : undefined,
      foundParties: [],
      warnings: null,
      saveReport: null,
      checkCode: null,
      issueEnabled: true,
      confirming: null,
      request: null,
      previewShown: false,
      deleted: false,
      knownPath: null,
      lineErrors: [],
    };
    this.service = cardService(this);

    // The screen's own elements (the form's frame and the areas between
    // the cards), the cards drawn, and whether the screen is drawn, before
    // which no card is updated.
    this.parts = {};
    this.cards = [];
    this.drawn = false;
    this.warningsCheck = Promise.resolve(null);

    // The pause after typing and the queue every save of the draft goes through.
    this.autosavePause = createPause(autosaveDelayMs, () => this.saveDraftNow());
    this.reopenQueue();
    this.entry.flush = () => this.flush();
  }

  get isDraft() {
    return this.state.doc.status === "draft";
  }

  get typeName() {
    return this.type?.name ?? this.state.doc.doc_type_id;
  }

  // The card modules of one place, those for drafts alone left out of a
  // final document's screen and those for final documents out of a draft's.
  modulesAt(place) {
    return this.cardModules.filter((card) => card.place === place
      && (this.isDraft ? !card.finalOnly : !card.draftsOnly));
  }

  // A card's mount may answer a promise (one that reads the back end before
  // it draws): the cards of one place are mounted in order.
  async mountCards(place, container, extra) {
    for (const card of this.modulesAt(place)) this.cards.push(await card.mount(container, this.service, extra));
  }

  // Draws the screen into `view` from the state it was opened with; later
  // changes of that state go through `update`.
  async mount(view) {
    this.view = view;
    const { parts } = this;
    const { doc } = this.state;
    const root = el("div", "document-screen");
    // A stored document is read, not typed into: its task starts at the
    // heading and the actions below it, not in the payment form's first field.
    if (!this.isDraft || doc.duplicate_flag) root.dataset.focus = "heading";
    root.addEventListener(documentChangeEvent, (event) => {
      event.stopPropagation();
      this.update(event.detail);
    });
    parts.root = root;
    await this.mountCards("head", root);
    parts.headEnd = root.lastElementChild;
    await this.mountForm();

    parts.creditArea = el("div", "credit-area");
    root.append(parts.form, parts.creditArea);
    await this.mountCards("credit", parts.creditArea);
    await this.mountCards("body", root);
    parts.issueArea = el("div", "issue-area");
    parts.issueResult = el("div", "issue-result");
    parts.actionsArea = el("div", "actions-area");
    parts.paymentsArea = el("div", "payments-area");
    parts.removeArea = el("div", "remove-area");
    await this.mountCards("issue", parts.issueArea, { result: parts.issueResult });
    await this.mountCards("remove", parts.removeArea);
    root.append(parts.issueArea, parts.issueResult, parts.actionsArea, parts.paymentsArea);
    await this.mountCards("tail", root);
    root.append(parts.removeArea);
    this.view.replaceChildren(root);

    if (this.entry.stored) this.refreshWarnings();
    if (!this.isDraft) await this.mountFinalCards();
    this.drawn = true;
    this.updateCards();
    if (!this.isDraft) enterReadOnly(parts, parts.headEnd);
  }

  // The cards only a final document has: its actions and its payments.
  async mountFinalCards() {
    await this.mountCards("actions", this.parts.actionsArea);
    await this.mountCards("payments", this.parts.paymentsArea);
  }

  // The form: the form's cards, the second language's texts when the
  // layout prints them, the lines grid and the save line.
  async mountForm() {
    const { parts } = this;
    const { doc } = this.state;
    parts.form = el("form", "document-form");
    parts.form.noValidate = true;
    parts.form.addEventListener("submit", (event) => event.preventDefault());
    await this.mountCards("form", parts.form);
    const secondLayout = this.isDraft ? this.type?.layout : doc.layout;
    parts.second = secondLayout && layoutSecondLanguage(secondLayout)
      ? secondTextsCard(secondLayout, doc.layout?.second_texts, {
        title: this.typeName, notes: doc.notes ?? "", payment_note: doc.issuer?.payment_note ?? "",
      })
      : undefined;
    if (parts.second) parts.form.append(parts.second.card);
    await this.mountCards("lines", parts.form);
    parts.saveStatus = el("p", "save-status");
    parts.form.append(parts.saveStatus);
    // The cards' own listeners have answered a box's typing by now; a box
    // that is not part of the draft (the party search) says so.
    parts.form.addEventListener("input", (event) => {
      if (event.target instanceof HTMLElement && event.target.dataset.draft === "no") return;
      this.scheduleAutosave();
    });
    parts.form.addEventListener("change", (event) => {
      if (event.target instanceof HTMLSelectElement) this.scheduleAutosave();
    });
  }

  // Takes changed state and has every card draw what shows it. The draft's
  // page-wide entry follows the document and the party. A change a card
  // reports while the cards draw is drawn once they are done. A document
  // turned final takes the screen's read-only face before the cards draw it,
  // and its actions, payments and check code after.
  update(changes) {
    const { state } = this;
    const turnsFinal = !state.readOnly && changes.readOnly === true;
    Object.assign(state, changes);
    if ("doc" in changes) this.entry.doc = state.doc;
    if ("partyId" in changes) this.entry.partyId = state.partyId;
    if ("partyTerms" in changes) this.entry.partyTerms = state.partyTerms;
    if (!this.drawn) return;
    if (turnsFinal) this.enterFinal();
    if (this.drawing) {
      this.drawAgain = true;
      return;
    }
    this.drawing = true;
    try {
      do {
        this.drawAgain = false;
        this.updateCards();
      } while (this.drawAgain);
    } finally {
      this.drawing = false;
    }
    if (turnsFinal) this.drawFinalCards();
  }

  // The actions and payments of a draft just issued, mounted once it is
  // final and drawn from the state as every card is.
  async drawFinalCards() {
    const first = this.cards.length;
    await this.mountFinalCards();
    for (const card of this.cards.slice(first)) card.update(this.state);
  }

  updateCards() {
    for (const card of this.cards) card.update(this.state);
  }

  // The draft just issued: the form is read as final text and the issue
  // and remove cards go.
  enterFinal() {
    const { parts } = this;
    enterReadOnly(parts, parts.headEnd);
    parts.removeArea.replaceChildren();
    parts.issueArea.replaceChildren();
  }

  // What the cards' fields hold now, merged.
  readFields() {
    return Object.assign({}, ...this.cards.map((card) => card.collect?.() ?? {}));
  }

  // Opens another document's screen in this one's place, at its address.
  openAnother({ documentId, profileId }) {
    return this.open(this.view, { documentId, profileId }, this.cardModules);
  }

  // A queue of its own for the draft's saves: at the start, and after a
  // delete that failed, whose closed queue refuses every save.
  reopenQueue() {
    this.queue = createSaveQueue(() => this.saveOnce());
    this.entry.queue = this.queue;
  }

  // The layout check of the stored draft's first page; a check that cannot
  // be made leaves the last findings shown.
  refreshWarnings() {
    this.warningsCheck = (async () => {
      let answer;
      try {
        answer = await renderPreview({ typeId: this.state.doc.doc_type_id, documentId: this.state.doc.id, layoutOverride: null, pages: "first" });
      } catch {
        return null;
      }
      const warnings = answer?.warnings ?? [];
      this.update({ warnings });
      return warnings;
    })();
    return this.warningsCheck;
  }

  // The findings of the latest check once it answers; null when it could
  // not be made or none was asked for.
  warningsChecked() {
    return this.warningsCheck;
  }

  // The draft as the form holds it now and its lines' amounts as typed,
  // which the save reads (null on a screen drawn without the lines card,
  // which keeps the lines it has).
  collectDraft() {
    const { parts, state } = this;
    const fields = this.readFields();
    const currency = currencyOf(fields.currencyText, state.doc);
    let lines = state.doc.lines;
    let lineTexts = null;
    if (fields.lineRows) ({ lines, lineTexts } = typedLines(fields.lineRows, state.doc.lines));
    const secondTexts = parts.second ? parts.second.read() : state.doc.layout?.second_texts;
    return { draft: formDraft(state, fields, { type: this.type, secondTexts, currency, lines }), lineTexts };
  }

  // One save, run by the queue when its turn comes.
  async saveOnce() {
    const { parts } = this;
    if (!this.isDraft || this.state.deleted) return true;
    // The save's progress and its time are the autosave line's, in view at
    // the top; the line at the form's end names only a failure.
    this.update({ saveReport: { kind: "saving" } });
    let draft;
    let typed = null;
    try {
      typed = this.collectDraft();
      const amounts = await saveDraft({ document: typed.draft, partyId: this.state.partyId, lineTexts: typed.lineTexts });
      draft = withStoredAmounts(typed.draft, amounts);
    } catch (error) {
      // The lines card marks the fields a refused save names, and no others.
      if (typed?.lineTexts) this.update({ lineErrors: lineAmountErrors(error) });
      const reason = translate("document.saveFailed", { reason: draftRefusalText(error) });
      showStatus(parts.saveStatus, reason, "error");
      this.update({ saveReport: { kind: "failed", reason } });
      return false;
    }
    // Later saves start from the lines last stored, which the grid reads
    // here; the fields it marked are clear.
    this.update(typed.lineTexts ? { doc: draft, lineErrors: [] } : { doc: draft });
    this.entry.stored = true;
    const now = new Date();
    this.update({ saveReport: { kind: "saved", at: now } });
    setStatusQuietly(parts.saveStatus, "");
    const clock = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(now);
    announce(translate("formactions.savedAt", { time: clock }));
    this.refreshWarnings();
    return true;
  }

  saveDraftNow() {
    if (!this.isDraft) return Promise.resolve(true);
    this.autosavePause.cancel();
    const save = this.queue.request();
    this.entry.lastSave = save;
    return save;
  }

  scheduleAutosave() {
    if (!this.isDraft || this.state.deleted) return;
    this.autosavePause.schedule();
  }

  cancelAutosave() {
    this.autosavePause.cancel();
  }

  // A pending autosave runs now (the screen is drawn again or left).
  flush() {
    if (!this.autosavePause.pending()) return;
    this.saveDraftNow();
  }

  // Deletes the draft. No save may follow the delete: the timer is
  // cancelled, the waiting save dropped, and the save in flight answered
  // before the delete is sent. Answers the failure, which leaves the draft
  // as it was, or nothing once the screen says the draft is gone.
  async deleteDraft() {
    this.autosavePause.cancel();
    this.update({ deleted: true });
    await this.queue.close();
    this.entry.lastSave = null;
    try {
      if (this.entry.stored) await deleteDocument({ id: this.state.doc.id });
    } catch (error) {
      this.update({ deleted: false });
      this.reopenQueue();
      return error;
    }
    liveDrafts.delete(this.state.doc.id);
    const p = el("p");
    this.view.replaceChildren(p);
    showStatus(p, translate("document.draftDeleted"), "ok");
    showToast(translate("document.draftDeleted"));
    return undefined;
  }
}
