// The document screen as a set of cards, each drawn by its own module's
// `mount(container, screen)` and answering `update(state)`; the screen
// holds the state they share and the queue every save of the draft goes
// through.

import { announce } from "./a11y.js";
import { saveDraft } from "./client.js";
import { readDateBox } from "./datebox.js";
import * as detailsCard from "./docdetails.js";
import { liveDrafts } from "./docdrafts.js";
import * as duplicateCard from "./docduplicate.js";
import * as headCard from "./dochead.js";
import * as issueCard from "./docissue.js";
import { enterReadOnly, mountCreditLink, mountIssuedParts, refreshCheckCode } from "./docissued.js";
import * as partyCard from "./docparty.js";
import * as previewCard from "./docpreview.js";
import * as removeCard from "./docremove.js";
import { createSaveQueue, currencyOf, draftFromFields, draftRefusalText, showsCreditLink } from "./docrules.js";
import * as warningsCard from "./docwarnings.js";
import { el } from "./dom.js";
import { renderLinesGrid } from "./lines.js";
import { createPause } from "./scheduler.js";
import { layoutSecondLanguage, mergeSecondLanguage, secondTextsCard } from "./secondlang.js";
import { translate } from "./text.js";
import { setStatusQuietly, showStatus } from "./widgets.js";

export const autosaveDelayMs = 500;

export class DocumentScreen {
  constructor({ profile, allTypes, activeTypes, type, wordingKind, plan, doc, partyId, partyTerms, entry, catalog, signers, open }) {
    // Constant after construction: what the screen was opened with, the
    // page-wide entry of its draft (see `liveDrafts`) and how another
    // document's screen is opened in its place.
    Object.assign(this, { profile, allTypes, activeTypes, type, wordingKind, plan, entry, catalog, signers, open });

    // The state the cards share, changed through `update`: the document as
    // last stored or answered and its derived status; the party picked,
    // its due terms and the fields it has that the form does not show; the
    // reference kept when the form has no box for it; whether the due date
    // was typed and whether the due and valid-until dates are before the
    // issue date; the last party search's answer; whether a preview was
    // drawn, whether the draft was deleted, and the issued PDF's path when
    // it is known.
    this.state = {
      doc,
      derived: null,
      partyId,
      partyTerms: partyTerms ?? null,
      pickedHidden: undefined,
      hiddenReference: undefined,
      dueTyped: false,
      dueBad: undefined,
      validBad: undefined,
      foundParties: [],
      previewShown: false,
      deleted: false,
      knownPath: null,
    };

    // The elements the cards draw, by name, for the parts that reach into
    // another card (the top buttons press the cards' own); the cards by
    // name; whether the screen is drawn, before which no card is updated.
    this.parts = {};
    this.cards = {};
    this.drawn = false;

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

  // Draws the screen into `view` from the state it was opened with; later
  // changes of that state go through `update`.
  async mount(view) {
    this.view = view;
    const { parts, cards } = this;
    const { doc } = this.state;
    const root = el("div", "document-screen");
    // A stored document is read, not typed into: its task starts at the
    // heading and the actions below it, not in the payment form's first field.
    if (!this.isDraft || doc.duplicate_flag) root.dataset.focus = "heading";
    parts.root = root;
    cards.head = headCard.mount(root, this);
    await this.mountForm();

    parts.creditArea = el("div", "credit-area");
    root.append(parts.form, parts.creditArea);
    cards.warnings = warningsCard.mount(root, this);
    cards.preview = previewCard.mount(root, this);
    parts.issueArea = el("div", "issue-area");
    parts.issueResult = el("div", "issue-result");
    parts.actionsArea = el("div", "actions-area");
    parts.paymentsArea = el("div", "payments-area");
    parts.removeArea = el("div", "remove-area");
    if (this.isDraft) {
      cards.issue = issueCard.mount(parts.issueArea, this);
      cards.remove = removeCard.mount(parts.removeArea, this);
    }
    root.append(parts.issueArea, parts.issueResult, parts.actionsArea, parts.paymentsArea);
    cards.duplicate = duplicateCard.mount(root, this);
    root.append(parts.removeArea);
    this.view.replaceChildren(root);
    cards.details.checkDates(false);
    cards.details.updateBracketWarning();

    if (showsCreditLink(doc) && this.isDraft) await mountCreditLink(this);
    if (this.entry.stored) cards.warnings.refresh();
    this.drawn = true;
    this.updateCards();
    if (!this.isDraft) {
      enterReadOnly(parts);
      if (showsCreditLink(doc)) await mountCreditLink(this);
      mountIssuedParts(this);
      refreshCheckCode(this);
    }
  }

  // The form: the party and details cards, the second language's texts
  // when the layout prints them, the lines grid and the save line.
  async mountForm() {
    const { parts, cards, plan } = this;
    const { doc } = this.state;
    parts.form = el("form", "document-form");
    parts.form.noValidate = true;
    parts.form.addEventListener("submit", (event) => event.preventDefault());
    cards.party = partyCard.mount(parts.form, this);
    cards.details = detailsCard.mount(parts.form, this);
    const secondLayout = this.isDraft ? this.type?.layout : doc.layout;
    parts.second = secondLayout && layoutSecondLanguage(secondLayout)
      ? secondTextsCard(secondLayout, doc.layout?.second_texts, {
        title: this.typeName, notes: doc.notes ?? "", payment_note: doc.issuer?.payment_note ?? "",
      })
      : undefined;
    if (parts.second) parts.form.append(parts.second.card);
    parts.grid = await renderLinesGrid({
      form: parts.form, doc, profile: this.profile, catalog: this.catalog, currencyField: parts.currencyInput,
      schedule: () => this.scheduleAutosave(),
    });
    parts.grid.card.hidden = !plan.showsLines;
    parts.saveStatus = el("p", "save-status");
    parts.form.append(parts.saveStatus);
    // The cards' own listeners have answered a box's typing by now.
    parts.form.addEventListener("input", (event) => {
      if (event.target === parts.searchInput) return;
      this.scheduleAutosave();
    });
    parts.form.addEventListener("change", (event) => {
      if (event.target instanceof HTMLSelectElement) this.scheduleAutosave();
    });
  }

  // Takes changed state and has every card draw what shows it. The draft's
  // page-wide entry follows the document and the party.
  update(changes) {
    const { state } = this;
    Object.assign(state, changes);
    if ("doc" in changes) this.entry.doc = state.doc;
    if ("partyId" in changes) this.entry.partyId = state.partyId;
    if ("partyTerms" in changes) this.entry.partyTerms = state.partyTerms;
    if (this.drawn) this.updateCards();
  }

  updateCards() {
    for (const card of Object.values(this.cards)) card.update(this.state);
  }

  // Opens another document's screen in this one's place, at its address.
  openAnother({ documentId, profileId }) {
    return this.open(this.view, { documentId, profileId });
  }

  // The draft's page-wide entry goes: it is deleted.
  forget() {
    liveDrafts.delete(this.state.doc.id);
  }

  // A queue of its own for the draft's saves: at the start, and after a
  // delete that failed, whose closed queue refuses every save.
  reopenQueue() {
    this.queue = createSaveQueue(() => this.saveOnce());
    this.entry.queue = this.queue;
  }

  // The draft as the form holds it now; fails with the lines' messages.
  async collectDraft() {
    const { parts } = this;
    const { doc } = this.state;
    const currency = currencyOf(parts.currencyInput?.value, doc);
    const lines = await parts.grid.parseLineRows(currency);
    const party = { name: parts.partyInputs.name.value };
    for (const key of ["address", "email", "phone", "tax_id"]) {
      party[key] = parts.partyInputs[key] ? parts.partyInputs[key].value : this.state.pickedHidden?.[key] ?? doc.party?.[key];
    }
    let layout = doc.layout;
    if (this.type) {
      const texts = parts.second ? parts.second.read() : doc.layout?.second_texts;
      layout = mergeSecondLanguage(doc.layout, this.type.layout, texts);
    }
    return draftFromFields(
      doc,
      {
        ...party,
        issueDate: readDateBox(parts.issueInput).iso,
        supplyDate: parts.supplyInput ? readDateBox(parts.supplyInput).iso : undefined,
        dueDate: parts.dueInput ? readDateBox(parts.dueInput).iso : undefined,
        validUntil: parts.validInput ? readDateBox(parts.validInput).iso : undefined,
        signerId: this.isDraft && parts.signerSelect ? parts.signerSelect.value : undefined,
        reference: parts.referenceInput ? parts.referenceInput.value : this.state.hiddenReference ?? doc.reference,
        notes: parts.notesInput.value,
        currency,
      },
      lines,
      layout,
    );
  }

  // One save, run by the queue when its turn comes.
  async saveOnce() {
    const { parts } = this;
    if (!this.isDraft || this.state.deleted) return true;
    // The save's progress and its time are the autosave line's, in view at
    // the top; the line at the form's end names only a failure.
    parts.autosave.progress(translate("document.saving"));
    let draft;
    try {
      draft = await this.collectDraft();
      await saveDraft({ document: draft, partyId: this.state.partyId });
    } catch (error) {
      const reason = translate("document.saveFailed", { reason: draftRefusalText(error) });
      showStatus(parts.saveStatus, reason, "error");
      parts.autosave.failed(reason, translate("document.saveFailedFix"));
      return false;
    }
    this.update({ doc: draft });
    parts.grid.setStoredLines(draft.lines);
    this.entry.stored = true;
    const now = new Date();
    parts.autosave.saved(now);
    setStatusQuietly(parts.saveStatus, "");
    const clock = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(now);
    announce(translate("formactions.savedAt", { time: clock }));
    this.cards.warnings.refresh();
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

  // A pending autosave runs now (the screen is drawn again or left).
  flush() {
    if (!this.autosavePause.pending()) return;
    this.saveDraftNow();
  }
}
