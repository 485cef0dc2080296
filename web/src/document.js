// The document screen: a draft written, saved as the user types, previewed
// and issued; an issued, sent or void document shown read-only with its
// actions, payments and credit-note link.
//
// Every save of a draft goes through one queue, so saves reach the back end
// one at a time in the order they were made and a later state never lands
// before an earlier one. A screen drawn again for the same draft (a
// language change) first lets the previous screen's saves finish.

import { markAltText, marksShown, markInvalid, previewSummary } from "./a11y.js";
import {
  deleteDocument, documentBalance, documentCheckCode, duplicateDocument, getDocument, getDocumentPartyId, getProfile,
  issueDocument, listCatalog, listSigners, listTypes, newDocument, renderPreview, revealPdf, saveDraft, searchParties,
} from "./client.js";
import { renderDocumentActions } from "./docactions.js";
import {
  createSaveQueue, draftFromFields, dueDateFrom, documentFieldPlan, errorText, currencyOf, showsCreditLink,
  validUntilBeforeIssue,
} from "./docrules.js";
import { issuedToast } from "./issued.js";
import { renderLinesGrid } from "./lines.js";
import { renderCreditLink, renderPaymentsPanel } from "./payments.js";
import { layoutWarningText, renderPreviewPanel } from "./preview.js";
import { formatRoute } from "./routes.js";
import { createPause } from "./scheduler.js";
import { mergeSecondLanguage, layoutDirection, layoutSecondLanguage, secondTextsCard } from "./secondlang.js";
import { registerScreen } from "./shell.js";
import { documentSignerChoice, signerOrDefault } from "./signers.js";
import { translate } from "./text.js";
import {
  addFieldHint, createAutosaveSlot, introTexts, makeCard, makeScreenIntro, registerSettler, renderStatusLine,
  setStatusQuietly, showConfirmRow, showStatus, showToast, statusName, withBusy,
} from "./widgets.js";
import {
  findBracketPlaceholder, insertedToast, openWordingPicker, wordingKindOfType, wordingLanguage,
} from "./wordings.js";
import { defaultInvoiceType } from "./kinds.js";
import { dateBox, readDateBox, setDateBox } from "./datebox.js";
import { styledDateText } from "./dates.js";
import { button, el } from "./dom.js";

// How the back end answers a change it stored before something else failed.
const STORED_THEN = "stored; then: ";

export const autosaveDelayMs = 500;
export const partySearchDelayMs = 200;

function field(labelText, input) {
  const label = el("label", "field");
  label.append(el("span", undefined, labelText), input);
  return label;
}

function input(type, value) {
  const element = el("input");
  element.type = type;
  element.value = value ?? "";
  return element;
}

// Drafts this page has open or had open, by id: the current screen's queue
// and pending save, and a new draft's working copy until its first save.
const liveDrafts = new Map();

export function liveDraft(id) {
  return liveDrafts.get(id);
}

// Sends every draft's waiting autosave now and waits for all of them;
// false when a save that was waiting or last made failed. The outcome is
// told once: a later call does not report the same failure again.
export async function settleDrafts() {
  let ok = true;
  for (const entry of [...liveDrafts.values()]) {
    entry.flush?.();
    const last = entry.lastSave;
    entry.lastSave = null;
    if (last && !(await last)) ok = false;
    await entry.queue?.idle();
  }
  return ok;
}
registerSettler(settleDrafts);

function replaceAddress(route) {
  history.replaceState(history.state, "", formatRoute(route));
}

function partyAddressText(address) {
  if (!address) return "";
  return ["line1", "line2", "city", "region", "postcode", "country"]
    .map((key) => String(address[key] ?? "").trim())
    .filter((part) => part !== "")
    .join("\n");
}

// ------------------------------------------------------------ type picker

export async function renderDocumentTypePicker(view, profileId) {
  const types = await listTypes(profileId, false);
  const heading = el("h2", undefined, translate("document.newTitle"));
  const card = makeCard(translate("document.pickType"), translate("document.pickTypeDescription"));
  const select = el("select");
  const invoice = defaultInvoiceType(types);
  for (const type of [invoice, ...types.filter((candidate) => candidate !== invoice)].filter(Boolean)) {
    const option = el("option", undefined, type.name);
    option.value = type.id;
    select.append(option);
  }
  const start = button(translate("document.start"), "primary");
  start.disabled = types.length === 0;
  const row = el("div", "button-row");
  row.append(start);
  card.append(field(translate("document.fieldType"), select), row);
  if (types.length === 0) card.append(el("p", "note", translate("document.noTypes")));
  start.addEventListener("click", () => {
    location.hash = formatRoute({ name: "document", id: null, profileId, typeId: select.value });
  });
  view.replaceChildren(heading, card);
}

// ------------------------------------------------------------ the screen

export async function renderDocumentScreen(view, { documentId, profileId, typeId }) {
  if (!documentId && !typeId) return renderDocumentTypePicker(view, profileId);

  const earlier = documentId ? liveDrafts.get(documentId) : undefined;
  if (earlier) {
    earlier.flush?.();
    await earlier.queue?.idle();
  }

  const profile = await getProfile(profileId);
  const allTypes = await listTypes(profileId, true);
  const activeTypes = await listTypes(profileId, false);
  let doc;
  let isNew = false;
  if (earlier && !earlier.stored) {
    doc = structuredClone(earlier.doc);
  } else if (documentId) {
    doc = await getDocument(documentId);
  } else {
    doc = await newDocument(profileId, typeId);
    isNew = true;
  }
  const type = allTypes.find((candidate) => candidate.id === doc.doc_type_id);
  const wordingKind = wordingKindOfType(type);
  const planLayout = doc.status === "draft" ? type?.layout ?? null : doc.layout ?? null;
  const plan = documentFieldPlan(doc, planLayout, wordingKind !== null);

  let partyId = null;
  if (isNew) {
    if (!doc.notes && type?.default_notes) doc.notes = type.default_notes;
    if (plan.showsDueDate) doc.due_date = dueDateFrom(doc.issue_date, profile.due_in_days) ?? doc.due_date;
    if (!doc.due_date) delete doc.due_date;
    replaceAddress({ name: "document", id: doc.id, profileId });
  } else if (earlier && !earlier.stored) {
    partyId = earlier.partyId ?? null;
  } else {
    partyId = (await getDocumentPartyId(doc.id)) ?? null;
  }

  const catalog = doc.status === "draft" ? await listCatalog(profileId) : [];
  let signers = [];
  if (doc.status === "draft" && plan.printsSignature) {
    try {
      signers = await listSigners(profileId);
    } catch {
      signers = [];
    }
  }

  const entry = { stored: !isNew && !(earlier && !earlier.stored), doc, partyId, queue: null, flush: null, lastSave: null };
  liveDrafts.set(doc.id, entry);

  const screen = new DocumentScreen({ view, profile, allTypes, activeTypes, type, wordingKind, plan, doc, partyId, entry, catalog, signers });
  await screen.mount(view);
  return screen;
}

class DocumentScreen {
  constructor(options) {
    Object.assign(this, options);
    this.partyTerms = null;
    this.dueTyped = false;
    this.previewShown = false;
    this.autosavePause = createPause(autosaveDelayMs, () => this.saveDraftNow());
    this.searchPause = createPause(partySearchDelayMs, () => this.searchParties());
    this.searchTicket = 0;
    this.deleted = false;
    this.knownPath = null;
    this.queue = createSaveQueue(() => this.saveOnce());
    this.entry.queue = this.queue;
    this.entry.flush = () => this.flush();
  }

  get isDraft() {
    return this.doc.status === "draft";
  }

  get typeName() {
    return this.type?.name ?? this.doc.doc_type_id;
  }

  // ---------------------------------------------------------- building

  // Draws the screen into `view`; the screen object is its state (the
  // document as last stored or answered, its derived status, the party
  // picked), which `update` takes changes of.
  async mount(view) {
    this.view = view;
    const { doc, plan } = this;
    const root = el("div", "document-screen");
    this.root = root;
    this.heading = el("h2", undefined, this.headingText());
    this.intro = makeScreenIntro(this.introText());
    const sub = el("p", "note", translate("document.subheading", { profile: this.profile.display_name, type: this.typeName }));
    this.statusLine = el("p", "status-line document-status");
    this.statusLine.hidden = this.isDraft;
    this.checkNote = el("p", "note check-code");
    this.checkNote.hidden = true;
    this.autosave = createAutosaveSlot(translate("document.autosaveStart"));
    this.autosave.element.hidden = !this.isDraft;

    this.pageActions = el("div", "page-actions button-row");
    const previewTop = button(translate("document.preview"));
    previewTop.dataset.documentAction = "previewTop";
    this.issueTop = button(translate("document.issueDocument"), "primary");
    this.issueTop.dataset.documentAction = "issueTop";
    this.issueTop.title = translate("document.issueTip");
    this.pageActions.append(previewTop, this.issueTop, this.autosave.element);
    this.pageActions.hidden = !this.isDraft;

    this.form = el("form", "document-form");
    this.form.noValidate = true;
    this.form.addEventListener("submit", (event) => event.preventDefault());
    this.form.append(this.partyCard(), this.detailsCard());
    const secondLayout = this.isDraft ? this.type?.layout : doc.layout;
    this.second = secondLayout && layoutSecondLanguage(secondLayout)
      ? secondTextsCard(secondLayout, doc.layout?.second_texts, {
        title: this.typeName, notes: doc.notes ?? "", payment_note: doc.issuer?.payment_note ?? "",
      })
      : undefined;
    if (this.second) this.form.append(this.second.card);
    this.grid = await renderLinesGrid({
      form: this.form, doc, profile: this.profile, catalog: this.catalog, currencyField: this.currencyInput,
      schedule: () => this.scheduleAutosave(),
    });
    this.grid.card.hidden = !plan.showsLines;
    this.saveStatus = el("p", "save-status");
    this.form.append(this.saveStatus);
    this.form.addEventListener("input", (event) => {
      this.edited(event.target);
      if (event.target === this.searchInput) return;
      this.scheduleAutosave();
    });
    this.form.addEventListener("change", (event) => {
      if (event.target instanceof HTMLSelectElement) this.scheduleAutosave();
    });

    this.creditArea = el("div", "credit-area");
    this.warningsList = el("ul", "warnings-strip");
    this.warningsList.append(el("li", undefined, translate("document.warningsNone")));
    const warningsCard = makeCard(translate("document.warnings"), translate("document.warningsDescription"));
    warningsCard.append(this.warningsList);

    const previewCard = this.previewCard();
    this.issueArea = el("div", "issue-area");
    this.issueResult = el("div", "issue-result");
    this.actionsArea = el("div", "actions-area");
    this.paymentsArea = el("div", "payments-area");
    this.removeArea = el("div", "remove-area");
    if (this.isDraft) {
      this.issueArea.append(this.issueCard());
      this.removeArea.append(this.removeCard());
    }
    root.addEventListener("click", (event) => this.clicked(event));

    root.append(
      this.heading, this.intro, sub, this.statusLine, this.checkNote, this.pageActions,
      this.form, this.creditArea, warningsCard, previewCard, this.issueArea, this.issueResult, this.actionsArea,
      this.paymentsArea, this.duplicateCard(), this.removeArea,
    );
    this.view.replaceChildren(root);
    this.checkValidUntil(false);
    this.updateBracketWarning();

    if (showsCreditLink(doc) && this.isDraft) await this.mountCreditLink();
    if (this.entry.stored) this.refreshWarnings();
    if (!this.isDraft) {
      this.drawStatusLine();
      this.enterReadOnly();
      if (showsCreditLink(doc)) await this.mountCreditLink();
      this.mountIssuedParts();
      this.refreshCheckCode();
    }
  }

  // The screen's buttons and the party search's results answer through one
  // listener on the screen, by their `data-document-action` (and a result by
  // its place in the last answer).
  clicked(event) {
    const target = event.target instanceof Element ? event.target : null;
    const pick = target?.closest("a[data-party-at]");
    if (pick && this.root.contains(pick)) {
      event.preventDefault();
      const party = this.foundParties?.[Number(pick.dataset.partyAt)];
      if (party) this.pickParty(party);
      return;
    }
    const pressed = target?.closest("button[data-document-action]");
    if (!pressed || !this.root.contains(pressed) || pressed.disabled) return;
    const actions = {
      previewTop: () => {
        this.previewButton.click();
        this.previewCardElement.scrollIntoView({ block: "start" });
      },
      issueTop: () => {
        this.issueButton.click();
        this.issueConfirm.scrollIntoView({ block: "center" });
      },
      oneOff: () => {
        this.partyId = null;
        this.partyTerms = null;
        this.drawPartyState();
        this.scheduleAutosave();
      },
      wording: () => this.pickWording(),
      preview: () => this.previewClicked(),
      issue: () => this.issueClicked(),
      duplicate: () => this.duplicateClicked(pressed),
      remove: () => this.removeClicked(pressed),
    };
    actions[pressed.dataset.documentAction]?.();
  }

  // What typing in one of the form's boxes changes besides the draft; the
  // form's one input listener calls it before it schedules the autosave.
  edited(target) {
    if (Object.values(this.partyInputs ?? {}).includes(target)) {
      if (this.partyId !== null) {
        this.partyId = null;
        this.partyTerms = null;
        this.drawPartyState();
      }
    } else if (target === this.searchInput) {
      this.searchPause.schedule();
    } else if (target === this.issueInput) {
      this.recomputeDueDate();
      this.checkValidUntil(true);
    } else if (target === this.dueInput) {
      this.dueTyped = true;
    } else if (target === this.validInput) {
      this.checkValidUntil(true);
    }
    if (target === this.notesInput || target === this.referenceInput) this.updateBracketWarning();
  }

  // Takes changed state and redraws what shows it: the heading, the intro
  // and the status line (hidden while the document is a draft).
  update(changes) {
    Object.assign(this, changes);
    if ("doc" in changes) this.entry.doc = this.doc;
    this.heading.textContent = this.headingText();
    this.intro.textContent = this.introText();
    this.drawStatusLine();
  }

  headingText() {
    return this.doc.number_text
      ? translate("document.headingNumbered", { number: this.doc.number_text })
      : translate("document.headingNew");
  }

  introText() {
    if (this.isDraft) return introTexts["document-draft"];
    return this.doc.purpose === "sales" ? introTexts["document-issued"] : introTexts["document-issued-nopay"];
  }

  drawStatusLine() {
    const code = this.derived ?? this.doc.status;
    renderStatusLine(this.statusLine, translate("document.statusLine", { status: statusName(code) }), code);
  }

  // ---------------------------------------------------------- party

  partyCard() {
    const { doc, plan } = this;
    const card = makeCard(plan.partyHeading ?? translate("document.billTo"), translate("document.billToDescription"));
    card.classList.add("party-card");
    this.searchInput = input("text");
    this.searchInput.placeholder = translate("document.partySearchPlaceholder");
    this.searchField = field(translate("document.searchParties"), this.searchInput);
    this.results = el("ul", "party-pick-results");
    this.noMatch = el("p", "party-no-match");
    this.partyRow = el("div", "party-state button-row");
    this.partyState = el("span", "note");
    this.oneOff = button(translate("document.useOneOff"));
    this.oneOff.dataset.documentAction = "oneOff";
    this.partyRow.append(this.partyState, this.oneOff);
    card.append(this.searchField, this.results, this.noMatch, this.partyRow);
    addFieldHint(this.searchInput, translate("document.hintPartySearch"));

    const party = doc.party ?? { name: "" };
    this.partyInputs = {};
    const shows = (key) => plan.partyFields === null || plan.partyFields.includes(key);
    const add = (key, labelKey, element) => {
      element.value = party[key] ?? "";
      this.partyInputs[key] = element;
      card.append(field(translate(labelKey), element));
      return element;
    };
    const name = add("name", "document.fieldName", input("text"));
    addFieldHint(name, plan.partyHeading
      ? translate("document.hintPartyNameUnder", { heading: plan.partyHeading })
      : translate("document.hintPartyName"));
    if (shows("address")) {
      const area = el("textarea");
      area.rows = 2;
      add("address", "document.fieldAddress", area);
    }
    if (shows("email")) add("email", "document.fieldEmail", input("email"));
    if (shows("phone")) add("phone", "document.fieldPhone", input("tel"));
    if (shows("tax_id")) add("tax_id", "document.fieldTaxId", input("text"));
    this.drawPartyState();
    return card;
  }

  drawPartyState() {
    this.partyState.textContent = translate(this.partyId !== null ? "document.partyPicked" : "document.partyOneOff");
    this.oneOff.hidden = this.partyId === null;
    this.entry.partyId = this.partyId;
  }

  async searchParties() {
    const ticket = ++this.searchTicket;
    const text = this.searchInput.value.trim();
    let found;
    try {
      found = await searchParties(this.profile.id, text, false);
    } catch (error) {
      if (ticket === this.searchTicket) showStatus(this.noMatch, errorText(error), "error");
      return;
    }
    // An answer overtaken by a later search is dropped.
    if (ticket !== this.searchTicket) return;
    this.results.replaceChildren();
    this.foundParties = found;
    found.forEach((party, at) => {
      const li = el("li");
      const link = el("a", undefined, party.name);
      link.href = "#";
      link.dataset.partyAt = String(at);
      li.append(link);
      this.results.append(li);
    });
    if (text !== "" && found.length === 0) {
      showStatus(this.noMatch, translate("guide.noPartyMatch", { text, profile: this.profile.display_name }), "info");
    } else {
      showStatus(this.noMatch, "");
    }
  }

  pickParty(party) {
    this.partyId = party.id;
    this.partyTerms = party.default_due_terms ?? null;
    const values = {
      name: party.name, address: partyAddressText(party.address), email: party.email ?? "", phone: party.phone ?? "",
      tax_id: party.tax_id ?? "",
    };
    for (const [key, element] of Object.entries(this.partyInputs)) element.value = values[key];
    this.pickedHidden = values;
    if (this.currencyInput) this.currencyInput.value = party.default_currency ?? this.profile.currency;
    this.recomputeDueDate();
    this.searchTicket += 1;
    this.results.replaceChildren();
    showStatus(this.noMatch, "");
    this.searchInput.value = "";
    this.drawPartyState();
    this.scheduleAutosave();
  }

  // ---------------------------------------------------------- details

  detailsCard() {
    const { doc, plan } = this;
    const plain = plan.notesAreMainText || !plan.showsCurrency;
    const card = makeCard(
      translate("document.details"),
      translate(plain ? "document.detailsDescriptionPlain" : "document.detailsDescription"),
    );
    card.classList.add("details-card");
    const dateStyle = this.profile?.date_style;
    this.issueInput = dateBox(doc.issue_date, dateStyle);
    card.append(field(translate("document.fieldIssueDate"), this.issueInput));
    addFieldHint(this.issueInput, translate("document.hintIssueDate"));
    if (plan.showsDueDate) {
      this.dueInput = dateBox(doc.due_date, dateStyle);
      card.append(field(translate("document.fieldDueDate"), this.dueInput));
      addFieldHint(this.dueInput, translate("document.hintDueDate"));
    }
    if (plan.showsValidUntil || doc.valid_until) {
      this.validInput = dateBox(doc.valid_until, dateStyle);
      card.append(field(translate("document.fieldValidUntil"), this.validInput));
      addFieldHint(
        this.validInput,
        translate(plan.printsValidUntil ? "document.hintValidUntil" : "document.hintValidUntilNotPrinted"),
      );
      this.validNote = el("p", "field-error");
      this.validInput.parentElement.after(this.validNote);
    }
    const choice = documentSignerChoice(doc, this.isDraft ? this.signers : []);
    if (choice && (this.isDraft ? this.plan.printsSignature : true)) {
      this.signerSelect = el("select");
      for (const option of choice.options) {
        const element = el("option", undefined, option.text);
        element.value = option.value;
        this.signerSelect.append(element);
      }
      this.signerSelect.value = choice.selected;
      card.append(field(translate("document.fieldSignedBy"), this.signerSelect));
      addFieldHint(this.signerSelect, translate(this.isDraft ? "document.hintSignedBy" : "document.hintSignedByIssued"));
    }
    if (plan.showsReference) {
      this.referenceInput = input("text", doc.reference);
      this.referenceLabel = translate(plan.referenceIsSubject ? "document.fieldSubject" : "document.fieldReference");
      card.append(field(this.referenceLabel, this.referenceInput));
      addFieldHint(this.referenceInput, translate(plan.referenceIsSubject ? "document.hintSubject" : "document.hintReference"));
    } else {
      this.hiddenReference = doc.reference ?? "";
      this.referenceLabel = translate("document.fieldReference");
    }
    this.notesInput = el("textarea");
    this.notesInput.rows = plan.notesAreMainText ? 10 : 2;
    this.notesInput.value = doc.notes ?? "";
    this.notesLabel = translate(plan.notesAreMainText ? "document.fieldMainText" : "document.fieldNotes");
    card.append(field(this.notesLabel, this.notesInput));
    addFieldHint(this.notesInput, translate(plan.notesAreMainText ? "document.hintMainText" : "document.hintNotes"));
    if (this.isDraft && this.wordingKind) {
      const row = el("div", "button-row wording-row");
      const start = button(translate("wording.start"));
      start.dataset.documentAction = "wording";
      row.append(start);
      card.append(row);
      addFieldHint(start, translate(this.wordingKind === "letter" ? "wording.hintLetter" : "wording.hintCertificate"));
    }
    if (plan.showsCurrency) {
      this.currencyInput = input("text", doc.currency);
      card.append(field(translate("document.fieldCurrency"), this.currencyInput));
      addFieldHint(this.currencyInput, translate("document.hintCurrency"));
    }
    this.bracketWarning = el("p", "warnings");
    this.bracketWarning.hidden = true;
    card.append(this.bracketWarning);
    return card;
  }

  recomputeDueDate() {
    if (!this.dueInput || this.dueTyped) return;
    const issue = readDateBox(this.issueInput).iso || this.doc.issue_date;
    const next = dueDateFrom(issue, this.partyTerms ?? this.profile.due_in_days);
    if (next) setDateBox(this.dueInput, next);
  }

  checkValidUntil(announceChange) {
    if (!this.validInput) return;
    const issue = readDateBox(this.issueInput).iso;
    const bad = validUntilBeforeIssue(issue, readDateBox(this.validInput).iso);
    if (bad === this.validBad) return;
    this.validBad = bad;
    const text = bad ? translate("document.validUntilBeforeIssue") : "";
    if (announceChange) showStatus(this.validNote, text, "error", "polite");
    else setStatusQuietly(this.validNote, text, "error");
    markInvalid(this.validInput, this.validNote, bad);
  }

  updateBracketWarning() {
    if (!this.isDraft) {
      this.bracketWarning.hidden = true;
      return;
    }
    const found = findBracketPlaceholder(this.notesInput.value, this.referenceInput?.value ?? this.hiddenReference ?? "");
    this.bracketWarning.hidden = found === null;
    this.bracketWarning.textContent = found === null ? "" : translate("wording.placeholderWarning", { placeholder: found });
  }

  async pickWording() {
    const result = await openWordingPicker({
      kind: this.wordingKind,
      lang: wordingLanguage(this.type?.layout),
      notes: this.notesInput.value,
      reference: this.referenceInput?.value ?? this.hiddenReference ?? "",
      notesLabel: this.notesLabel,
      referenceLabel: this.referenceLabel,
      initial: this.currencyInput ? { currency: this.currencyInput.value.trim() } : {},
    });
    if (!result) return;
    this.notesInput.value = result.text;
    if (result.subject !== undefined) {
      if (this.referenceInput) this.referenceInput.value = result.subject;
      else this.hiddenReference = result.subject;
    }
    this.updateBracketWarning();
    this.scheduleAutosave();
    showToast(insertedToast(result, { notesLabel: this.notesLabel, referenceLabel: this.referenceLabel }));
  }

  // ---------------------------------------------------------- saving

  // The draft as the form holds it now; fails with the lines' messages.
  async collectDraft() {
    const { doc } = this;
    const currency = currencyOf(this.currencyInput?.value, doc);
    const lines = await this.grid.parseLineRows(currency);
    const party = { name: this.partyInputs.name.value };
    for (const key of ["address", "email", "phone", "tax_id"]) {
      party[key] = this.partyInputs[key] ? this.partyInputs[key].value : this.pickedHidden?.[key] ?? doc.party?.[key];
    }
    let layout = doc.layout;
    if (this.type) {
      const texts = this.second ? this.second.read() : doc.layout?.second_texts;
      layout = mergeSecondLanguage(doc.layout, this.type.layout, texts);
    }
    return draftFromFields(
      doc,
      {
        ...party,
        issueDate: readDateBox(this.issueInput).iso,
        dueDate: this.dueInput ? readDateBox(this.dueInput).iso : undefined,
        validUntil: this.validInput ? readDateBox(this.validInput).iso : undefined,
        signerId: this.isDraft && this.signerSelect ? this.signerSelect.value : undefined,
        reference: this.referenceInput ? this.referenceInput.value : this.hiddenReference ?? doc.reference,
        notes: this.notesInput.value,
        currency,
      },
      lines,
      layout,
    );
  }

  // One save, run by the queue when its turn comes.
  async saveOnce() {
    if (!this.isDraft || this.deleted) return true;
    setStatusQuietly(this.saveStatus, translate("document.saving"), "info");
    let draft;
    try {
      draft = await this.collectDraft();
      await saveDraft(draft, this.partyId);
    } catch (error) {
      const reason = translate("document.saveFailed", { reason: errorText(error) });
      showStatus(this.saveStatus, reason, "error");
      this.autosave.failed(reason, translate("document.saveFailedFix"));
      return false;
    }
    this.doc = draft;
    this.grid.setStoredLines(draft.lines);
    this.entry.doc = draft;
    this.entry.stored = true;
    const now = new Date();
    this.autosave.saved(now);
    const clock = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(now);
    setStatusQuietly(this.saveStatus, translate("formactions.savedAt", { time: clock }), "ok");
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
    if (!this.isDraft || this.deleted) return;
    this.autosavePause.schedule();
  }

  // A pending autosave runs now (the screen is drawn again or left).
  flush() {
    if (!this.autosavePause.pending()) return;
    this.saveDraftNow();
  }

  async refreshWarnings() {
    let answer;
    try {
      answer = await renderPreview(this.doc.doc_type_id, this.doc.id, null, "first");
    } catch {
      return;
    }
    const blocks = this.type?.layout?.blocks ?? [];
    const warnings = answer?.warnings ?? [];
    this.warningsList.replaceChildren(
      ...(warnings.length
        ? warnings.map((finding) => el("li", undefined, layoutWarningText(finding, blocks)))
        : [el("li", undefined, translate("document.warningsNone"))]),
    );
  }

  // ---------------------------------------------------------- preview

  previewCard() {
    const card = makeCard(translate("document.previewCard"), translate("document.previewCardDescription"));
    card.classList.add("preview-card");
    this.previewCardElement = card;
    this.previewButton = button(translate("document.preview"));
    this.previewButton.dataset.documentAction = "preview";
    const row = el("div", "button-row");
    row.append(this.previewButton);
    this.previewOutput = el("div", "preview-output");
    card.append(row);
    this.previewHint = addFieldHint(this.previewButton, "");
    card.append(this.previewOutput);
    this.labelPreview();
    return card;
  }

  previewClicked() {
    return withBusy(this.previewButton, async () => {
      if (!(await this.saveDraftNow())) {
        const p = el("p");
        this.previewOutput.replaceChildren(p);
        showStatus(p, translate("document.fixFieldsFirst"), "error");
        return;
      }
      try {
        await this.showPreview();
      } catch (error) {
        const p = el("p");
        this.previewOutput.replaceChildren(p);
        showStatus(p, translate("document.previewFailed", { error: errorText(error) }), "error");
        showToast(translate("document.previewFailedToast", { error: errorText(error) }), "error");
      }
    });
  }

  labelPreview() {
    this.previewButton.title = translate(this.isDraft ? "document.previewTipDraft" : "document.previewTipIssued");
    this.previewHint.textContent = translate(this.isDraft ? "document.previewHintDraft" : "document.previewHintIssued");
  }

  async showPreview() {
    const answer = await renderPreview(this.doc.doc_type_id, this.doc.id, null, "all");
    const layout = this.isDraft ? this.type?.layout : this.doc.layout;
    const blocks = this.type?.layout?.blocks ?? [];
    const issuerName = this.doc.issuer?.display_name ?? "";
    let marks;
    if (this.isDraft) {
      const signer = signerOrDefault(this.signers, this.signerSelect?.value ?? this.doc.signer_id);
      const shown = signer?.asset_id ? marksShown(layout?.blocks ?? [], issuerName, signer.name) : [];
      marks = shown.filter((mark) => mark.kind === "signature");
    } else {
      const frozen = this.doc.issuer?.marks ?? {};
      marks = marksShown(layout?.blocks ?? [], issuerName, this.doc.issuer?.signer?.name).filter((mark) => frozen[mark.kind]);
    }
    const description = previewSummary({
      type: this.typeName,
      number: this.isDraft ? undefined : this.doc.number_text,
      party: String(this.doc.party?.name ?? "").trim(),
      validUntil: styledDateText(this.doc.valid_until, this.profile?.date_style),
      marks: marks.map((mark) => markAltText(mark.kind, mark.name)),
      pageCount: answer.page_count,
    });
    renderPreviewPanel(this.previewOutput, answer, blocks, layoutDirection(this.type?.layout ?? layout), description);
    this.previewShown = true;
  }

  // ---------------------------------------------------------- issue

  issueCard() {
    const card = makeCard(translate("document.issueCard"), translate("document.issueCardDescription"));
    card.classList.add("issue-card");
    this.issueButton = button(translate("document.issueDocument"), "primary");
    this.issueButton.title = translate("document.issueTip");
    this.issueButton.dataset.documentAction = "issue";
    const row = el("div", "button-row");
    row.append(this.issueButton);
    this.issueConfirm = el("div");
    this.issueConfirm.hidden = true;
    card.append(row);
    addFieldHint(this.issueButton, translate("document.hintIssue"));
    card.append(this.issueConfirm);
    return card;
  }

  issueClicked() {
    if (this.deleteConfirm) this.deleteConfirm.hidden = true;
    showConfirmRow(this.issueConfirm, {
      text: translate("document.issueConfirm"),
      confirmLabel: translate("document.issueNow"),
      onConfirm: () => this.issueFromScreen(),
    });
  }

  setIssueEnabled(enabled) {
    this.issueButton.disabled = !enabled;
    this.issueTop.disabled = !enabled;
  }

  async issueFromScreen() {
    this.issueConfirm.hidden = true;
    this.setIssueEnabled(false);
    this.issueResult.replaceChildren();
    if (!(await this.saveDraftNow())) {
      this.resultLine(translate("document.notIssued"), "error");
      this.setIssueEnabled(true);
      return;
    }
    let result;
    try {
      result = await issueDocument(this.doc.id);
    } catch (error) {
      // The issue was stored and something failed after it: the document is
      // issued, so the screen shows it as such instead of offering a retry.
      if (String(error?.message ?? error).startsWith(STORED_THEN) && (await this.showIssuedAfterFailure(error))) return;
      this.resultLine(translate("document.issueFailed", { error: errorText(error) }), "error");
      showToast(translate("document.issueFailedToast", { error: errorText(error) }), "error");
      this.setIssueEnabled(true);
      return;
    }
    // From here on the document is issued, whatever else fails.
    this.autosavePause.cancel();
    this.doc = result.document;
    this.entry.doc = result.document;
    let revealFailure = null;
    try {
      await revealPdf(result.pdf_path);
    } catch (error) {
      revealFailure = errorText(error);
    }
    const number = this.doc.number_text ?? "";
    this.resultLine(translate("document.issuedAs", { number, path: result.pdf_path }), "ok");
    showToast(issuedToast(translate("document.issuedLead", { number }), result.pdf_path));
    if (revealFailure) this.resultLine(revealFailure, "info");
    if (result.warnings?.length) {
      const blocks = this.type?.layout?.blocks ?? [];
      const list = el("ul", "warnings");
      for (const finding of result.warnings) list.append(el("li", undefined, layoutWarningText(finding, blocks)));
      this.issueResult.append(list);
    }
    if (result.folder_warning) this.issueResult.append(el("p", "note", result.folder_warning));
    this.knownPath = result.pdf_path;
    this.afterIssue();
  }

  async showIssuedAfterFailure(error) {
    let stored;
    try {
      stored = await getDocument(this.doc.id);
    } catch {
      return false;
    }
    if (!stored || stored.status === "draft") return false;
    this.autosavePause.cancel();
    this.doc = stored;
    this.entry.doc = stored;
    const message = String(error?.message ?? error).slice(STORED_THEN.length);
    this.resultLine(translate("document.issuedThenFailed", { error: errorText(message) }), "error");
    this.knownPath = stored.pdf_path ?? null;
    this.afterIssue();
    return true;
  }

  resultLine(text, kind) {
    const p = el("p");
    this.issueResult.append(p);
    showStatus(p, text, kind);
  }

  afterIssue() {
    this.enterReadOnly();
    this.removeArea.replaceChildren();
    this.issueArea.replaceChildren();
    this.update({});
    this.heading.tabIndex = -1;
    this.heading.focus();
    this.refreshCheckCode();
    this.mountIssuedParts();
    this.labelPreview();
    if (this.previewShown) {
      this.showPreview().catch((error) => {
        const p = el("p");
        this.previewOutput.replaceChildren(p);
        showStatus(p, translate("document.redrawFailed", { error: errorText(error) }), "error");
      });
    }
  }

  // An issued or void document reads as the final text it is: its fields
  // lose their boxes, empty ones go, and what can still be done with it
  // (its actions, its payments) comes first, under the status.
  enterReadOnly() {
    for (const element of this.form.querySelectorAll("input, textarea, button, select")) element.disabled = true;
    this.form.classList.add("is-final");
    for (const label of this.form.querySelectorAll("label.field")) {
      const control = label.querySelector("input, textarea, select");
      if (control && control.type !== "checkbox" && control.value.trim() === "") label.hidden = true;
    }
    // A line's description is read whole: a box would cut a long one off.
    for (const box of this.form.querySelectorAll(".lines-grid tbody td:first-child > textarea")) {
      if (box.nextElementSibling?.classList.contains("line-text")) continue;
      box.hidden = true;
      box.after(el("div", "line-text", box.value));
    }
    for (const cell of this.form.querySelectorAll(".lines-grid .discount-cell")) {
      const kind = cell.querySelector("select");
      if (kind) kind.hidden = cell.querySelector("input")?.value.trim() === "";
    }
    this.saveStatus.hidden = true;
    this.checkNote.after(this.issueResult, this.actionsArea, this.paymentsArea);
    this.grid.addButton.disabled = true;
    this.searchField.hidden = true;
    this.results.hidden = true;
    this.noMatch.hidden = true;
    this.partyRow.hidden = true;
    this.bracketWarning.hidden = true;
    this.pageActions.hidden = true;
    this.issueArea.hidden = true;
    this.removeArea.hidden = true;
    this.autosave.element.hidden = true;
    this.statusLine.hidden = false;
  }

  async refreshCheckCode() {
    this.checkNote.hidden = true;
    if (this.isDraft || !this.doc.layout?.check_code) return;
    try {
      const code = await documentCheckCode(this.doc.id);
      if (!code) return;
      this.checkNote.textContent = `${translate("document.checkCode", { code })} ${translate("document.checkCodeHint")}`;
      this.checkNote.hidden = false;
    } catch {
      this.checkNote.hidden = true;
    }
  }

  // ---------------------------------------------------------- issued parts

  mountIssuedParts() {
    this.actions = renderDocumentActions(this.actionsArea, {
      doc: this.doc,
      pdfPath: this.knownPath,
      typeName: this.type?.name,
      onChanged: (answered) => this.statusChanged(answered),
    });
    this.drawPayments();
  }

  drawPayments() {
    renderPaymentsPanel(this.paymentsArea, this.doc, (balance) => this.showDerived(balance.derived_status)).catch(() => {});
    documentBalance(this.doc.id).then(
      (balance) => this.showDerived(balance.derived_status),
      () => {},
    );
  }

  showDerived(code) {
    this.update({ derived: code });
    this.actions?.showDerived(code);
  }

  statusChanged(answered) {
    this.update({ doc: answered, derived: null });
    if (!showsCreditLink(answered)) this.creditArea.replaceChildren();
    this.drawPayments();
  }

  async mountCreditLink() {
    try {
      await renderCreditLink(this.creditArea, this.doc, (answered) => {
        this.doc = { ...this.doc, original_doc_id: answered.original_doc_id };
        if (answered.original_doc_id === undefined) delete this.doc.original_doc_id;
        this.entry.doc = this.doc;
      });
    } catch (error) {
      showStatus(this.creditArea, errorText(error), "error");
    }
  }

  // ---------------------------------------------------------- duplicate

  duplicateCard() {
    const card = makeCard(translate("document.duplicateCard"), translate("document.duplicateDescription"));
    card.classList.add("duplicate-card");
    const select = el("select");
    const same = el("option", undefined, this.type
      ? translate("document.sameType", { type: this.type.name })
      : translate("document.sameTypeFallback"));
    same.value = "";
    select.append(same);
    for (const type of this.activeTypes) {
      if (type.id === this.doc.doc_type_id) continue;
      const option = el("option", undefined, type.name);
      option.value = type.id;
      select.append(option);
    }
    const go = button(translate("document.duplicate"));
    go.dataset.documentAction = "duplicate";
    const result = el("div", "duplicate-result");
    this.duplicateSelect = select;
    this.duplicateResult = result;
    card.append(field(translate("document.fieldIntoType"), select));
    addFieldHint(select, translate("document.hintIntoType"));
    const row = el("div", "button-row");
    row.append(go);
    card.append(row);
    addFieldHint(go, translate("document.hintDuplicate"));
    card.append(result);
    return card;
  }

  duplicateClicked(go) {
    const result = this.duplicateResult;
    return withBusy(go, async () => {
      result.replaceChildren();
      if (!(await this.saveDraftNow())) {
        const p = el("p");
        result.append(p);
        showStatus(p, translate("document.duplicateFixFirst"), "error");
        return;
      }
      try {
        const copy = await duplicateDocument(this.doc.id, this.duplicateSelect.value || null);
        await saveDraft(copy.document, copy.party_id ?? null);
        const route = { name: "document", id: copy.document.id, profileId: copy.document.profile_id };
        replaceAddress(route);
        await renderDocumentScreen(this.view, { documentId: copy.document.id, profileId: copy.document.profile_id });
        showToast(translate("document.duplicated"));
      } catch (error) {
        const p = el("p");
        result.append(p);
        showStatus(p, translate("document.duplicateFailed", { error: errorText(error) }), "error");
        showToast(translate("document.duplicateFailedToast", { error: errorText(error) }), "error");
      }
    });
  }

  // ---------------------------------------------------------- remove

  removeCard() {
    const card = makeCard(translate("document.removeCard"), translate("document.removeDescription"));
    card.classList.add("remove-card");
    const remove = button(translate("document.deleteDraft"));
    remove.dataset.documentAction = "remove";
    const row = el("div", "button-row");
    row.append(remove);
    this.deleteConfirm = el("div");
    this.deleteConfirm.hidden = true;
    const result = el("div", "remove-result");
    card.append(row);
    addFieldHint(remove, translate("document.hintDeleteDraft"));
    card.append(this.deleteConfirm, result);
    this.deleteButton = remove;
    this.removeResult = result;
    return card;
  }

  removeClicked(remove) {
    if (this.issueConfirm) this.issueConfirm.hidden = true;
    showConfirmRow(this.deleteConfirm, {
      text: translate("document.deleteDraftConfirm"),
      confirmLabel: translate("document.deleteDraftLabel"),
      onConfirm: () => this.deleteDraft(remove, this.removeResult),
    });
  }

  // No save may follow the delete: the timer is cancelled, the waiting save
  // dropped, and the save in flight answered before the delete is sent.
  async deleteDraft(remove, result) {
    this.deleteConfirm.hidden = true;
    remove.disabled = true;
    this.autosavePause.cancel();
    this.deleted = true;
    await this.queue.close();
    this.entry.lastSave = null;
    try {
      if (this.entry.stored) await deleteDocument(this.doc.id);
    } catch (error) {
      this.deleted = false;
      this.queue = createSaveQueue(() => this.saveOnce());
      this.entry.queue = this.queue;
      const p = el("p");
      result.replaceChildren(p);
      showStatus(p, translate("document.deleteFailed", { error: errorText(error) }), "error");
      showToast(translate("document.deleteFailedToast", { error: errorText(error) }), "error");
      remove.disabled = false;
      return;
    }
    liveDrafts.delete(this.doc.id);
    const p = el("p");
    this.view.replaceChildren(p);
    showStatus(p, translate("document.draftDeleted"), "ok");
    showToast(translate("document.draftDeleted"));
  }
}

registerScreen("document", (view, context) =>
  renderDocumentScreen(view, {
    documentId: context.route.id ?? null,
    profileId: context.route.profileId,
    typeId: context.route.typeId ?? null,
  }),
);
