// The type screen: the type form (saved with "Save type") above the layout
// editor (saved at every change). Both write the whole record, and all of
// their saves go through one queue, so they land in the order they were made
// and the stored type always ends as the latest state.

import { ensureId } from "./a11y.js";
import { getProfile, getType, importImage, presetLayout, saveType } from "./client.js";
import { dateBox, dateBoxProblem, readDateBox } from "./datebox.js";
import { createLayoutEditor } from "./editor.js";
import { builtinKindEnglishName, builtinKindForType, builtinKinds, builtinLayoutAppliedText, builtinLayoutConfirmText } from "./kinds.js";
import { labelLanguageCard } from "./labellang.js";
import { markNoun, profileText } from "./panels.js";
import { secondLanguageCard, layoutLabelLanguage } from "./secondlang.js";
import { registerScreen } from "./shell.js";
import { translate } from "./text.js";
import { insertToken, textTokens, tokenLabel } from "./tokens.js";
import {
  addFieldHint, createFormActions, introTexts, makeCard, makeCheckField, makeScreenIntro, numberPreview,
  setStatusQuietly, showConfirmRow, showStatus, showToast,
} from "./widgets.js";
import { button, el } from "./dom.js";

function field(labelText, control, hint) {
  const label = el("label", "field");
  label.append(el("span", undefined, labelText), control);
  return { label, hint: () => (hint ? addFieldHint(control, hint) : undefined) };
}

function input(type, value) {
  const made = el("input");
  made.type = type;
  if (value !== undefined && value !== null) made.value = String(value);
  return made;
}

// ------------------------------------------------------------ pure rules

// Every year token is replaced, as the back end does when it numbers.
export function numberingExample({ prefix, pad, next, name, storedName, year }) {
  const yyyy = String(year).padStart(4, "0");
  const resolved = String(prefix ?? "").replaceAll("{{yyyy}}", yyyy).replaceAll("{{yy}}", yyyy.slice(-2));
  const padText = String(pad ?? "").trim();
  const padValue = padText === "" ? "" : Math.trunc(Number(padText));
  const typed = Number(next);
  const number = String(next ?? "").trim() !== "" && Number.isFinite(typed) && typed >= 1 ? typed : 1;
  const shown = String(name ?? "").trim() || storedName;
  return translate("type.nextExample", { name: shown, number: numberPreview(resolved, padValue, number) });
}

export function loweredNote(stored, typedText) {
  const typed = Number(typedText);
  if (String(typedText ?? "").trim() === "" || !Number.isFinite(typed) || !Number.isFinite(Number(stored))) return "";
  return typed < Number(stored) ? translate("type.nextLowered", { typed, stored }) : "";
}

const number = (text) => (String(text ?? "").trim() === "" ? NaN : Number(text));

// The record "Save type" sends, from the working record and the form's values.
export function recordFromForm(working, form) {
  const out = { ...working };
  out.name = form.name.trim() || working.name;
  out.number_prefix = form.prefix.trim();
  out.purpose = form.purpose;
  const notes = form.notes.trim();
  if (notes) out.default_notes = notes;
  else delete out.default_notes;
  const pad = number(form.pad);
  if (Number.isFinite(pad)) out.pad = Math.max(0, Math.trunc(pad));
  else delete out.pad;
  out.reset_yearly = Boolean(form.resetYearly);
  const next = number(form.next);
  out.next_number = Number.isFinite(next) && next !== 0 ? next : working.next_number;
  if (form.interval === "none" || !form.nextRun) delete out.recurring;
  else out.recurring = { interval: form.interval, next_run_date: form.nextRun, create_as_issued: false };
  const layout = { ...working.layout };
  const band = (typed, opened) => {
    const h = number(typed.h);
    const size = number(typed.size);
    return {
      ...(opened ?? {}),
      h_pt: Number.isFinite(h) ? h : 0,
      text: typed.text,
      align: typed.align,
      size_pt: Number.isFinite(size) && size !== 0 ? size : opened?.size_pt ?? form.openedSizes?.[typed.which] ?? 9,
    };
  };
  layout.header = band({ ...form.header, which: "header" }, working.layout?.header);
  layout.footer = band({ ...form.footer, which: "footer" }, working.layout?.footer);
  if (form.paper) layout.paper = form.paper;
  else delete layout.paper;
  layout.hide = { ...(working.layout?.hide ?? {}), totals: Boolean(form.hideTotals), prices: Boolean(form.hidePrices) };
  if (form.checkCode) layout.check_code = true;
  else delete layout.check_code;
  if (form.checkCode && form.checkConfirm) layout.check_code_confirm = true;
  else delete layout.check_code_confirm;
  out.layout = layout;
  return out;
}

const formLayoutFields = ["header", "footer", "paper", "hide", "check_code", "check_code_confirm"];

// After "Save type" the working record takes what the form sent, but keeps
// the blocks and every other layout change made while the save was under
// way: those are saved already (or queued) and must not be undone by it.
export function adoptSaved(working, sent) {
  const layout = { ...working.layout };
  for (const key of formLayoutFields) {
    if (Object.hasOwn(sent.layout ?? {}, key)) layout[key] = sent.layout[key];
    else delete layout[key];
  }
  return { ...sent, layout };
}

// One at a time, in the order asked; each builds its record when its turn comes.
export function createSaveQueue(send) {
  let tail = Promise.resolve();
  return (build) => {
    const turn = tail.then(() => send(build()));
    tail = turn.catch(() => undefined);
    return turn;
  };
}

// ------------------------------------------------------------ the screen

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

function statusSlot() {
  const box = el("div", "status-slot autosave-slot autosave-slot-static");
  const span = el("span", "save-status");
  box.append(span);
  const time = () => new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(new Date());
  return {
    element: box,
    saving: () => setStatusQuietly(span, translate("type.saving"), "info"),
    saved: () => setStatusQuietly(span, translate("formactions.savedAt", { time: time() }), "ok"),
    message: (text) => setStatusQuietly(span, text, "ok"),
    failed: (text) => showStatus(span, text, "error"),
    info: (text) => setStatusQuietly(span, text, "info"),
  };
}

const markLabels = { logo: "markLogo", stamp: "markStamp", signature: "markSignature" };

// The type screen as a card: `mount` loads the type and draws the form and
// the layout editor; the record being edited is `state.working`, and
// `update` takes a changed record and redraws what follows the stored one
// (the lowered-number note). The form's controls answer through one input
// and one change listener on the form, the layout card's button through one
// click listener on that card.
export function typeScreenCard(typeId, onSaved) {
  const state = { working: null };
  const redraws = [];
  function update(changes) {
    Object.assign(state, changes);
    for (const redraw of redraws) redraw();
  }
  return { state, update, mount: (view) => mountTypeScreen(view, typeId, onSaved, state, redraws, update) };
}

export async function drawTypeScreen(view, typeId, onSaved) {
  const card = typeScreenCard(typeId, onSaved);
  return { ...(await card.mount(view)), card };
}

async function mountTypeScreen(view, typeId, onSaved, state, redraws, update) {
  const stored = await getType(typeId);
  // The next run date reads as the type's profile writes dates.
  const dateStyle = await getProfile(stored.profile_id).then((profile) => profile?.date_style, () => undefined);
  state.working = stored;
  const year = () => new Date().getFullYear();
  view.replaceChildren();
  const heading = el("h2", undefined, translate("type.editTitle", { name: stored.name }));
  view.append(heading, makeScreenIntro(introTexts.type));

  const form = el("form", "type-form");
  form.addEventListener("submit", (event) => event.preventDefault());
  const queue = createSaveQueue(saveType);

  // Basics.
  const basics = makeCard(translate("type.basics"), translate("type.basicsDescription"));
  const name = input("text", stored.name);
  const purpose = select(purposes, purposes.some(([v]) => v === stored.purpose) ? stored.purpose : "other");
  const notes = el("textarea");
  notes.rows = 3;
  notes.value = stored.default_notes ?? "";
  const basicFields = [
    field(translate("type.fieldName"), name, translate("type.hintName")),
    field(translate("type.fieldPurpose"), purpose, translate("type.hintPurpose")),
    field(translate("type.fieldDefaultNotes"), notes, translate("type.hintDefaultNotes")),
  ];
  basics.append(...basicFields.map((f) => f.label));

  // Numbering.
  const numbering = makeCard(translate("type.numbering"), translate("type.numberingDescription"));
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
  const numberingFields = [
    field(translate("type.fieldPrefix"), prefix, translate("type.hintPrefix", { token: "{{yyyy}}" })),
    field(translate("type.fieldPad"), pad, translate("type.hintPad")),
    field(translate("type.fieldNextNumber"), next),
  ];
  numbering.append(numberingFields[0].label, numberingFields[1].label, resetField, numberingFields[2].label, lowered);

  // Recurring.
  const recurringCard = makeCard(translate("type.recurring"), translate("type.recurringDescription"));
  const interval = select(intervals, stored.recurring?.interval ?? "none");
  const nextRun = dateBox(stored.recurring?.next_run_date ?? "", dateStyle);
  const recurringFields = [
    field(translate("type.recurring"), interval, translate("type.hintRecurring")),
    field(translate("type.fieldNextRun"), nextRun, translate("type.hintNextRun")),
  ];
  recurringCard.append(recurringFields[0].label, recurringFields[1].label);
  const showRun = () => {
    recurringFields[1].label.hidden = interval.value === "none";
  };
  showRun();

  const header = bandCard("header", stored.layout?.header);
  const footer = bandCard("footer", stored.layout?.footer);

  // Paper, hide, check code.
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

  // Language cards.
  const labelCard = labelLanguageCard({
    workingRecord: () => state.working,
    apply: (layout, newName, message) => {
      if (newName !== state.working.name) {
        name.value = newName;
        update({ working: { ...state.working, name: newName } });
        heading.textContent = translate("type.editTitle", { name: newName });
      }
      footer.text.value = layout.footer?.text ?? "";
      editor?.clearSelection();
      editor?.commitLayoutChange(layout, { savedMessage: message });
      labelCard.refresh();
      secondCard.refresh();
    },
  });
  const secondCard = secondLanguageCard({
    workingLayout: () => state.working.layout,
    apply: (layout, message) => editor?.commitLayoutChange(layout, { savedMessage: message }),
  });

  form.append(basics, labelCard.card, secondCard.card, numbering, recurringCard, header.card, footer.card, paperCard, hideCard, checkCard);

  const readForm = () => ({
    name: name.value, prefix: prefix.value, purpose: purpose.value, notes: notes.value, pad: pad.value,
    resetYearly: reset.checked, next: next.value, interval: interval.value, nextRun: readDateBox(nextRun).iso,
    header: header.read(), footer: footer.read(), paper: paper.value, hideTotals: hideTotals.checked,
    hidePrices: hidePrices.checked, checkCode: checkCode.checked, checkConfirm: checkConfirm.checked,
  });

  const actions = createFormActions({
    saveLabel: translate("type.saveButton"),
    saveHint: translate("type.saveTip"),
    thing: translate("type.thing", { name: stored.name }),
    watch: form,
    save: async (controller) => {
      // A next run date that names no day is not saved as the old one.
      const runProblem = interval.value === "none" ? "" : dateBoxProblem(nextRun);
      if (runProblem) {
        controller.setStatus(translate("type.saveFailed", { error: runProblem }), "error");
        showToast(translate("type.saveFailedToast", { error: runProblem }), "error");
        nextRun.focus();
        return false;
      }
      let sent;
      try {
        await queue(() => {
          sent = recordFromForm(state.working, readForm());
          return sent;
        });
      } catch (error) {
        controller.setStatus(translate("type.saveFailed", { error: String(error) }), "error");
        showToast(translate("type.saveFailedToast", { error: String(error) }), "error");
        return false;
      }
      update({ working: adoptSaved(state.working, sent) });
      controller.setStatus(translate("common.saved"), "ok");
      showToast(translate("type.saved"));
      onSaved?.(sent);
      return true;
    },
    discard: () => drawTypeScreen(view, typeId, onSaved),
  });

  // The numbering hint and the lowered-number note follow the typing.
  const example = numberingFields[2];
  const exampleHint = el("small", "field-hint numbering-example");
  const updateExample = () => {
    exampleHint.textContent = numberingExample({
      prefix: prefix.value, pad: pad.value, next: next.value, name: name.value, storedName: state.working.name, year: year(),
    });
  };
  const updateLowered = () => {
    lowered.textContent = loweredNote(state.working.next_number, next.value);
  };
  const syncConfirm = () => {
    checkConfirm.disabled = !checkCode.checked;
    checkConfirmField.title = translate(checkCode.checked ? "type.hintCheckConfirm" : "type.hintCheckConfirmOff");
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
  redraws.push(updateLowered);

  // The layout card.
  const layoutCard = makeCard(translate("type.layoutCard"));
  layoutCard.classList.add("layout-card");
  const kindSelect = el("select");
  kindSelect.setAttribute("aria-label", translate("type.builtinAria"));
  kindSelect.title = translate("type.builtinSelectTip");
  for (const kind of builtinKinds) kindSelect.append(new Option(kind.name, kind.value));
  kindSelect.value = builtinKindForType(stored.name, stored.purpose);
  const useBuiltin = button(translate("type.useBuiltin"), undefined, translate("type.useBuiltinTip"));
  useBuiltin.dataset.action = "useBuiltin";
  const builtinRow = el("div", "button-row");
  builtinRow.append(kindSelect, useBuiltin);
  const confirmBox = el("div");
  confirmBox.hidden = true;
  const slot = statusSlot();
  const canvas = el("div", "editor-canvas");
  layoutCard.append(makeScreenIntro(introTexts["type-layout"]), builtinRow, confirmBox, slot.element, canvas);
  const paletteCard = makeCard(translate("type.addBlock"), translate("type.addBlockDescription"));
  const toolbarCard = makeCard(translate("type.arrange"), translate("type.arrangeDescription"));
  const inspectorCard = makeCard(translate("type.inspector"));
  const palette = el("div", "palette");
  const toolbar = el("div");
  const inspector = el("div", "inspector");
  paletteCard.append(palette);
  toolbarCard.append(toolbar);
  inspectorCard.append(inspector);

  view.append(actions.top, form, layoutCard, paletteCard, toolbarCard, inspectorCard, actions.bottom);
  for (const f of [...basicFields, ...numberingFields.slice(0, 2), ...recurringFields, paperField]) f.hint();
  for (const hint of [...header.hints, ...footer.hints]) hint();
  next.after(exampleHint);
  next.setAttribute("aria-describedby", ensureId(exampleHint, "numbering-example"));
  addFieldHint(reset, translate("type.hintResetYearly"));
  addFieldHint(hideTotals, translate("type.hintHideTotals"));
  addFieldHint(hidePrices, translate("type.hintHidePrices"));
  addFieldHint(checkCode, translate("type.hintCheckCode"));
  updateExample();
  updateLowered();
  syncConfirm();

  const importMark = async (kind, path) => {
    const noun = markNoun(kind);
    slot.info(translate("type.importing", { noun }));
    try {
      await importImage(state.working.profile_id, kind, path);
      await editor.refreshPreview();
      slot.saved();
      showToast(translate("type.markAdded", { label: profileText(markLabels[kind]) }));
    } catch (error) {
      slot.failed(translate("type.importFailed", { noun, error: String(error) }));
      showToast(profileText("markFailed", { noun, error: String(error) }), "error");
    }
  };

  let editor = createLayoutEditor({
    typeId,
    containers: { canvas, palette, toolbar, inspector },
    slot,
    record: () => state.working,
    setLayout: (layout) => {
      state.working = { ...state.working, layout };
    },
    save: () => queue(() => state.working),
    onCommit: () => secondCard.refresh(),
    importMark,
  });

  function chooseBuiltin() {
    const kind = kindSelect.value;
    const english = builtinKindEnglishName(kind);
    showConfirmRow(confirmBox, {
      text: builtinLayoutConfirmText(kind),
      confirmLabel: translate("type.useBuiltinNamed", { name: english }),
      onConfirm: async () => {
        try {
          const layout = await presetLayout(kind, state.working.layout?.paper ?? null, layoutLabelLanguage(state.working.layout));
          confirmBox.hidden = true;
          editor.clearSelection();
          editor.commitLayoutChange(layout, { savedMessage: builtinLayoutAppliedText() });
        } catch (error) {
          confirmBox.hidden = true;
          slot.failed(translate("type.builtinFailed", { error: String(error) }));
          showToast(translate("type.builtinFailedToast", { error: String(error) }), "error");
        }
      },
    });
  }
  layoutCard.addEventListener("click", (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button[data-action]") : null;
    if (pressed?.dataset.action === "useBuiltin" && layoutCard.contains(pressed)) chooseBuiltin();
  });

  // The editor ends with the screen: when the view is filled by another.
  const watcher = new MutationObserver(() => {
    if (!view.contains(form)) {
      watcher.disconnect();
      editor.end();
      actions.dispose();
    }
  });
  watcher.observe(view, { childList: true });

  try {
    await editor.start();
    labelCard.enable();
    secondCard.enable();
  } catch (error) {
    editor.end();
    layoutCard.append(el("p", "note", translate("type.editorFailed", { error: String(error) })));
  }
  return { editor, working: () => state.working };
}

registerScreen("type", (view, context) => drawTypeScreen(view, context.route.id, () => {}));
