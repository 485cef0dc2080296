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

export function moneyText(minor, digits, code, style = "comma_thousands_period_decimal") {
  const { group, decimal } = separators[style] ?? separators.comma_thousands_period_decimal;
  const amount = Math.trunc(Number(minor));
  const sign = amount < 0 ? "-" : "";
  const absolute = Math.abs(amount);
  const places = Math.max(0, Math.trunc(Number(digits) || 0));
  const scale = 10 ** places;
  // Subtracting the remainder first keeps the division exact.
  const rest = absolute % scale;
  const whole = groupDigits(String((absolute - rest) / scale), group);
  if (places === 0) return `${sign}${code} ${whole}`;
  return `${sign}${code} ${whole}${decimal}${String(rest).padStart(places, "0")}`;
}
