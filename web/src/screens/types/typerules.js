// The type screen's rules that need no page: the numbering example and the
// lowered-number note under the form, the record "Save type" sends, what the
// working record keeps after it, and the one queue every save goes through.

import { translate } from "../../core/text.js";
import { numberPreview } from "../../core/statuses.js";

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
