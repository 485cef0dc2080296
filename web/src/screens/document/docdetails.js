// The document screen's details card: the dates, the signer, the lines of
// text such as the reference or subject, the notes or main text with its
// wording picker, and the currency. The boxes of the document's typed
// values are those the installed vocabulary lists (core/blockfields.js),
// each drawn by its format with the texts named after it; what one value
// does beyond its box is hooked by its name here.

import { markInvalid } from "../../core/a11y.js";
import { valueBoxes } from "../../core/blockfields.js";
import { dateBox, readDateBox, setDateBox } from "../../widgets/datebox.js";
import { field, input, onDocumentActions, reportChange } from "./docfields.js";
import { beforeIssueDate, dueDateFrom } from "./docrules.js";
import { button, el } from "../../core/dom.js";
import { documentSignerChoice } from "../../core/signers.js";
import { translate } from "../../core/text.js";
import { addFieldHint, makeCard, setStatusQuietly, showStatus, showToast } from "../../widgets/widgets.js";
import { findBracketPlaceholder, insertedToast, openWordingPicker, wordingLanguage } from "../../widgets/wordings.js";

export const place = "form";

// Draws the card into `container`. It follows the state's `partyPick` (the
// currency and the due date a picked party brings), `partyTerms`,
// `readOnly`; a change of signer is reported as `signerId`. Whether the due
// date was typed and the verdicts on the dates are the card's own.
export function mount(container, service) {
  const { plan } = service;
  const { doc } = service.state;
  // The reference kept when the form has no box for it.
  const hiddenReference = plan.shows.reference ? undefined : doc.reference ?? "";
  const parts = { boxes: {}, notes: {}, verdicts: {}, dueTyped: false, hiddenReference };
  const plain = plan.notesAreMainText || !plan.showsCurrency;
  const card = makeCard(
    translate("document.details"),
    translate(plain ? "document.detailsDescriptionPlain" : "document.detailsDescription"),
  );
  card.classList.add("details-card");
  dateFields(card, service, parts);
  signerField(card, service, parts);
  textFields(card, service, parts);
  if (plan.showsCurrency) {
    parts.currencyInput = input("text", doc.currency);
    card.append(field(translate("document.fieldCurrency"), parts.currencyInput));
    addFieldHint(parts.currencyInput, translate("document.hintCurrency"));
  }
  parts.bracketWarning = el("p", "warnings");
  parts.bracketWarning.hidden = true;
  card.append(parts.bracketWarning);
  container.append(card);

  card.addEventListener("input", (event) => {
    const { target } = event;
    if (target === parts.issueInput) {
      recomputeDueDate(service, parts);
      checkDates(parts, true);
    } else if (target === parts.boxes.due_date) {
      parts.dueTyped = true;
      checkDates(parts, true);
    } else if (target === parts.boxes.valid_until) {
      checkDates(parts, true);
    }
    if (target === parts.notesInput || target === parts.boxes.reference) updateBracketWarning(service, parts);
  });
  parts.signerSelect?.addEventListener("change", () => reportChange(card, { signerId: parts.signerSelect.value }));
  onDocumentActions(card, { wording: () => pickWording(service, parts) });

  let shown;
  return {
    update(state) {
      if (!shown) {
        checkDates(parts, false);
        updateBracketWarning(service, parts);
      }
      if (shown && state.partyPick !== shown.partyPick && state.partyPick) {
        if (parts.currencyInput) parts.currencyInput.value = state.partyPick.currency;
        recomputeDueDate(service, parts);
      }
      if (state.readOnly) parts.bracketWarning.hidden = true;
      shown = { partyPick: state.partyPick };
    },
    // The fields as typed; a field the card does not show is left out, but
    // for the reference, whose kept value a wording may have replaced.
    collect() {
      const boxes = {};
      for (const { name, format } of valueBoxes) {
        const box = parts.boxes[name];
        if (box) boxes[name] = format === "date" ? readDateBox(box).iso : box.value;
      }
      if (!parts.boxes.reference) boxes.reference = parts.hiddenReference ?? service.state.doc.reference;
      return {
        issueDate: readDateBox(parts.issueInput).iso,
        boxes,
        signerId: service.isDraft && parts.signerSelect ? parts.signerSelect.value : undefined,
        notes: parts.notesInput.value,
        currencyText: parts.currencyInput?.value,
      };
    },
  };
}

// A box for a field the layout does not print stands only while the
// document holds a value in it, and says that it is kept but not printed.
const hintFor = (printed, key) => translate(printed ? key : "document.hintNotPrinted");

// The dates that must not fall before the issue date, by name, with the
// sentence said under the box of one that does.
const afterIssueDates = { due_date: "document.dueBeforeIssue", valid_until: "document.validUntilBeforeIssue" };

// A box's label and hint are named after its value; a reference printed
// only in a text of a letter is its subject.
function boxTexts(name, plan) {
  if (name === "reference" && plan.referenceIsSubject) return { label: "document.fieldSubject", hint: "document.hintSubject" };
  return { label: `document.field.${name}`, hint: `document.hint.${name}` };
}

// The issue date, then each date box the plan shows, with the note under
// those that must follow the issue date.
function dateFields(card, service, parts) {
  const { plan } = service;
  const { doc } = service.state;
  const dateStyle = service.profile?.date_style;
  const dated = (value, labelKey, printed, hintKey) => {
    const box = dateBox(value, dateStyle);
    card.append(field(translate(labelKey), box));
    addFieldHint(box, hintFor(printed, hintKey));
    return box;
  };
  parts.issueInput = dated(doc.issue_date, "document.fieldIssueDate", true, "document.hintIssueDate");
  for (const { name, format } of valueBoxes) {
    if (format !== "date" || !plan.shows[name]) continue;
    const { label, hint } = boxTexts(name, plan);
    parts.boxes[name] = dated(doc[name], label, plan.prints.fields[name], hint);
    if (!Object.hasOwn(afterIssueDates, name)) continue;
    parts.notes[name] = el("p", "field-error");
    parts.boxes[name].parentElement.after(parts.notes[name]);
  }
}

function signerField(card, service, parts) {
  const choice = documentSignerChoice(service.state.doc, service.isDraft ? service.signers : []);
  if (!choice || !(service.isDraft ? service.plan.printsSignature : true)) return;
  parts.signerSelect = el("select");
  for (const option of choice.options) {
    const element = el("option", undefined, option.text);
    element.value = option.value;
    parts.signerSelect.append(element);
  }
  parts.signerSelect.value = choice.selected;
  card.append(field(translate("document.fieldSignedBy"), parts.signerSelect));
  addFieldHint(parts.signerSelect, translate(service.isDraft ? "document.hintSignedBy" : "document.hintSignedByIssued"));
}

// Each line of text the plan shows, then the notes or main text.
function textFields(card, service, parts) {
  const { plan } = service;
  const { doc } = service.state;
  for (const { name, format } of valueBoxes) {
    if (format !== "text" || !plan.shows[name]) continue;
    const { label, hint } = boxTexts(name, plan);
    parts.boxes[name] = input("text", doc[name]);
    card.append(field(translate(label), parts.boxes[name]));
    addFieldHint(parts.boxes[name], hintFor(plan.prints.fields[name], hint));
  }
  parts.referenceLabel = translate(parts.boxes.reference ? boxTexts("reference", plan).label : "document.field.reference");
  parts.notesInput = el("textarea");
  parts.notesInput.rows = plan.notesAreMainText ? 10 : 2;
  parts.notesInput.value = doc.notes ?? "";
  parts.notesLabel = translate(plan.notesAreMainText ? "document.fieldMainText" : "document.fieldNotes");
  card.append(field(parts.notesLabel, parts.notesInput));
  addFieldHint(parts.notesInput, translate(plan.notesAreMainText ? "document.hintMainText" : "document.hintNotes"));
  if (service.isDraft && service.wordingKind) {
    const row = el("div", "button-row wording-row");
    const start = button(translate("wording.start"));
    start.dataset.documentAction = "wording";
    row.append(start);
    card.append(row);
    addFieldHint(start, translate(service.wordingKind === "letter" ? "wording.hintLetter" : "wording.hintCertificate"));
  }
}

// A due date the page does not print is kept as it stands.
function recomputeDueDate(service, parts) {
  const due = parts.boxes.due_date;
  if (!due || !service.plan.prints.fields.due_date || parts.dueTyped) return;
  const issue = readDateBox(parts.issueInput).iso || service.state.doc.issue_date;
  const next = dueDateFrom(issue, service.state.partyTerms ?? service.profile.due_in_days);
  if (next) setDateBox(due, next);
}

// Each date that must follow the issue date and does not is named in the
// note under its box and marks the box invalid, said once per change (the
// last verdict is remembered per name); the draft still saves.
function checkDates(parts, announceChange) {
  const issue = readDateBox(parts.issueInput).iso;
  for (const [name, key] of Object.entries(afterIssueDates)) {
    const box = parts.boxes[name];
    if (!box) continue;
    const bad = beforeIssueDate(issue, readDateBox(box).iso);
    if (bad === parts.verdicts[name]) continue;
    parts.verdicts[name] = bad;
    const text = bad ? translate(key) : "";
    if (announceChange) showStatus(parts.notes[name], text, "error", "polite");
    else setStatusQuietly(parts.notes[name], text, "error");
    markInvalid(box, parts.notes[name], bad);
  }
}

function updateBracketWarning(service, parts) {
  if (!service.isDraft) {
    parts.bracketWarning.hidden = true;
    return;
  }
  const found = findBracketPlaceholder(parts.notesInput.value, parts.boxes.reference?.value ?? parts.hiddenReference ?? "");
  parts.bracketWarning.hidden = found === null;
  parts.bracketWarning.textContent = found === null ? "" : translate("wording.placeholderWarning", { placeholder: found });
}

async function pickWording(service, parts) {
  const result = await openWordingPicker({
    kind: service.wordingKind,
    lang: wordingLanguage(service.type?.layout),
    notes: parts.notesInput.value,
    reference: parts.boxes.reference?.value ?? parts.hiddenReference ?? "",
    notesLabel: parts.notesLabel,
    referenceLabel: parts.referenceLabel,
    initial: parts.currencyInput ? { currency: parts.currencyInput.value.trim() } : {},
  });
  if (!result) return;
  parts.notesInput.value = result.text;
  if (result.subject !== undefined) {
    if (parts.boxes.reference) parts.boxes.reference.value = result.subject;
    else parts.hiddenReference = result.subject;
  }
  updateBracketWarning(service, parts);
  service.scheduleAutosave();
  showToast(insertedToast(result, { notesLabel: parts.notesLabel, referenceLabel: parts.referenceLabel }));
}
