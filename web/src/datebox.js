// A date box that reads and writes the profile's date style, whatever the
// web view's locale would make of a date input. The commands still get and
// give "YYYY-MM-DD": the box shows the styled text, and readDateBox gives
// the calendar date it holds.

import { markInvalid } from "./a11y.js";
import { isRealDate, todayLocal } from "./docrules.js";
import { isoDatePattern, styledDateText } from "./dates.js";
import { el } from "./dom.js";
import { translate } from "./text.js";
import { setStatusQuietly, showStatus } from "./widgets.js";

const monthNumbers = new Map(
  ["january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november",
    "december"].flatMap((name, index) => [[name, index + 1], [name.slice(0, 3), index + 1]]),
);
monthNumbers.set("sept", 9);

const pad = (n, width = 2) => String(n).padStart(width, "0");

// Digits typed on an Arabic or Persian keyboard count as the digits they are.
function westernDigits(text) {
  return text.replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (d) => String(d.charCodeAt(0) & 0xf));
}

function isoOf(year, month, day) {
  const iso = `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
  return String(year).length === 4 && isRealDate(iso) ? iso : null;
}

// The "YYYY-MM-DD" date a text in `style` names, "" for a blank text, null
// for anything that is not a real date. An ISO date is read in every style,
// and numbers may be split by "/", "." or "-"; the month-name style takes
// English month names (as the documents print them), whole or in three
// letters, and numbers in day, month, year order.
export function parseStyledDate(text, style) {
  const value = westernDigits(String(text ?? "")).trim();
  if (value === "") return "";
  if (isoDatePattern.test(value)) return isRealDate(value) ? value : null;
  const numbers = /^(\d{1,4})\s*[/.-]\s*(\d{1,2})\s*[/.-]\s*(\d{1,4})$/.exec(value);
  if (numbers) {
    const [a, b, c] = numbers.slice(1).map(Number);
    if (style === "ymd") return numbers[1].length === 4 ? isoOf(a, b, c) : null;
    if (numbers[3].length !== 4) return null;
    return style === "mdy" ? isoOf(c, a, b) : isoOf(c, b, a);
  }
  const named = /^(\d{1,2})\.?\s*([A-Za-z]+)\.?,?\s*(\d{4})$/.exec(value);
  if (named) {
    const month = monthNumbers.get(named[2].toLowerCase());
    return month ? isoOf(Number(named[3]), month, Number(named[1])) : null;
  }
  const monthFirst = /^([A-Za-z]+)\.?\s*(\d{1,2}),?\s*(\d{4})$/.exec(value);
  if (monthFirst) {
    const month = monthNumbers.get(monthFirst[1].toLowerCase());
    return month ? isoOf(Number(monthFirst[3]), month, Number(monthFirst[2])) : null;
  }
  return null;
}

// The pattern a person of the style writes, as the profile editor names it.
export function datePatternText(style) {
  switch (style) {
    case "dmy": return "DD/MM/YYYY";
    case "mdy": return "MM/DD/YYYY";
    case "d_month_yyyy": return translate("profile.dateMonthName");
    default: return "YYYY-MM-DD";
  }
}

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
