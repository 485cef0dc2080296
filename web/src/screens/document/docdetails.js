// The document screen's details card: the dates, the signer, the
// reference or subject, the notes or main text with its wording picker,
// and the currency.

import { markInvalid } from "../../core/a11y.js";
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
  const parts = { dueTyped: false, hiddenReference: plan.showsReference ? undefined : doc.reference ?? "" };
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
    } else if (target === parts.dueInput) {
      parts.dueTyped = true;
      checkDates(parts, true);
    } else if (target === parts.validInput) {
      checkDates(parts, true);
    }
    if (target === parts.notesInput || target === parts.referenceInput) updateBracketWarning(service, parts);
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
    // The fields as typed; a field the card does not show is left out.
    collect() {
      return {
        issueDate: readDateBox(parts.issueInput).iso,
        supplyDate: parts.supplyInput ? readDateBox(parts.supplyInput).iso : undefined,
        dueDate: parts.dueInput ? readDateBox(parts.dueInput).iso : undefined,
        validUntil: parts.validInput ? readDateBox(parts.validInput).iso : undefined,
        signerId: service.isDraft && parts.signerSelect ? parts.signerSelect.value : undefined,
        reference: parts.referenceInput ? parts.referenceInput.value : parts.hiddenReference ?? service.state.doc.reference,
        notes: parts.notesInput.value,
        currencyText: parts.currencyInput?.value,
      };
    },
  };
}

// A box for a field the layout does not print stands only while the
// document holds a value in it, and says that it is kept but not printed.
const hintFor = (printed, key) => translate(printed ? key : "document.hintNotPrinted");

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
  if (plan.showsSupplyDate) {
    parts.supplyInput = dated(doc.supply_date, "document.fieldSupplyDate", plan.prints.supply_date, "document.hintSupplyDate");
  }
  if (plan.showsDueDate) {
    parts.dueInput = dated(doc.due_date, "document.fieldDueDate", plan.prints.due_date, "document.hintDueDate");
    parts.dueNote = el("p", "field-error");
    parts.dueInput.parentElement.after(parts.dueNote);
  }
  if (plan.showsValidUntil) {
    parts.validInput = dated(doc.valid_until, "document.fieldValidUntil", plan.printsValidUntil, "document.hintValidUntil");
    parts.validNote = el("p", "field-error");
    parts.validInput.parentElement.after(parts.validNote);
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

function textFields(card, service, parts) {
  const { plan } = service;
  const { doc } = service.state;
  if (plan.showsReference) {
    parts.referenceInput = input("text", doc.reference);
    parts.referenceLabel = translate(plan.referenceIsSubject ? "document.fieldSubject" : "document.fieldReference");
    card.append(field(parts.referenceLabel, parts.referenceInput));
    addFieldHint(
      parts.referenceInput,
      hintFor(plan.prints.reference, plan.referenceIsSubject ? "document.hintSubject" : "document.hintReference"),
    );
  } else {
    parts.referenceLabel = translate("document.fieldReference");
  }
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
  if (!parts.dueInput || !service.plan.prints.due_date || parts.dueTyped) return;
  const issue = readDateBox(parts.issueInput).iso || service.state.doc.issue_date;
  const next = dueDateFrom(issue, service.state.partyTerms ?? service.profile.due_in_days);
  if (next) setDateBox(parts.dueInput, next);
}

// The dates that must not fall before the issue date: the box, the note
// under it, the flag that remembers the last verdict, and the slip's
// sentence.
const afterIssueDates = [
  { box: "dueInput", note: "dueNote", flag: "dueBad", key: "document.dueBeforeIssue" },
  { box: "validInput", note: "validNote", flag: "validBad", key: "document.validUntilBeforeIssue" },
];

// Each such date before the issue date is named in the note under its box
// and marks the box invalid, said once per change; the draft still saves.
function checkDates(parts, announceChange) {
  const issue = readDateBox(parts.issueInput).iso;
  for (const { box, note, flag, key } of afterIssueDates) {
    if (!parts[box]) continue;
    const bad = beforeIssueDate(issue, readDateBox(parts[box]).iso);
    if (bad === parts[flag]) continue;
    parts[flag] = bad;
    const text = bad ? translate(key) : "";
    if (announceChange) showStatus(parts[note], text, "error", "polite");
    else setStatusQuietly(parts[note], text, "error");
    markInvalid(parts[box], parts[note], bad);
  }
}

function updateBracketWarning(service, parts) {
  if (!service.isDraft) {
    parts.bracketWarning.hidden = true;
    return;
  }
  const found = findBracketPlaceholder(parts.notesInput.value, parts.referenceInput?.value ?? parts.hiddenReference ?? "");
  parts.bracketWarning.hidden = found === null;
  parts.bracketWarning.textContent = found === null ? "" : translate("wording.placeholderWarning", { placeholder: found });
}

async function pickWording(service, parts) {
  const result = await openWordingPicker({
    kind: service.wordingKind,
    lang: wordingLanguage(service.type?.layout),
    notes: parts.notesInput.value,
    reference: parts.referenceInput?.value ?? parts.hiddenReference ?? "",
    notesLabel: parts.notesLabel,
    referenceLabel: parts.referenceLabel,
    initial: parts.currencyInput ? { currency: parts.currencyInput.value.trim() } : {},
  });
  if (!result) return;
  parts.notesInput.value = result.text;
  if (result.subject !== undefined) {
    if (parts.referenceInput) parts.referenceInput.value = result.subject;
    else parts.hiddenReference = result.subject;
  }
  updateBracketWarning(service, parts);
  service.scheduleAutosave();
  showToast(insertedToast(result, { notesLabel: parts.notesLabel, referenceLabel: parts.referenceLabel }));
}
