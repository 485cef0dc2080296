// Counts of days typed in a number box, read alike wherever a form asks for
// one (a profile's due terms, a party's own).

// A number box's text as a whole count of days. The back end keeps days as
// an integer and refuses a fraction, so "30.5" counts as 30.
export function wholeDays(text) {
  const value = Number(String(text ?? "").trim());
  if (String(text ?? "").trim() === "" || !Number.isFinite(value)) return undefined;
  return Math.trunc(value);
}
