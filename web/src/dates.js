// Calendar dates as the page compares them: "YYYY-MM-DD" texts of the local
// day, so that text order is date order.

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
