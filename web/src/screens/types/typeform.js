// The type screen's form card: the basics, numbering, recurring, header and
// footer bands, paper, hidden columns and check code of a document type,
// saved together with "Save type". The numbering example, the lowered-number
// note, the next run date and the check code's confirmation follow the
// typing through one input and one change listener on the form.

import { ensureId, nameByLabelText } from "../../core/a11y.js";
import { dateBox, readDateBox } from "../../widgets/datebox.js";
import { translate } from "../../core/text.js";
import { insertToken, textTokens, tokenLabel } from "../../core/tokens.js";
import { loweredNote, numberingExample } from "./typerules.js";
import { addFieldHint, makeCard, makeCheckField } from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

function field(labelText, control, hint) {
  const label = el("label", "field");
  const text = el("span", undefined, labelText);
  label.append(text, control);
  nameByLabelText(control, text);
  return { label, hint: () => (hint ? addFieldHint(control, hint) : undefined) };
}

function input(type, value) {
  const made = el("input");
  made.type = type;
  if (value !== undefined && value !== null) made.value = String(value);
  return made;
}

const purposes = [
  ["sales", "type.purposeSales"], ["estimate", "type.purposeEstimate"], ["credit", "type.purposeCredit"],
  ["purchase", "type.purposePurchase"], ["other", "type.purposeOther"],
];
const intervals = [["none", "type.recurNone"], ["week", "type.recurWeek"], ["month", "type.recurMonth"], ["year", "type.recurYear"]];
const aligns = [["left", "type.alignLeft"], ["center", "type.alignCenter"], ["right", "type.alignRight"]];

function select(options, value) {
  const made = el("select");
  for (const [v, key] of options) made.append(new Option(translate(key), v));
  made.value = value;
  return made;
}

function tokenInsertion(area) {
  const tokens = el("select", "token-select");
  for (const token of textTokens) tokens.append(new Option(tokenLabel(token), token));
  tokens.setAttribute("aria-label", translate("type.insertToken"));
  const insert = button(translate("type.insertToken"), undefined, translate("type.hintInsertToken"));
  insert.addEventListener("click", () => {
    const made = insertToken(area.value, tokens.value, area.selectionStart, area.selectionEnd);
    area.value = made.text;
    area.dispatchEvent(new Event("input", { bubbles: true }));
    area.focus();
    area.setSelectionRange(made.caret, made.caret);
  });
  const row = el("div", "button-row");
  row.append(tokens, insert);
  return row;
}

function bandCard(which, band) {
  const card = makeCard(translate(`type.${which}`), translate(`type.${which}Description`));
  card.classList.add("band-section");
  const text = el("textarea");
  text.rows = 2;
  text.value = band?.text ?? "";
  const height = input("number", band?.h_pt ?? 0);
  height.min = "0";
  const alignSelect = select(aligns, ["left", "center", "right"].includes(band?.align) ? band.align : "left");
  const size = input("number", band?.size_pt ?? 9);
  size.min = "1";
  const fields = [
    field(translate("type.fieldText"), text, translate(which === "header" ? "type.headerHint" : "type.footerHint")),
    field(translate("type.fieldHeight"), height, translate("type.hintHeight")),
    field(translate("type.fieldAlign"), alignSelect, translate("type.hintAlign")),
    field(translate("type.fieldSize"), size, translate("type.hintSize")),
  ];
  card.append(fields[0].label, tokenInsertion(text), ...fields.slice(1).map((f) => f.label));
  return {
    card,
    hints: fields.map((f) => f.hint),
    text,
    read: () => ({ text: text.value, h: height.value, align: alignSelect.value, size: size.value }),
  };
}

function basicsCard(stored) {
  const card = makeCard(translate("type.basics"), translate("type.basicsDescription"));
  const name = input("text", stored.name);
  const purpose = select(purposes, purposes.some(([v]) => v === stored.purpose) ? stored.purpose : "other");
  const notes = el("textarea");
  notes.rows = 3;
  notes.value = stored.default_notes ?? "";
  const fields = [
    field(translate("type.fieldName"), name, translate("type.hintName")),
    field(translate("type.fieldPurpose"), purpose, translate("type.hintPurpose")),
    field(translate("type.fieldDefaultNotes"), notes, translate("type.hintDefaultNotes")),
  ];
  card.append(...fields.map((f) => f.label));
  return { card, fields, name, purpose, notes };
}

function numberingCard(stored) {
  const card = makeCard(translate("type.numbering"), translate("type.numberingDescription"));
  const prefix = input("text", stored.number_prefix ?? "");
  prefix.dir = "ltr";
  const pad = input("number", stored.pad ?? "");
  pad.min = "0";
  pad.placeholder = translate("type.padPlaceholder");
  const reset = el("input");
  const resetField = makeCheckField(translate("type.resetYearly"), reset);
  reset.checked = Boolean(stored.reset_yearly);
  const next = input("number", stored.next_number);
  next.min = "1";
  const lowered = el("p", "note lowered-note");
  const fields = [
    field(translate("type.fieldPrefix"), prefix, translate("type.hintPrefix", { token: "{{yyyy}}" })),
    field(translate("type.fieldPad"), pad, translate("type.hintPad")),
    field(translate("type.fieldNextNumber"), next),
  ];
  card.append(fields[0].label, fields[1].label, resetField, fields[2].label, lowered);
  return { card, fields, prefix, pad, reset, next, lowered };
}

function recurringCard(stored, dateStyle) {
  const card = makeCard(translate("type.recurring"), translate("type.recurringDescription"));
  const interval = select(intervals, stored.recurring?.interval ?? "none");
  const nextRun = dateBox(stored.recurring?.next_run_date ?? "", dateStyle);
  const fields = [
    field(translate("type.recurring"), interval, translate("type.hintRecurring")),
    field(translate("type.fieldNextRun"), nextRun, translate("type.hintNextRun")),
  ];
  card.append(fields[0].label, fields[1].label);
  return { card, fields, interval, nextRun };
}

// Paper, hidden columns and the check code.
function printCards(stored) {
  const paperCard = makeCard(translate("type.paper"), translate("type.paperDescription"));
  const paper = el("select");
  paper.append(new Option(translate("type.paperInherit"), ""), new Option("A4", "A4"), new Option("Letter", "Letter"));
  paper.value = stored.layout?.paper ?? "";
  const paperField = field(translate("type.fieldPaperOverride"), paper, translate("type.hintPaperOverride"));
  paperCard.append(paperField.label);
  const hideCard = makeCard(translate("type.hide"), translate("type.hideDescription"));
  const hideTotals = el("input");
  const hidePrices = el("input");
  const hideTotalsField = makeCheckField(translate("type.hideTotals"), hideTotals);
  const hidePricesField = makeCheckField(translate("type.hidePrices"), hidePrices);
  hideTotals.checked = Boolean(stored.layout?.hide?.totals);
  hidePrices.checked = Boolean(stored.layout?.hide?.prices);
  hideCard.append(hideTotalsField, hidePricesField);
  const checkCard = makeCard(translate("type.checkCode"), translate("type.checkCodeDescription"));
  const checkCode = el("input");
  const checkConfirm = el("input");
  const checkCodeField = makeCheckField(translate("type.printCheckCode"), checkCode);
  const checkConfirmField = makeCheckField(translate("type.printCheckConfirm"), checkConfirm);
  checkCode.checked = stored.layout?.check_code === true;
  checkConfirm.checked = stored.layout?.check_code_confirm === true;
  checkCard.append(checkCodeField, checkConfirmField);
  return {
    cards: [paperCard, hideCard, checkCard],
    paperField, paper, hideTotals, hidePrices, checkCode, checkConfirm, checkConfirmField,
  };
}

// Fills `form` with the type's cards; `ctx.stored` is the type as loaded,
// `ctx.dateStyle` how its profile writes dates, `ctx.working()` the record
// being edited and `ctx.between()` makes the cards that stand after the
// basics (once the form's own cards are made, so they come in that order).
// `update` redraws what follows the stored record (the lowered-number
// note); `placeHints` adds the fields' hints once the form is on screen.
export function mountTypeForm(form, { stored, dateStyle, working, between }) {
  const year = () => new Date().getFullYear();
  const basics = basicsCard(stored);
  const numbering = numberingCard(stored);
  const recurring = recurringCard(stored, dateStyle);
  const header = bandCard("header", stored.layout?.header);
  const footer = bandCard("footer", stored.layout?.footer);
  const print = printCards(stored);
  form.append(basics.card, ...between(), numbering.card, recurring.card, header.card, footer.card, ...print.cards);
  const { name } = basics;
  const { prefix, pad, next } = numbering;
  const { interval, nextRun } = recurring;
  const { checkCode, checkConfirm } = print;

  const showRun = () => {
    recurring.fields[1].label.hidden = interval.value === "none";
  };
  showRun();
  // The numbering hint and the lowered-number note follow the typing.
  const exampleHint = el("small", "field-hint numbering-example");
  const updateExample = () => {
    exampleHint.textContent = numberingExample({
      prefix: prefix.value, pad: pad.value, next: next.value, name: name.value, storedName: working().name, year: year(),
    });
  };
  const updateLowered = () => {
    numbering.lowered.textContent = loweredNote(working().next_number, next.value);
  };
  const syncConfirm = () => {
    checkConfirm.disabled = !checkCode.checked;
    print.checkConfirmField.title = translate(checkCode.checked ? "type.hintCheckConfirm" : "type.hintCheckConfirmOff");
  };
  const exampleInputs = [prefix, pad, next, name];
  form.addEventListener("input", (event) => {
    if (exampleInputs.includes(event.target)) updateExample();
    if (event.target === next) updateLowered();
  });
  form.addEventListener("change", (event) => {
    if (event.target === interval) showRun();
    if (event.target === checkCode) syncConfirm();
  });

  return {
    name, interval, nextRun,
    footerText: footer.text,
    update: () => updateLowered(),
    read: () => ({
      name: name.value, prefix: prefix.value, purpose: basics.purpose.value, notes: basics.notes.value, pad: pad.value,
      resetYearly: numbering.reset.checked, next: next.value, interval: interval.value, nextRun: readDateBox(nextRun).iso,
      header: header.read(), footer: footer.read(), paper: print.paper.value, hideTotals: print.hideTotals.checked,
      hidePrices: print.hidePrices.checked, checkCode: checkCode.checked, checkConfirm: checkConfirm.checked,
    }),
    placeHints() {
      for (const f of [...basics.fields, ...numbering.fields.slice(0, 2), ...recurring.fields, print.paperField]) f.hint();
      for (const hint of [...header.hints, ...footer.hints]) hint();
      next.after(exampleHint);
      next.setAttribute("aria-describedby", ensureId(exampleHint, "numbering-example"));
      addFieldHint(numbering.reset, translate("type.hintResetYearly"));
      addFieldHint(print.hideTotals, translate("type.hintHideTotals"));
      addFieldHint(print.hidePrices, translate("type.hintHidePrices"));
      addFieldHint(checkCode, translate("type.hintCheckCode"));
      updateExample();
      updateLowered();
      syncConfirm();
    },
  };
}
