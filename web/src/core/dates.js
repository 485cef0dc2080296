// Calendar dates as the page compares them: "YYYY-MM-DD" texts of the local
// day, so that text order is date order; and a date as a person writes it
// in a profile's date style, read back into one.

import { westernDigits } from "./digits.js";
import { translate } from "./text.js";

function pad(n, width = 2) {
  return String(n).padStart(width, "0");
}

export function localDateText(date = new Date()) {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

// Calendar days, so a change of daylight saving time moves nothing.
export function addDaysText(date, days) {
  const moved = new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
  return localDateText(moved);
}

export function firstOfMonthText(date = new Date()) {
  return localDateText(new Date(date.getFullYear(), date.getMonth(), 1));
}

export const isoDatePattern = /^\d{4}-\d{2}-\d{2}$/;

const monthNames = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
  "November", "December"];

// A "YYYY-MM-DD" date written in a profile's date style, as its documents
// print it (the month's name in English, as on the PDF); anything else is
// shown as it came.
export function styledDateText(iso, style) {
  const text = String(iso ?? "");
  if (!isoDatePattern.test(text)) return text;
  const [y, m, d] = text.split("-");
  switch (style) {
    case "dmy": return `${d}/${m}/${y}`;
    case "mdy": return `${m}/${d}/${y}`;
    case "d_month_yyyy": return `${Number(d)} ${monthNames[Number(m) - 1] ?? m} ${y}`;
    default: return text;
  }
}

const monthNumbers = new Map(
  ["january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november",
    "december"].flatMap((name, index) => [[name, index + 1], [name.slice(0, 3), index + 1]]),
);
monthNumbers.set("sept", 9);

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
  const value = westernDigits(text).trim();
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

const isoDateParts = /^(\d{4})-(\d{2})-(\d{2})$/;

// Whether `text` is a "YYYY-MM-DD" date the calendar has.
export function isRealDate(text) {
  const match = isoDateParts.exec(String(text ?? ""));
  if (!match) return false;
  const [year, month, day] = match.slice(1).map(Number);
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

// The local day, as a "YYYY-MM-DD" text.
export function todayLocal(now = new Date()) {
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}
