// The Updates card's own texts: the card's title, its description and the
// update control's seven texts, kept in the interface tables under
// "updates.<name>" and handed to the control as one object per language.

import { currentLanguage, languageTable } from "../core/text.js";

export const updateTextNames = Object.freeze([
  "title", "description", "updateCheck", "updateInstall", "updateChecking", "updateReady", "updateNone",
  "updateFailed", "updateInstalling",
]);

// One object per installed table, made on first use; a language without a
// table gets English's object.
const made = new WeakMap();

export function updateTextTable(lang) {
  const english = languageTable("en") ?? {};
  const own = languageTable(lang) ?? english;
  if (!made.has(own)) {
    const text = (key) => (Object.hasOwn(own, key) ? own[key] : english[key]);
    made.set(own, Object.freeze(Object.fromEntries(updateTextNames.map((name) => [name, text(`updates.${name}`)]))));
  }
  return made.get(own);
}

export function currentUpdateTexts() {
  return updateTextTable(currentLanguage());
}
