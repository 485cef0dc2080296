// The document screen's details card: the dates, the signer, the
// reference or subject, the notes or main text with its wording picker,
// and the currency.

import { markInvalid } from "../../core/a11y.js";
import { dateBox, readDateBox, setDateBox } from "../../widgets/datebox.js";
import { field, input, onDocumentActions } from "./docfields.js";
import { beforeIssueDate, dueDateFrom } from "./docrules.js";
import { button, el } from "../../core/dom.js";
import { documentSignerChoice } from "../../core/signers.js";
import { translate } from "../../core/text.js";
import { addFieldHint, makeCard, setStatusQuietly, showStatus, showToast } from "../../widgets/widgets.js";
import { findBracketPlaceholder, insertedToast, openWordingPicker, wordingLanguage } from "../../core/wordings.js";

// Draws the card into `container`; its elements join `screen.parts`.
// Besides `update`, the card answers the due date worked out again, the
// due and valid-until dates checked against the issue date and the bracket
// warning redrawn, which other parts of the screen ask for.
export function mount(container, screen) {
  const { parts, plan } = screen;
  const plain = plan.notesAreMainText || !plan.showsCurrency;
  const card = makeCard(
    translate("document.details"),
    translate(plain ? "document.detailsDescriptionPlain" : "document.detailsDescription"),
  );
  card.classList.add("details-card");
  dateFields(card, screen);
  signerField(card, screen);
  textFields(card, screen);
  if (plan.showsCurrency) {
    parts.currencyInput = input("text", screen.state.doc.currency);
    card.append(field(translate("document.fieldCurrency"), parts.currencyInput));
    addFieldHint(parts.currencyInput, translate("document.hintCurrency"));
  }
  parts.bracketWarning = el("p", "warnings");
  parts.bracketWarning.hidden = true;
  card.append(parts.bracketWarning);
  container.append(card);

  const made = {
    update() {},
    recomputeDueDate: () => recomputeDueDate(screen),
    checkDates: (announceChange) => checkDates(screen, announceChange),
    updateBracketWarning: () => updateBracketWarning(screen),
  };
  card.addEventListener("input", (event) => {
    const { target } = event;
    if (target === parts.issueInput) {
      made.recomputeDueDate();
      made.checkDates(true);
    } else if (target === parts.dueInput) {
      screen.update({ dueTyped: true });
      made.checkDates(true);
    } else if (target === parts.validInput) {
      made.checkDates(true);
    }
    if (target === parts.notesInput || target === parts.referenceInput) made.updateBracketWarning();
  });
  onDocumentActions(card, { wording: () => pickWording(screen) });
  return made;
}

// A box for a field the layout does not print stands only while the
// document holds a value in it, and says that it is kept but not printed.
const hintFor = (printed, key) => translate(printed ? key : "document.hintNotPrinted");

function dateFields(card, screen) {
  const { parts, plan } = screen;
  const { doc } = screen.state;
  const dateStyle = screen.profile?.date_style;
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

function signerField(card, screen) {
  const { parts } = screen;
  const choice = documentSignerChoice(screen.state.doc, screen.isDraft ? screen.signers : []);
  if (!choice || !(screen.isDraft ? screen.plan.printsSignature : true)) return;
  parts.signerSelect = el("select");
  for (const option of choice.options) {
    const element = el("option", undefined, option.text);
    element.value = option.value;
    parts.signerSelect.append(element);
  }
  parts.signerSelect.value = choice.selected;
  card.append(field(translate("document.fieldSignedBy"), parts.signerSelect));
  addFieldHint(parts.signerSelect, translate(screen.isDraft ? "document.hintSignedBy" : "document.hintSignedByIssued"));
}

function textFields(card, screen) {
  const { parts, plan } = screen;
  const { doc } = screen.state;
  if (plan.showsReference) {
    parts.referenceInput = input("text", doc.reference);
    parts.referenceLabel = translate(plan.referenceIsSubject ? "document.fieldSubject" : "document.fieldReference");
    card.append(field(parts.referenceLabel, parts.referenceInput));
    addFieldHint(
      parts.referenceInput,
      hintFor(plan.prints.reference, plan.referenceIsSubject ? "document.hintSubject" : "document.hintReference"),
    );
  } else {
    screen.update({ hiddenReference: doc.reference ?? "" });
    parts.referenceLabel = translate("document.fieldReference");
  }
  parts.notesInput = el("textarea");
  parts.notesInput.rows = plan.notesAreMainText ? 10 : 2;
  parts.notesInput.value = doc.notes ?? "";
  parts.notesLabel = translate(plan.notesAreMainText ? "document.fieldMainText" : "document.fieldNotes");
  card.append(field(parts.notesLabel, parts.notesInput));
  addFieldHint(parts.notesInput, translate(plan.notesAreMainText ? "document.hintMainText" : "document.hintNotes"));
  if (screen.isDraft && screen.wordingKind) {
    const row = el("div", "button-row wording-row");
    const start = button(translate("wording.start"));
    start.dataset.documentAction = "wording";
    row.append(start);
    card.append(row);
    addFieldHint(start, translate(screen.wordingKind === "letter" ? "wording.hintLetter" : "wording.hintCertificate"));
  }
}

// A due date the page does not print is kept as it stands.
function recomputeDueDate(screen) {
  const { parts } = screen;
  if (!parts.dueInput || !screen.plan.prints.due_date || screen.state.dueTyped) return;
  const issue = readDateBox(parts.issueInput).iso || screen.state.doc.issue_date;
  const next = dueDateFrom(issue, screen.state.partyTerms ?? screen.profile.due_in_days);
  if (next) setDateBox(parts.dueInput, next);
}

// The dates that must not fall before the issue date: the box, the note
// under it, the state flag that remembers the last verdict, and the slip's
// sentence.
const afterIssueDates = [
  { box: "dueInput", note: "dueNote", flag: "dueBad", key: "document.dueBeforeIssue" },
  { box: "validInput", note: "validNote", flag: "validBad", key: "document.validUntilBeforeIssue" },
];

// Each such date before the issue date is named in the note under its box
// and marks the box invalid, said once per change; the draft still saves.
function checkDates(screen, announceChange) {
  const { parts } = screen;
  const issue = readDateBox(parts.issueInput).iso;
  for (const { box, note, flag, key } of afterIssueDates) {
    if (!parts[box]) continue;
    const bad = beforeIssueDate(issue, readDateBox(parts[box]).iso);
    if (bad === screen.state[flag]) continue;
    screen.update({ [flag]: bad });
    const text = bad ? translate(key) : "";
    if (announceChange) showStatus(parts[note], text, "error", "polite");
    else setStatusQuietly(parts[note], text, "error");
    markInvalid(parts[box], parts[note], bad);
  }
}

function updateBracketWarning(screen) {
  const { parts } = screen;
  if (!screen.isDraft) {
    parts.bracketWarning.hidden = true;
    return;
  }
  const found = findBracketPlaceholder(parts.notesInput.value, parts.referenceInput?.value ?? screen.state.hiddenReference ?? "");
  parts.bracketWarning.hidden = found === null;
  parts.bracketWarning.textContent = found === null ? "" : translate("wording.placeholderWarning", { placeholder: found });
}

async function pickWording(screen) {
  const { parts } = screen;
  const result = await openWordingPicker({
    kind: screen.wordingKind,
    lang: wordingLanguage(screen.type?.layout),
    notes: parts.notesInput.value,
    reference: parts.referenceInput?.value ?? screen.state.hiddenReference ?? "",
    notesLabel: parts.notesLabel,
    referenceLabel: parts.referenceLabel,
    initial: parts.currencyInput ? { currency: parts.currencyInput.value.trim() } : {},
  });
  if (!result) return;
  parts.notesInput.value = result.text;
  if (result.subject !== undefined) {
    if (parts.referenceInput) parts.referenceInput.value = result.subject;
    else screen.update({ hiddenReference: result.subject });
  }
  updateBracketWarning(screen);
  screen.scheduleAutosave();
  showToast(insertedToast(result, { notesLabel: parts.notesLabel, referenceLabel: parts.referenceLabel }));
}
