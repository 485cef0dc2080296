// The document screen: a draft written, saved as the user types, previewed
// and issued; an issued, sent or void document shown read-only with its
// actions, payments and credit-note link.
//
// Every save of a draft goes through one queue, so saves reach the back end
// one at a time in the order they were made and a later state never lands
// before an earlier one. A screen drawn again for the same draft (a
// language change) first lets the previous screen's saves finish.

import { announce, arrowKeys, ensureId, markAltText, marksShown, markInvalid, previewSummary } from "./a11y.js";
import {
  deleteDocument, documentBalance, documentCheckCode, duplicateDocument, getDocument, getDocumentPartyId, getProfile,
  issueDocument, listCatalog, listSigners, listTypes, newDocument, renderPreview, revealPdf, saveDraft, searchParties,
} from "./client.js";
import { renderDocumentActions } from "./docactions.js";
import {
  createSaveQueue, draftFromFields, draftRefusalText, dueDateFrom, documentFieldPlan, errorText, currencyOf,
  showsCreditLink, validUntilBeforeIssue,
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

// How the back end answers a change it stored before something else failed,
// and a change whose commit the disk failed, which the next start may find
// stored: in neither case may the screen offer to do it again.
const STORED_THEN = "stored; then: ";
const MAY_HAVE_BEEN_STORED = "the change may have been stored; then: ";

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

// The payment terms of the saved party `partyId`, archived or not; none
// when it has none or cannot be read (the profile's terms then apply).
async function linkedPartyTerms(profileId, partyId) {
  try {
    const parties = await searchParties(profileId, "", true);
    return parties.find((party) => party.id === partyId)?.default_due_terms ?? null;
  } catch {
    return null;
  }
}

// A final document's value read as text that wraps, in place of its box,
// which would cut a long address or name off at its edge.
function finalText(control) {
  if (control.nextElementSibling?.classList.contains("final-text")) return;
  const text = control instanceof HTMLSelectElement ? control.selectedOptions[0]?.textContent ?? "" : control.value;
  control.hidden = true;
  control.after(el("div", "final-text", text));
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
  start.dataset.documentAction = "start";
  card.addEventListener("click", (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button[data-document-action]") : null;
    if (pressed?.dataset.documentAction !== "start" || !card.contains(pressed) || pressed.disabled) return;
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

  // A stored draft linked to a saved party (a copy, say) keeps that
  // party's payment terms when its issue date moves, as a draft whose party
  // was picked in this visit does.
  let partyTerms = earlier && !earlier.stored ? earlier.partyTerms ?? null : null;
  if (partyId !== null && doc.status === "draft" && !(earlier && !earlier.stored)) {
    partyTerms = await linkedPartyTerms(profileId, partyId);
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

  const screen = new DocumentScreen({
    view, profile, allTypes, activeTypes, type, wordingKind, plan, doc, partyId, partyTerms, entry, catalog, signers,
  });
  await screen.mount(view);
  return screen;
}

class DocumentScreen {
  constructor({ view, profile, allTypes, activeTypes, type, wordingKind, plan, doc, partyId, partyTerms, entry, catalog, signers }) {
    // Constant after construction: what the screen was opened with, and the
    // page-wide entry of its draft (see `liveDrafts`).
    Object.assign(this, { view, profile, allTypes, activeTypes, type, wordingKind, plan, entry, catalog, signers });

    // The card's state, changed through `update`: the document as last
    // stored or answered and its derived status; the party picked, its due
    // terms and the fields it has that the form does not show; the
    // reference kept when the form has no box for it; whether the due date
    // was typed and the valid-until date is before the issue date; the last
    // party search's answer; whether a preview was drawn, whether the draft
    // was deleted, and the issued PDF's path when it is known.
    this.state = {
      doc,
      derived: null,
      partyId,
      partyTerms: partyTerms ?? null,
      pickedHidden: undefined,
      hiddenReference: undefined,
      dueTyped: false,
      validBad: undefined,
      foundParties: [],
      previewShown: false,
      deleted: false,
      knownPath: null,
    };

    // The elements `mount` draws, and the parts that draw themselves (the
    // lines grid, the second-language texts, the issued document's actions).
    this.parts = {};

    // The pauses after typing, the ticket that drops a party search's
    // overtaken answer, and the queue every save of the draft goes through.
    this.autosavePause = createPause(autosaveDelayMs, () => this.saveDraftNow());
    this.searchPause = createPause(partySearchDelayMs, () => this.searchParties());
    this.searchTicket = 0;
    this.queue = createSaveQueue(() => this.saveOnce());
    this.entry.queue = this.queue;
    this.entry.flush = () => this.flush();
  }

  get isDraft() {
    return this.state.doc.status === "draft";
  }

  get typeName() {
    return this.type?.name ?? this.state.doc.doc_type_id;
  }

  // ---------------------------------------------------------- building

  // Draws the screen into `view` from the state it was opened with; later
  // changes of that state go through `update`.
  async mount(view) {
    this.view = view;
    const { parts, plan } = this;
    const { doc } = this.state;
    const root = el("div", "document-screen");
    // A stored document is read, not typed into: its task starts at the
    // heading and the actions below it, not in the payment form's first field.
    if (!this.isDraft || doc.duplicate_flag) root.dataset.focus = "heading";
    parts.root = root;
    parts.heading = el("h2", undefined, this.headingText());
    parts.intro = makeScreenIntro(this.introText());
    const sub = el("p", "note", translate("document.subheading", { profile: this.profile.display_name, type: this.typeName }));
    // A draft's status line says it is a draft, so its heading need not.
    parts.statusLine = el("p", "status-line document-status");
    parts.checkNote = el("p", "note check-code");
    parts.checkNote.hidden = true;
    parts.autosave = createAutosaveSlot(translate("document.autosaveStart"));
    parts.autosave.element.hidden = !this.isDraft;

    parts.pageActions = el("div", "page-actions button-row");
    const previewTop = button(translate("document.preview"));
    previewTop.dataset.documentAction = "previewTop";
    parts.issueTop = button(translate("document.issueDocument"), "primary");
    parts.issueTop.dataset.documentAction = "issueTop";
    parts.issueTop.title = translate("document.issueTip");
    parts.pageActions.append(previewTop, parts.issueTop, parts.autosave.element);
    parts.pageActions.hidden = !this.isDraft;

    parts.form = el("form", "document-form");
    parts.form.noValidate = true;
    parts.form.addEventListener("submit", (event) => event.preventDefault());
    parts.form.append(this.partyCard(), this.detailsCard());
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
    parts.form.addEventListener("input", (event) => {
      this.edited(event.target);
      if (event.target === parts.searchInput) return;
      this.scheduleAutosave();
    });
    parts.form.addEventListener("change", (event) => {
      if (event.target instanceof HTMLSelectElement) this.scheduleAutosave();
    });

    parts.creditArea = el("div", "credit-area");
    parts.warningsList = el("ul", "warnings-strip");
    parts.warningsList.append(el("li", undefined, translate("document.warningsNone")));
    const warningsCard = makeCard(translate("document.warnings"), translate("document.warningsDescription"));
    warningsCard.append(parts.warningsList);

    const previewCard = this.previewCard();
    parts.issueArea = el("div", "issue-area");
    parts.issueResult = el("div", "issue-result");
    parts.actionsArea = el("div", "actions-area");
    parts.paymentsArea = el("div", "payments-area");
    parts.removeArea = el("div", "remove-area");
    if (this.isDraft) {
      parts.issueArea.append(this.issueCard());
      parts.removeArea.append(this.removeCard());
    }
    root.addEventListener("click", (event) => this.clicked(event));

    root.append(
      parts.heading, parts.intro, sub, parts.statusLine, parts.checkNote, parts.pageActions,
      parts.form, parts.creditArea, warningsCard, previewCard, parts.issueArea, parts.issueResult, parts.actionsArea,
      parts.paymentsArea, this.duplicateCard(), parts.removeArea,
    );
    this.view.replaceChildren(root);
    this.checkValidUntil(false);
    this.updateBracketWarning();

    if (showsCreditLink(doc) && this.isDraft) await this.mountCreditLink();
    if (this.entry.stored) this.refreshWarnings();
    this.drawStatusLine();
    if (!this.isDraft) {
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
    const { parts } = this;
    const target = event.target instanceof Element ? event.target : null;
    const pick = target?.closest("a[data-party-at]");
    if (pick && parts.root.contains(pick)) {
      event.preventDefault();
      const party = this.state.foundParties?.[Number(pick.dataset.partyAt)];
      if (party) this.pickParty(party);
      return;
    }
    const pressed = target?.closest("button[data-document-action]");
    if (!pressed || !parts.root.contains(pressed) || pressed.disabled) return;
    const actions = {
      previewTop: () => {
        parts.previewButton.click();
        parts.previewCardElement.scrollIntoView({ block: "start" });
      },
      issueTop: () => {
        parts.issueButton.click();
        parts.issueConfirm.scrollIntoView({ block: "center" });
      },
      oneOff: () => {
        this.update({ partyId: null, partyTerms: null });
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
    const { parts } = this;
    if (Object.values(parts.partyInputs ?? {}).includes(target)) {
      if (this.state.partyId !== null) this.update({ partyId: null, partyTerms: null });
    } else if (target === parts.searchInput) {
      this.searchPause.schedule();
    } else if (target === parts.issueInput) {
      this.recomputeDueDate();
      this.checkValidUntil(true);
    } else if (target === parts.dueInput) {
      this.update({ dueTyped: true });
    } else if (target === parts.validInput) {
      this.checkValidUntil(true);
    }
    if (target === parts.notesInput || target === parts.referenceInput) this.updateBracketWarning();
  }

  // Takes changed state and redraws what shows it: a document its heading,
  // its intro and the status line (hidden while the document is a draft), a
  // derived status the status line, a party picked or let go the party's
  // line. The draft's page-wide entry follows the document and the party.
  update(changes) {
    const { parts, state } = this;
    Object.assign(state, changes);
    if ("doc" in changes) this.entry.doc = state.doc;
    if ("partyId" in changes) this.entry.partyId = state.partyId;
    if ("partyTerms" in changes) this.entry.partyTerms = state.partyTerms;
    if ("doc" in changes) {
      const heading = this.headingText();
      if (parts.heading.textContent !== heading) parts.heading.textContent = heading;
      const intro = this.introText();
      if (parts.intro.textContent !== intro) parts.intro.textContent = intro;
    }
    if ("doc" in changes || "derived" in changes) this.drawStatusLine();
    if ("partyId" in changes) this.drawPartyState();
    if ("foundParties" in changes) this.drawFoundParties();
  }

  headingText() {
    return this.state.doc.number_text
      ? translate("document.headingNumbered", { number: this.state.doc.number_text })
      : translate("document.headingNew");
  }

  introText() {
    if (this.isDraft) return introTexts["document-draft"];
    if (this.state.doc.status === "void") return translate("intro.document-void");
    return this.state.doc.purpose === "sales" ? introTexts["document-issued"] : introTexts["document-issued-nopay"];
  }

  drawStatusLine() {
    const code = this.state.derived ?? this.state.doc.status;
    const status = statusName(code);
    let text = translate("document.statusLine", { status });
    if (this.isDraft) text = translate("actions.statusLine", { status });
    else if (this.state.doc.duplicate_flag) text = translate("actions.statusLineImported", { status });
    renderStatusLine(this.parts.statusLine, text, code);
  }

  // ---------------------------------------------------------- party

  partyCard() {
    const { parts, plan } = this;
    const { doc } = this.state;
    const card = makeCard(plan.partyHeading ?? translate("document.billTo"), translate("document.billToDescription"));
    card.classList.add("party-card");
    parts.searchInput = input("text");
    parts.searchInput.placeholder = translate("document.partySearchPlaceholder");
    parts.searchField = field(translate("document.searchParties"), parts.searchInput);
    parts.results = el("ul", "party-pick-results");
    this.partyResultKeys();
    parts.noMatch = el("p", "party-no-match");
    parts.partyRow = el("div", "party-state button-row");
    parts.partyState = el("span", "note");
    parts.oneOff = button(translate("document.useOneOff"));
    parts.oneOff.dataset.documentAction = "oneOff";
    parts.partyRow.append(parts.partyState, parts.oneOff);
    card.append(parts.searchField, parts.results, parts.noMatch, parts.partyRow);
    addFieldHint(parts.searchInput, translate("document.hintPartySearch"));

    const party = doc.party ?? { name: "" };
    parts.partyInputs = {};
    const shows = (key) => plan.partyFields === null || plan.partyFields.includes(key);
    const add = (key, labelKey, element) => {
      element.value = party[key] ?? "";
      parts.partyInputs[key] = element;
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

  // The results are a listbox under the search field: Down enters it, the
  // arrow keys move through it, Enter or Space picks, and Escape or Up from
  // the first result goes back to the field.
  partyResultKeys() {
    const { parts } = this;
    parts.results.setAttribute("role", "listbox");
    parts.results.setAttribute("aria-label", translate("document.searchParties"));
    parts.searchInput.setAttribute("aria-controls", ensureId(parts.results, "party-results"));
    const options = () => [...parts.results.querySelectorAll("a[data-party-at]")];
    arrowKeys(parts.results, options, { beforeFirst: () => parts.searchInput.focus() });
    parts.searchInput.addEventListener("keydown", (event) => {
      const first = options()[0];
      if (event.key !== "ArrowDown" || !first) return;
      event.preventDefault();
      first.focus();
    });
    parts.results.addEventListener("keydown", (event) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        parts.searchInput.focus();
      } else if (event.key === " " && event.target instanceof HTMLAnchorElement) {
        event.preventDefault();
        event.target.click();
      }
    });
  }

  drawPartyState() {
    this.parts.partyState.textContent = translate(this.state.partyId !== null ? "document.partyPicked" : "document.partyOneOff");
    this.parts.oneOff.hidden = this.state.partyId === null;
  }

  // The last search's parties as links; a press answers through the
  // screen's click listener by the link's place in the list.
  drawFoundParties() {
    this.parts.results.replaceChildren(
      ...this.state.foundParties.map((party, at) => {
        const li = el("li");
        li.setAttribute("role", "none");
        const link = el("a", undefined, party.name);
        link.href = "#";
        link.dataset.partyAt = String(at);
        link.setAttribute("role", "option");
        link.setAttribute("aria-selected", "false");
        link.tabIndex = -1;
        li.append(link);
        return li;
      }),
    );
  }

  async searchParties() {
    const { parts } = this;
    const ticket = ++this.searchTicket;
    const text = parts.searchInput.value.trim();
    let found;
    try {
      found = await searchParties(this.profile.id, text, false);
    } catch (error) {
      if (ticket === this.searchTicket) showStatus(parts.noMatch, errorText(error), "error");
      return;
    }
    // An answer overtaken by a later search is dropped.
    if (ticket !== this.searchTicket) return;
    this.update({ foundParties: found });
    if (text !== "" && found.length === 0) {
      showStatus(parts.noMatch, translate("guide.noPartyMatch", { text, profile: this.profile.display_name }), "info");
    } else {
      showStatus(parts.noMatch, "");
    }
  }

  pickParty(party) {
    const { parts } = this;
    const values = {
      name: party.name, address: partyAddressText(party.address), email: party.email ?? "", phone: party.phone ?? "",
      tax_id: party.tax_id ?? "",
    };
    for (const [key, element] of Object.entries(parts.partyInputs)) element.value = values[key];
    if (parts.currencyInput) parts.currencyInput.value = party.default_currency ?? this.profile.currency;
    this.searchTicket += 1;
    this.update({
      partyId: party.id, partyTerms: party.default_due_terms ?? null, pickedHidden: values, foundParties: [],
    });
    this.recomputeDueDate();
    showStatus(parts.noMatch, "");
    parts.searchInput.value = "";
    this.scheduleAutosave();
  }

  // ---------------------------------------------------------- details

  detailsCard() {
    const { parts, plan } = this;
    const { doc } = this.state;
    const plain = plan.notesAreMainText || !plan.showsCurrency;
    const card = makeCard(
      translate("document.details"),
      translate(plain ? "document.detailsDescriptionPlain" : "document.detailsDescription"),
    );
    card.classList.add("details-card");
    const dateStyle = this.profile?.date_style;
    parts.issueInput = dateBox(doc.issue_date, dateStyle);
    card.append(field(translate("document.fieldIssueDate"), parts.issueInput));
    addFieldHint(parts.issueInput, translate("document.hintIssueDate"));
    if (plan.showsDueDate) {
      parts.dueInput = dateBox(doc.due_date, dateStyle);
      card.append(field(translate("document.fieldDueDate"), parts.dueInput));
      addFieldHint(parts.dueInput, translate("document.hintDueDate"));
    }
    if (plan.showsValidUntil || doc.valid_until) {
      parts.validInput = dateBox(doc.valid_until, dateStyle);
      card.append(field(translate("document.fieldValidUntil"), parts.validInput));
      addFieldHint(
        parts.validInput,
        translate(plan.printsValidUntil ? "document.hintValidUntil" : "document.hintValidUntilNotPrinted"),
      );
      parts.validNote = el("p", "field-error");
      parts.validInput.parentElement.after(parts.validNote);
    }
    const choice = documentSignerChoice(doc, this.isDraft ? this.signers : []);
    if (choice && (this.isDraft ? this.plan.printsSignature : true)) {
      parts.signerSelect = el("select");
      for (const option of choice.options) {
        const element = el("option", undefined, option.text);
        element.value = option.value;
        parts.signerSelect.append(element);
      }
      parts.signerSelect.value = choice.selected;
      card.append(field(translate("document.fieldSignedBy"), parts.signerSelect));
      addFieldHint(parts.signerSelect, translate(this.isDraft ? "document.hintSignedBy" : "document.hintSignedByIssued"));
    }
    if (plan.showsReference) {
      parts.referenceInput = input("text", doc.reference);
      parts.referenceLabel = translate(plan.referenceIsSubject ? "document.fieldSubject" : "document.fieldReference");
      card.append(field(parts.referenceLabel, parts.referenceInput));
      addFieldHint(parts.referenceInput, translate(plan.referenceIsSubject ? "document.hintSubject" : "document.hintReference"));
    } else {
      this.update({ hiddenReference: doc.reference ?? "" });
      parts.referenceLabel = translate("document.fieldReference");
    }
    parts.notesInput = el("textarea");
    parts.notesInput.rows = plan.notesAreMainText ? 10 : 2;
    parts.notesInput.value = doc.notes ?? "";
    parts.notesLabel = translate(plan.notesAreMainText ? "document.fieldMainText" : "document.fieldNotes");
    card.append(field(parts.notesLabel, parts.notesInput));
    addFieldHint(parts.notesInput, translate(plan.notesAreMainText ? "document.hintMainText" : "document.hintNotes"));
    if (this.isDraft && this.wordingKind) {
      const row = el("div", "button-row wording-row");
      const start = button(translate("wording.start"));
      start.dataset.documentAction = "wording";
      row.append(start);
      card.append(row);
      addFieldHint(start, translate(this.wordingKind === "letter" ? "wording.hintLetter" : "wording.hintCertificate"));
    }
    if (plan.showsCurrency) {
      parts.currencyInput = input("text", doc.currency);
      card.append(field(translate("document.fieldCurrency"), parts.currencyInput));
      addFieldHint(parts.currencyInput, translate("document.hintCurrency"));
    }
    parts.bracketWarning = el("p", "warnings");
    parts.bracketWarning.hidden = true;
    card.append(parts.bracketWarning);
    return card;
  }

  recomputeDueDate() {
    const { parts } = this;
    if (!parts.dueInput || this.state.dueTyped) return;
    const issue = readDateBox(parts.issueInput).iso || this.state.doc.issue_date;
    const next = dueDateFrom(issue, this.state.partyTerms ?? this.profile.due_in_days);
    if (next) setDateBox(parts.dueInput, next);
  }

  checkValidUntil(announceChange) {
    const { parts } = this;
    if (!parts.validInput) return;
    const issue = readDateBox(parts.issueInput).iso;
    const bad = validUntilBeforeIssue(issue, readDateBox(parts.validInput).iso);
    if (bad === this.state.validBad) return;
    this.update({ validBad: bad });
    const text = bad ? translate("document.validUntilBeforeIssue") : "";
    if (announceChange) showStatus(parts.validNote, text, "error", "polite");
    else setStatusQuietly(parts.validNote, text, "error");
    markInvalid(parts.validInput, parts.validNote, bad);
  }

  updateBracketWarning() {
    const { parts } = this;
    if (!this.isDraft) {
      parts.bracketWarning.hidden = true;
      return;
    }
    const found = findBracketPlaceholder(parts.notesInput.value, parts.referenceInput?.value ?? this.state.hiddenReference ?? "");
    parts.bracketWarning.hidden = found === null;
    parts.bracketWarning.textContent = found === null ? "" : translate("wording.placeholderWarning", { placeholder: found });
  }

  async pickWording() {
    const { parts } = this;
    const result = await openWordingPicker({
      kind: this.wordingKind,
      lang: wordingLanguage(this.type?.layout),
      notes: parts.notesInput.value,
      reference: parts.referenceInput?.value ?? this.state.hiddenReference ?? "",
      notesLabel: parts.notesLabel,
      referenceLabel: parts.referenceLabel,
      initial: parts.currencyInput ? { currency: parts.currencyInput.value.trim() } : {},
    });
    if (!result) return;
    parts.notesInput.value = result.text;
    if (result.subject !== undefined) {
      if (parts.referenceInput) parts.referenceInput.value = result.subject;
      else this.update({ hiddenReference: result.subject });
    }
    this.updateBracketWarning();
    this.scheduleAutosave();
    showToast(insertedToast(result, { notesLabel: parts.notesLabel, referenceLabel: parts.referenceLabel }));
  }

  // ---------------------------------------------------------- saving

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
    setStatusQuietly(parts.saveStatus, translate("document.saving"), "info");
    let draft;
    try {
      draft = await this.collectDraft();
      await saveDraft(draft, this.state.partyId);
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
    const clock = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(now);
    setStatusQuietly(parts.saveStatus, translate("formactions.savedAt", { time: clock }), "ok");
    // Said once, though the autosave line shows it too.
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

  // A pending autosave runs now (the screen is drawn again or left).
  flush() {
    if (!this.autosavePause.pending()) return;
    this.saveDraftNow();
  }

  async refreshWarnings() {
    let answer;
    try {
      answer = await renderPreview(this.state.doc.doc_type_id, this.state.doc.id, null, "first");
    } catch {
      return;
    }
    const blocks = this.type?.layout?.blocks ?? [];
    const warnings = answer?.warnings ?? [];
    this.parts.warningsList.replaceChildren(
      ...(warnings.length
        ? warnings.map((finding) => el("li", undefined, layoutWarningText(finding, blocks)))
        : [el("li", undefined, translate("document.warningsNone"))]),
    );
  }

  // ---------------------------------------------------------- preview

  previewCard() {
    const { parts } = this;
    const card = makeCard(translate("document.previewCard"), translate("document.previewCardDescription"));
    card.classList.add("preview-card");
    parts.previewCardElement = card;
    parts.previewButton = button(translate("document.preview"));
    parts.previewButton.dataset.documentAction = "preview";
    const row = el("div", "button-row");
    row.append(parts.previewButton);
    parts.previewOutput = el("div", "preview-output");
    card.append(row);
    parts.previewHint = addFieldHint(parts.previewButton, "");
    card.append(parts.previewOutput);
    this.labelPreview();
    return card;
  }

  previewClicked() {
    const { parts } = this;
    return withBusy(parts.previewButton, async () => {
      if (!(await this.saveDraftNow())) {
        const p = el("p");
        parts.previewOutput.replaceChildren(p);
        showStatus(p, translate("document.fixFieldsFirst"), "error");
        return;
      }
      try {
        await this.showPreview();
      } catch (error) {
        const p = el("p");
        parts.previewOutput.replaceChildren(p);
        showStatus(p, translate("document.previewFailed", { error: errorText(error) }), "error");
        showToast(translate("document.previewFailedToast", { error: errorText(error) }), "error");
      }
    });
  }

  labelPreview() {
    this.parts.previewButton.title = translate(this.isDraft ? "document.previewTipDraft" : "document.previewTipIssued");
    this.parts.previewHint.textContent = translate(this.isDraft ? "document.previewHintDraft" : "document.previewHintIssued");
  }

  async showPreview() {
    const answer = await renderPreview(this.state.doc.doc_type_id, this.state.doc.id, null, "all");
    const layout = this.isDraft ? this.type?.layout : this.state.doc.layout;
    const blocks = this.type?.layout?.blocks ?? [];
    const issuerName = this.state.doc.issuer?.display_name ?? "";
    let marks;
    if (this.isDraft) {
      const signer = signerOrDefault(this.signers, this.parts.signerSelect?.value ?? this.state.doc.signer_id);
      const shown = signer?.asset_id ? marksShown(layout?.blocks ?? [], issuerName, signer.name) : [];
      marks = shown.filter((mark) => mark.kind === "signature");
    } else {
      const frozen = this.state.doc.issuer?.marks ?? {};
      marks = marksShown(layout?.blocks ?? [], issuerName, this.state.doc.issuer?.signer?.name).filter((mark) => frozen[mark.kind]);
    }
    const description = previewSummary({
      type: this.typeName,
      number: this.isDraft ? undefined : this.state.doc.number_text,
      party: String(this.state.doc.party?.name ?? "").trim(),
      validUntil: styledDateText(this.state.doc.valid_until, this.profile?.date_style),
      marks: marks.map((mark) => markAltText(mark.kind, mark.name)),
      pageCount: answer.page_count,
    });
    renderPreviewPanel(this.parts.previewOutput, answer, blocks, layoutDirection(this.type?.layout ?? layout), description);
    this.update({ previewShown: true });
  }

  // ---------------------------------------------------------- issue

  issueCard() {
    const { parts } = this;
    const card = makeCard(translate("document.issueCard"), translate("document.issueCardDescription"));
    card.classList.add("issue-card");
    parts.issueButton = button(translate("document.issueDocument"), "primary");
    parts.issueButton.title = translate("document.issueTip");
    parts.issueButton.dataset.documentAction = "issue";
    const row = el("div", "button-row");
    row.append(parts.issueButton);
    parts.issueConfirm = el("div");
    parts.issueConfirm.hidden = true;
    card.append(row);
    addFieldHint(parts.issueButton, translate("document.hintIssue"));
    card.append(parts.issueConfirm);
    return card;
  }

  issueClicked() {
    const { parts } = this;
    if (parts.deleteConfirm) parts.deleteConfirm.hidden = true;
    showConfirmRow(parts.issueConfirm, {
      text: translate("document.issueConfirm"),
      confirmLabel: translate("document.issueNow"),
      onConfirm: () => this.issueFromScreen(),
    });
  }

  setIssueEnabled(enabled) {
    this.parts.issueButton.disabled = !enabled;
    this.parts.issueTop.disabled = !enabled;
  }

  async issueFromScreen() {
    const { parts } = this;
    parts.issueConfirm.hidden = true;
    this.setIssueEnabled(false);
    parts.issueResult.replaceChildren();
    if (!(await this.saveDraftNow())) {
      this.resultLine(translate("document.notIssued"), "error");
      this.setIssueEnabled(true);
      return;
    }
    let result;
    try {
      result = await issueDocument(this.state.doc.id);
    } catch (error) {
      // The issue was stored and something failed after it: the document is
      // issued, so the screen shows it as such instead of offering a retry.
      const text = String(error?.message ?? error);
      const prefix = [STORED_THEN, MAY_HAVE_BEEN_STORED].find((p) => text.startsWith(p));
      if (prefix && (await this.showIssuedAfterFailure(error, prefix))) return;
      this.resultLine(translate("document.issueFailed", { error: errorText(error) }), "error");
      showToast(translate("document.issueFailedToast", { error: errorText(error) }), "error");
      // Whether an issue of unknown outcome was stored is known at the next
      // start; a retry now could only be refused or number it again.
      this.setIssueEnabled(prefix !== MAY_HAVE_BEEN_STORED);
      return;
    }
    // From here on the document is issued, whatever else fails.
    this.autosavePause.cancel();
    this.update({ doc: result.document });
    let revealFailure = null;
    try {
      await revealPdf(result.pdf_path);
    } catch (error) {
      revealFailure = errorText(error);
    }
    const number = this.state.doc.number_text ?? "";
    this.resultLine(translate("document.issuedAs", { number, path: result.pdf_path }), "ok");
    showToast(issuedToast(translate("document.issuedLead", { number }), result.pdf_path));
    if (revealFailure) this.resultLine(revealFailure, "info");
    if (result.warnings?.length) {
      const blocks = this.type?.layout?.blocks ?? [];
      const list = el("ul", "warnings");
      for (const finding of result.warnings) list.append(el("li", undefined, layoutWarningText(finding, blocks)));
      parts.issueResult.append(list);
    }
    if (result.folder_warning) parts.issueResult.append(el("p", "note", result.folder_warning));
    this.update({ knownPath: result.pdf_path });
    this.afterIssue();
  }

  async showIssuedAfterFailure(error, prefix) {
    let stored;
    try {
      stored = await getDocument(this.state.doc.id);
    } catch {
      return false;
    }
    if (!stored || stored.status === "draft") return false;
    this.autosavePause.cancel();
    this.update({ doc: stored });
    const message = String(error?.message ?? error).slice(prefix.length);
    this.resultLine(translate("document.issuedThenFailed", { error: errorText(message) }), "error");
    this.update({ knownPath: stored.pdf_path ?? null });
    this.afterIssue();
    return true;
  }

  resultLine(text, kind) {
    const p = el("p");
    this.parts.issueResult.append(p);
    showStatus(p, text, kind);
  }

  afterIssue() {
    const { parts } = this;
    this.enterReadOnly();
    parts.removeArea.replaceChildren();
    parts.issueArea.replaceChildren();
    parts.heading.tabIndex = -1;
    parts.heading.focus();
    this.refreshCheckCode();
    this.mountIssuedParts();
    this.labelPreview();
    if (this.state.previewShown) {
      this.showPreview().catch((error) => {
        const p = el("p");
        parts.previewOutput.replaceChildren(p);
        showStatus(p, translate("document.redrawFailed", { error: errorText(error) }), "error");
      });
    }
  }

  // An issued or void document reads as the final text it is: its fields
  // lose their boxes, empty ones go, and what can still be done with it
  // (its actions, its payments) comes first, under the status.
  enterReadOnly() {
    const { parts } = this;
    for (const element of parts.form.querySelectorAll("input, textarea, button, select")) element.disabled = true;
    parts.form.classList.add("is-final");
    for (const label of parts.form.querySelectorAll("label.field")) {
      const control = label.querySelector("input, textarea, select");
      if (!control || control.type === "checkbox") continue;
      if (control.value.trim() === "") label.hidden = true;
      else finalText(control);
    }
    // What told the user how to fill a card in has nothing left to say.
    for (const description of parts.form.querySelectorAll(".card-description")) description.hidden = true;
    // A line's description is read whole: a box would cut a long one off.
    for (const box of parts.form.querySelectorAll(".lines-grid tbody td:first-child > textarea")) {
      if (box.nextElementSibling?.classList.contains("line-text")) continue;
      box.hidden = true;
      box.after(el("div", "line-text", box.value));
    }
    for (const cell of parts.form.querySelectorAll(".lines-grid .discount-cell")) {
      const kind = cell.querySelector("select");
      if (kind) kind.hidden = cell.querySelector("input")?.value.trim() === "";
    }
    parts.saveStatus.hidden = true;
    parts.checkNote.after(parts.issueResult, parts.actionsArea, parts.paymentsArea);
    parts.grid.addButton.disabled = true;
    parts.searchField.hidden = true;
    parts.results.hidden = true;
    parts.noMatch.hidden = true;
    parts.partyRow.hidden = true;
    parts.bracketWarning.hidden = true;
    parts.pageActions.hidden = true;
    parts.issueArea.hidden = true;
    parts.removeArea.hidden = true;
    parts.autosave.element.hidden = true;
    parts.statusLine.hidden = false;
  }

  async refreshCheckCode() {
    const { parts } = this;
    parts.checkNote.hidden = true;
    if (this.isDraft || !this.state.doc.layout?.check_code) return;
    try {
      const code = await documentCheckCode(this.state.doc.id);
      if (!code) return;
      parts.checkNote.textContent = `${translate("document.checkCode", { code })} ${translate("document.checkCodeHint")}`;
      parts.checkNote.hidden = false;
    } catch {
      parts.checkNote.hidden = true;
    }
  }

  // ---------------------------------------------------------- issued parts

  mountIssuedParts() {
    this.parts.actions = renderDocumentActions(this.parts.actionsArea, {
      doc: this.state.doc,
      pdfPath: this.state.knownPath,
      typeName: this.type?.name,
      onChanged: (answered) => this.statusChanged(answered),
    });
    this.drawPayments();
  }

  drawPayments() {
    renderPaymentsPanel(this.parts.paymentsArea, this.state.doc, (balance) => this.showDerived(balance.derived_status)).catch(() => {});
    documentBalance(this.state.doc.id).then(
      (balance) => this.showDerived(balance.derived_status),
      () => {},
    );
  }

  showDerived(code) {
    this.update({ derived: code });
  }

  statusChanged(answered) {
    this.update({ doc: answered, derived: null });
    if (!showsCreditLink(answered)) this.parts.creditArea.replaceChildren();
    this.drawPayments();
  }

  async mountCreditLink() {
    try {
      await renderCreditLink(this.parts.creditArea, this.state.doc, (answered) => {
        const linked = { ...this.state.doc, original_doc_id: answered.original_doc_id };
        if (answered.original_doc_id === undefined) delete linked.original_doc_id;
        this.update({ doc: linked });
      });
    } catch (error) {
      showStatus(this.parts.creditArea, errorText(error), "error");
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
      if (type.id === this.state.doc.doc_type_id) continue;
      const option = el("option", undefined, type.name);
      option.value = type.id;
      select.append(option);
    }
    const go = button(translate("document.duplicate"));
    go.dataset.documentAction = "duplicate";
    const result = el("div", "duplicate-result");
    this.parts.duplicateSelect = select;
    this.parts.duplicateResult = result;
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
    const result = this.parts.duplicateResult;
    return withBusy(go, async () => {
      result.replaceChildren();
      if (!(await this.saveDraftNow())) {
        const p = el("p");
        result.append(p);
        showStatus(p, translate("document.duplicateFixFirst"), "error");
        return;
      }
      try {
        const copy = await duplicateDocument(this.state.doc.id, this.parts.duplicateSelect.value || null);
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
    const { parts } = this;
    const card = makeCard(translate("document.removeCard"), translate("document.removeDescription"));
    card.classList.add("remove-card");
    const remove = button(translate("document.deleteDraft"));
    remove.dataset.documentAction = "remove";
    const row = el("div", "button-row");
    row.append(remove);
    parts.deleteConfirm = el("div");
    parts.deleteConfirm.hidden = true;
    const result = el("div", "remove-result");
    card.append(row);
    addFieldHint(remove, translate("document.hintDeleteDraft"));
    card.append(parts.deleteConfirm, result);
    parts.deleteButton = remove;
    parts.removeResult = result;
    return card;
  }

  removeClicked(remove) {
    const { parts } = this;
    if (parts.issueConfirm) parts.issueConfirm.hidden = true;
    showConfirmRow(parts.deleteConfirm, {
      text: translate("document.deleteDraftConfirm"),
      confirmLabel: translate("document.deleteDraftLabel"),
      onConfirm: () => this.deleteDraft(remove, parts.removeResult),
    });
  }

  // No save may follow the delete: the timer is cancelled, the waiting save
  // dropped, and the save in flight answered before the delete is sent.
  async deleteDraft(remove, result) {
    this.parts.deleteConfirm.hidden = true;
    remove.disabled = true;
    this.autosavePause.cancel();
    this.update({ deleted: true });
    await this.queue.close();
    this.entry.lastSave = null;
    try {
      if (this.entry.stored) await deleteDocument(this.state.doc.id);
    } catch (error) {
      this.update({ deleted: false });
      this.queue = createSaveQueue(() => this.saveOnce());
      this.entry.queue = this.queue;
      const p = el("p");
      result.replaceChildren(p);
      showStatus(p, translate("document.deleteFailed", { error: errorText(error) }), "error");
      showToast(translate("document.deleteFailedToast", { error: errorText(error) }), "error");
      remove.disabled = false;
      return;
    }
    liveDrafts.delete(this.state.doc.id);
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
