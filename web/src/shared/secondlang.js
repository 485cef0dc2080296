// The languages a document type prints its labels in: the label language,
// the optional second language, the texts a document gives in the second
// language, and the rule by which a document's layout takes them on save.
// Every screen that draws or edits a layout reads them here.

import { languageCodes, languageDirection } from "../core/languages.js";
import { nativeLanguageName, translate } from "../core/text.js";
import { tokensAsLabels } from "../core/tokens.js";
import { addFieldHint, makeCard } from "../widgets/widgets.js";
import { el } from "../core/dom.js";

// Every interface language is a label language (English's labels are the
// code's own, the others' come from their label tables).
export const labelLanguages = languageCodes;

export function naturalDirection(lang) {
  return languageDirection(lang);
}

export function layoutLabelLanguage(layout) {
  return labelLanguages.includes(layout?.label_lang) ? layout.label_lang : "en";
}

export function layoutSecondLanguage(layout) {
  const second = layout?.second_lang;
  return labelLanguages.includes(second) && second !== layoutLabelLanguage(layout) ? second : undefined;
}

export function layoutDirection(layout) {
  return layout?.dir === "rtl" ? "rtl" : "ltr";
}

function visibleBlocks(layout, kind) {
  return (Array.isArray(layout?.blocks) ? layout.blocks : []).filter((b) => b && b.kind === kind && !b.hidden);
}

// The slots a document fills in the second language, in the order shown.
export function secondTextSlots(layout) {
  const slots = [];
  if (visibleBlocks(layout, "title").length) slots.push({ key: "title" });
  for (const block of visibleBlocks(layout, "custom")) {
    slots.push({ key: block.id, text: typeof block.props?.text === "string" ? block.props.text : "" });
  }
  if (visibleBlocks(layout, "notes").length) slots.push({ key: "notes" });
  if (visibleBlocks(layout, "payment_note").length) slots.push({ key: "payment_note" });
  return slots;
}

const fixedLabels = { title: "secondlang.fieldTitle", notes: "secondlang.fieldNotes", payment_note: "secondlang.fieldPaymentNote" };

function slotLabel(slot) {
  if (Object.hasOwn(fixedLabels, slot.key) && slot.text === undefined) return translate(fixedLabels[slot.key]);
  return translate("secondlang.fieldCustom", { text: [...tokensAsLabels(slot.text)].slice(0, 40).join("") });
}

export function secondTextsCard(layout, texts, placeholders) {
  const second = layoutSecondLanguage(layout);
  if (!second) return undefined;
  const card = makeCard(
    translate("secondlang.docCard", { language: nativeLanguageName(second) }),
    translate("secondlang.docCardDescription"),
  );
  card.classList.add("second-texts-card");
  const given = texts && typeof texts === "object" ? texts : {};
  const hints = placeholders && typeof placeholders === "object" ? placeholders : {};
  const inputs = [];
  const byKey = new Map();
  for (const slot of secondTextSlots(layout)) {
    const label = document.createElement("label");
    label.className = "field";
    const caption = document.createElement("span");
    caption.textContent = slotLabel(slot);
    const input =
      slot.key === "title"
        ? Object.assign(document.createElement("input"), { type: "text" })
        : Object.assign(document.createElement("textarea"), { rows: 2 });
    input.value = typeof given[slot.key] === "string" ? given[slot.key] : "";
    input.dir = naturalDirection(second);
    input.lang = second;
    input.dataset.slot = slot.key;
    const placeholder = typeof hints[slot.key] === "string" ? hints[slot.key] : tokensAsLabels(slot.text ?? "");
    if (placeholder) input.placeholder = placeholder;
    label.append(caption, input);
    card.append(label);
    addFieldHint(input, translate(slot.key === "title" ? "secondlang.hintTitle" : "secondlang.hintText"));
    inputs.push(input);
    byKey.set(slot.key, input);
  }
  const read = () => Object.fromEntries([...byKey].map(([key, input]) => [key, input.value]));
  return { card, read, inputs };
}

// The document follows its type's second language; typed texts are kept
// trimmed, and only those that say something.
export function mergeSecondLanguage(documentLayout, typeLayout, texts) {
  const merged = { ...documentLayout };
  const second = typeLayout ? layoutSecondLanguage(typeLayout) : layoutSecondLanguage(documentLayout);
  if (second) merged.second_lang = second;
  else delete merged.second_lang;
  const kept = {};
  for (const [key, value] of Object.entries(texts && typeof texts === "object" ? texts : {})) {
    const trimmed = typeof value === "string" ? value.trim() : "";
    if (trimmed) kept[key] = trimmed;
  }
  if (Object.keys(kept).length) merged.second_texts = kept;
  else delete merged.second_texts;
  return merged;
}
