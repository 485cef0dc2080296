// Digits typed on an Arabic or Persian keyboard count as the digits they
// are. The back end reads ASCII digits only, so the page turns a typed
// number or date into them before it sends or reads it.

// Arabic-Indic (U+0660 to U+0669) and Eastern Arabic-Indic (U+06F0 to
// U+06F9) digits: the low four bits of each are its value.
export function westernDigits(text) {
  return String(text ?? "").replace(/[\u0660-\u0669\u06F0-\u06F9]/g, (d) => String(d.charCodeAt(0) & 0xf));
}

// A number as typed with those digits: the Arabic decimal separator is the
// point the back end reads, and the Arabic percent sign a percent sign.
// Anything else stays as typed, for the back end to judge.
export function westernNumberText(text) {
  return westernDigits(text).replace(/\u066B/g, ".").replace(/\u066A/g, "%");
}
