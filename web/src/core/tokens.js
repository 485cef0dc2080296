// The text tokens a user can write into a layout's texts ("{{doc_title}}"),
// filled in by the back end when it typesets, and the rule by which one is
// inserted at a text field's selection.

import { textTokens } from "./blockfields.js";
import { translate } from "./text.js";

export { textTokens } from "./blockfields.js";

export function tokenLabel(name) {
  return textTokens.includes(name) ? translate(`inspector.token.${name}`) : name;
}

// Each token becomes its label in square brackets, so a placeholder reads as
// words rather than as markup.
export function tokensAsLabels(text) {
  return String(text ?? "").replace(/\{\{\s*([a-z_]+)\s*\}\}/gu, (whole, name) => `[${tokenLabel(name)}]`);
}

export function insertToken(text, token, selectionStart, selectionEnd) {
  const source = String(text ?? "");
  const clamp = (value) => Math.min(Math.max(Number.isFinite(value) ? value : 0, 0), source.length);
  const a = clamp(selectionStart);
  const b = clamp(selectionEnd);
  const start = Math.min(a, b);
  const end = Math.max(a, b);
  const inserted = `{{${token}}}`;
  return { text: source.slice(0, start) + inserted + source.slice(end), caret: start + inserted.length };
}
