// Ready texts for letters and certificates: eight wordings in every language
// a type can print its labels in, how they are filled with the details the
// user types, and the dialog in which the user picks one. The texts live in
// the interface tables, where translators work: "wording.subject.<wording>",
// "wording.text.<wording>" and the bracketed name of a missing detail,
// "wording.blank.<field>".

import { ensureId } from "../core/a11y.js";
import { builtinKindNames, normaliseKindName } from "../core/kinds.js";
import { languageCodes, languageDirection } from "../core/languages.js";
import { languageTable, nativeLanguageName, translate } from "../core/text.js";
import { openDialog } from "./widgets.js";
import { el } from "../core/dom.js";

export const wordingDefinitions = Object.freeze(
  [
    ["employment_confirmation", "letter", ["job_title", "employment_type", "start_date"]],
    ["salary_certificate", "letter", ["job_title", "start_date", "salary_amount", "currency", "pay_period"]],
    ["experience_letter", "letter", ["job_title", "start_date", "end_date", "duties"]],
    ["no_objection_letter", "letter", ["job_title", "purpose"]],
    ["reference_letter", "letter", ["job_title", "start_date", "end_date", "qualities"]],
    ["certificate_of_completion", "certificate", ["course_name", "completion_date"]],
    ["certificate_of_attendance", "certificate", ["event_name", "event_date"]],
    ["certificate_of_appreciation", "certificate", ["reason"]],
  ].map(([key, kind, fields]) => Object.freeze({ key, kind, fields: Object.freeze(fields), nameKey: `wording.name.${key}` })),
);

export const wordingFields = Object.freeze([
  "job_title", "employment_type", "start_date", "end_date", "salary_amount", "currency", "pay_period", "duties",
  "purpose", "qualities", "course_name", "completion_date", "event_name", "event_date", "reason",
]);

// A wording is written in the type's label language: any interface language.
export const wordingLanguages = languageCodes;

export function wordingKindOfType(docType) {
  if (!docType || docType.purpose !== "other") return null;
  const name = normaliseKindName(docType.name);
  for (const kind of ["letter", "certificate"]) {
    if (builtinKindNames(kind).some((candidate) => normaliseKindName(candidate) === name)) return kind;
  }
  return null;
}

export function wordingLanguage(layout) {
  return wordingLanguages.includes(layout?.label_lang) ? layout.label_lang : "en";
}

// The raw text of `key` in the table of `lang`, else in English, else the key.
export function wordingText(lang, key) {
  for (const table of [languageTable(lang), languageTable("en")]) {
    if (table && Object.hasOwn(table, key) && typeof table[key] === "string") return table[key];
  }
  return key;
}

export function wordingsOfKind(kind) {
  return wordingDefinitions.filter((def) => def.kind === kind);
}

const wordingToken = /\{(\w+)\}/g;

export function fillWording(def, lang, values) {
  const value = (field) => String(values?.[field] ?? "").trim();
  const missing = def.fields.filter((field) => value(field) === "");
  const fill = (text) =>
    text.replace(wordingToken, (token, name) => {
      if (!def.fields.includes(name)) return token;
      return value(name) || `[${wordingText(lang, `wording.blank.${name}`)}]`;
    });
  /** @type {{ text: string, missing: string[], subject?: string }} */
  const result = { text: fill(wordingText(lang, `wording.text.${def.key}`)), missing };
  if (def.kind === "letter") result.subject = fill(wordingText(lang, `wording.subject.${def.key}`));
  return result;
}

// Every language's bracketed field names, gathered on first use (the
// registry is installed after this module is loaded); they are the text
// tables', which do not change while the page is loaded.
let bracketWords = null;

export function findBracketPlaceholder(...texts) {
  bracketWords ??= [
    ...new Set(wordingLanguages.flatMap((lang) => wordingFields.map((field) => `[${wordingText(lang, `wording.blank.${field}`)}]`))),
  ];
  for (const text of texts) {
    if (typeof text !== "string" || text === "") continue;
    let best = null;
    let at = Infinity;
    for (const word of bracketWords) {
      const found = text.indexOf(word);
      if (found >= 0 && found < at) {
        at = found;
        best = word;
      }
    }
    if (best !== null) return best;
  }
  return null;
}

// ------------------------------------------------------------ the dialog

export function replaceWarningText(def, { notes, reference, notesLabel, referenceLabel }) {
  const notesHeld = String(notes ?? "").trim() !== "";
  const referenceHeld = def.kind === "letter" && String(reference ?? "").trim() !== "";
  if (notesHeld && referenceHeld) return translate("wording.replaceBoth", { notes: notesLabel, reference: referenceLabel });
  if (notesHeld) return translate("wording.replaceNotes", { notes: notesLabel });
  if (referenceHeld) return translate("wording.replaceReference", { reference: referenceLabel });
  return null;
}

// The picker's body is a card: its state is the chosen wording and the
// values typed so far; `update` takes changes and redraws the fields (when
// another wording is chosen) and the preview. One input and one change
// listener on the body answer the fields, by name, and the wording select.
export function openWordingPicker({ kind, lang, notes, reference, notesLabel, referenceLabel, initial }) {
  const defs = wordingsOfKind(kind);
  const state = { chosen: defs[0], values: { ...(initial ?? {}) } };

  const content = el("div", "wording-body");
  const languageName = nativeLanguageName(lang);
  const languageLine = el("p", "note", translate("wording.language", { language: languageName }));
  const pickLabel = el("label", "field");
  const pickText = el("span", undefined, translate("wording.pick"));
  const select = el("select");
  for (const def of defs) {
    const option = el("option", undefined, translate(def.nameKey));
    option.value = def.key;
    select.append(option);
  }
  pickLabel.append(pickText, select);
  const fieldsNote = el("p", "note", translate("wording.fieldsNote"));
  const fieldsBox = el("div", "wording-fields");
  const previewHeading = el("h4", "choice-heading", translate("wording.preview"));
  const preview = el("div", "wording-preview");
  preview.lang = lang;
  preview.dir = languageDirection(lang);
  const warning = el("p", "warnings");
  warning.hidden = true;
  content.append(languageLine, pickLabel, fieldsNote, fieldsBox, previewHeading, preview, warning);

  let insertButton = null;
  function redraw() {
    const { chosen, values } = state;
    const filled = fillWording(chosen, lang, values);
    preview.textContent = chosen.kind === "letter" ? `${filled.subject}\n\n${filled.text}` : filled.text;
    const text = replaceWarningText(chosen, { notes, reference, notesLabel, referenceLabel });
    warning.textContent = text ?? "";
    warning.hidden = text === null;
    if (insertButton) insertButton.textContent = translate(text === null ? "wording.insert" : "wording.replaceInsert");
  }
  function buildFields() {
    fieldsBox.replaceChildren();
    for (const field of state.chosen.fields) {
      const label = el("label", "field");
      const input = el("input");
      input.type = "text";
      input.name = field;
      input.value = state.values[field] ?? "";
      label.append(el("span", undefined, translate(`wording.field.${field}`)), input);
      fieldsBox.append(label);
    }
  }
  function update(changes = {}) {
    const before = state.chosen;
    Object.assign(state, changes);
    if (state.chosen !== before || !fieldsBox.hasChildNodes()) buildFields();
    redraw();
  }
  content.addEventListener("input", (event) => {
    const input = event.target;
    if (input instanceof HTMLInputElement && fieldsBox.contains(input)) update({ values: { ...state.values, [input.name]: input.value } });
  });
  content.addEventListener("change", (event) => {
    if (event.target === select) update({ chosen: defs.find((def) => def.key === select.value) ?? defs[0] });
  });

  const answer = openDialog({
    title: translate("wording.dialogTitle"),
    className: "wording-modal",
    content,
    buttons: [
      { value: "insert", label: translate("wording.insert"), primary: true },
      { value: null, label: translate("common.cancel") },
    ],
    cancelValue: null,
    onOpen(dialog) {
      insertButton = dialog.querySelector(".modal-buttons button.primary");
      insertButton.setAttribute("aria-describedby", ensureId(warning, "wording-warning"));
      update();
      select.focus();
    },
  });
  return answer.then((value) => {
    if (value !== "insert") return undefined;
    return { def: state.chosen, ...fillWording(state.chosen, lang, state.values) };
  });
}

export function insertedToast(result, { notesLabel, referenceLabel }) {
  const name = translate(result.def.nameKey);
  const missing = result.missing.map((field) => translate(`wording.field.${field}`)).join(translate("wording.listSeparator"));
  if (result.def.kind === "letter") {
    return missing
      ? translate("wording.insertedBothMissing", { name, notes: notesLabel, reference: referenceLabel, missing })
      : translate("wording.insertedBoth", { name, notes: notesLabel, reference: referenceLabel });
  }
  return missing
    ? translate("wording.insertedTextMissing", { name, notes: notesLabel, missing })
    : translate("wording.insertedText", { name, notes: notesLabel });
}
