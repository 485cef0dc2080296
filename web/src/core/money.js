// Amounts as the page shows them: minor units written out with the
// currency's digits, its code and one of the profile's number styles.
//
// The amount is a JavaScript number. Amounts come from the bridge as JSON,
// and JSON.parse turns every integer into a double, so an amount beyond 2^53
// minor units (about 90 trillion in a currency of two digits) has already
// lost its last digits before it reaches this function; nothing here can
// bring them back. Everything below that limit is exact, since only integer
// division and remainder are used.

const separators = {
  comma_thousands_period_decimal: { group: ",", decimal: "." },
  period_thousands_comma_decimal: { group: ".", decimal: "," },
  space_thousands_comma_decimal: { group: " ", decimal: "," },
};

function groupDigits(text, separator) {
  let out = "";
  for (let end = text.length; end > 0; end -= 3) {
    const start = Math.max(0, end - 3);
    out = text.slice(start, end) + (out === "" ? "" : separator + out);
  }
  return out;
}

// The amount alone, grouped and with the style's decimal mark, as a
// document prints an amount in its lines.
function amountParts(minor, digits, style) {
  const { group, decimal } = separators[style] ?? separators.comma_thousands_period_decimal;
  const amount = Math.trunc(Number(minor));
  const sign = amount < 0 ? "-" : "";
  const absolute = Math.abs(amount);
  const places = Math.max(0, Math.trunc(Number(digits) || 0));
  const scale = 10 ** places;
  // Subtracting the remainder first keeps the division exact.
  const rest = absolute % scale;
  const whole = groupDigits(String((absolute - rest) / scale), group);
  return { sign, figures: places === 0 ? whole : `${whole}${decimal}${String(rest).padStart(places, "0")}` };
}

export function amountText(minor, digits, style = "comma_thousands_period_decimal") {
  const { sign, figures } = amountParts(minor, digits, style);
  return `${sign}${figures}`;
}

export function moneyText(minor, digits, code, style = "comma_thousands_period_decimal") {
  const { sign, figures } = amountParts(minor, digits, style);
  return `${sign}${code} ${figures}`;
}

// A rate in thousandths of a percent as a document prints it: "12.5%", with
// the style's decimal mark, and a no-break space before the sign where the
// label language wants one.
export function rateText(rate, style, spaceBeforePercent) {
  const { decimal } = separators[style] ?? separators.comma_thousands_period_decimal;
  const value = Math.trunc(Number(rate));
  const absolute = Math.abs(value);
  const rest = absolute % 1000;
  const whole = (absolute - rest) / 1000;
  const fraction = rest === 0 ? "" : `${decimal}${String(rest).padStart(3, "0").replace(/0+$/u, "")}`;
  return `${value < 0 ? "-" : ""}${whole}${fraction}${spaceBeforePercent ? "\u00a0" : ""}%`;
}
