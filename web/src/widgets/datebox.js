// A date box that reads and writes the profile's date style, whatever the
// web view's locale would make of a date input. The commands still get and
// give "YYYY-MM-DD": the box shows the styled text, and readDateBox gives
// the calendar date it holds. The reading of a styled date is in dates.js.

import { markInvalid } from "../core/a11y.js";
import { datePatternText, isoDatePattern, parseStyledDate, styledDateText, todayLocal } from "../core/dates.js";
import { el } from "../core/dom.js";
import { translate } from "../core/text.js";
import { setStatusQuietly, showStatus } from "./widgets.js";

const boxes = new WeakMap();

// A text box holding `iso` in `style`. Once the text is left, a real date
// is written back in the style; anything else is named an error beside the
// box and the box keeps answering the last real date it held, so a slip
// loses nothing.
export function dateBox(iso, style) {
  const box = el("input", "date-box");
  box.type = "text";
  box.autocomplete = "off";
  box.spellcheck = false;
  box.placeholder = datePatternText(style);
  const state = { style, iso: isoDatePattern.test(iso ?? "") ? iso : "", bad: false, note: null };
  boxes.set(box, state);
  box.value = styledDateText(state.iso, style);
  box.addEventListener("input", () => {
    const read = parseStyledDate(box.value, state.style);
    if (read !== null) state.iso = read;
    // A fixed slip stops being an error while it is typed; a new one is
    // named only when the box is left, not at every key.
    if (state.bad && read !== null) showProblem(box, state, false);
  });
  box.addEventListener("change", () => {
    const read = parseStyledDate(box.value, state.style);
    if (read === null) {
      showProblem(box, state, true);
      return;
    }
    state.iso = read;
    box.value = styledDateText(read, state.style);
    showProblem(box, state, false);
  });
  return box;
}

function problemText(style) {
  return translate("dates.badDate", { pattern: datePatternText(style), example: styledDateText(todayLocal(), style) });
}

// The sentence naming a box's slip, or "" when it holds a date or nothing.
export function dateBoxProblem(box) {
  const state = boxes.get(box);
  if (!state || parseStyledDate(box.value, state.style) !== null) return "";
  return problemText(state.style);
}

function showProblem(box, state, bad) {
  state.bad = bad;
  if (!bad && !state.note) return;
  if (!state.note) {
    state.note = el("p", "field-error date-error");
    (box.closest("label") ?? box).after(state.note);
  }
  const text = bad ? problemText(state.style) : "";
  if (bad) showStatus(state.note, text, "error", "polite");
  else setStatusQuietly(state.note, text, "error");
  markInvalid(box, state.note, bad);
}

// What a date box holds: `iso`, the "YYYY-MM-DD" date ("" when blank), and
// `bad` when its text names no date (then `iso` is the last date it held).
export function readDateBox(box) {
  const state = boxes.get(box);
  if (!state) return { iso: box.value, bad: false };
  const read = parseStyledDate(box.value, state.style);
  return read === null ? { iso: state.iso, bad: true } : { iso: read, bad: false };
}

// Writes the box's date in another style from now on, for a box made
// before its profile's style was known.
export function restyleDateBox(box, style) {
  const state = boxes.get(box);
  if (!state || state.style === style) return;
  const read = parseStyledDate(box.value, state.style);
  state.style = style;
  box.placeholder = datePatternText(style);
  if (read !== null) {
    state.iso = read;
    box.value = styledDateText(read, style);
  }
}

// Puts a "YYYY-MM-DD" date (or "") into the box, in its style.
export function setDateBox(box, iso) {
  const state = boxes.get(box);
  if (!state) {
    box.value = iso;
    return;
  }
  state.iso = isoDatePattern.test(iso ?? "") ? iso : "";
  box.value = styledDateText(state.iso, state.style);
  if (state.bad) showProblem(box, state, false);
}
