// The user's language choice: read at start-up, stored through the back
// end, applied to the document element, and told to whoever redraws.

import { writeKindWords } from "./a11y.js";
import { getUiSetting, setUiSetting, systemLocale } from "./client.js";
import { normaliseLanguageChoice, resolveLanguage, setCurrentLanguage, textDirection } from "./text.js";

const state = { choice: "system", systemTag: "" };
const listeners = [];

export function languageChoice() {
  return state.choice;
}

export function systemLanguageTag() {
  return state.systemTag;
}

// The style sheet's right-to-left rules key on the root's `dir`, so no
// other element is given a direction here.
export function applyLanguage() {
  const lang = setCurrentLanguage(resolveLanguage(state.choice, state.systemTag));
  const root = document.documentElement;
  root.setAttribute("lang", lang);
  root.setAttribute("dir", textDirection(lang));
  writeKindWords(root);
  return lang;
}

// Never fails: a locked back end cannot read the stored choice, and the page
// must still come up in some language. Both answers are asked at once.
export async function startLanguage() {
  const [answer, stored] = await Promise.all([
    systemLocale().catch(() => ""),
    getUiSetting({ key: "ui_language" }).catch(() => null),
  ]);
  const tag = typeof answer === "string" ? answer : "";
  state.systemTag = tag;
  state.choice = normaliseLanguageChoice(stored);
  return applyLanguage();
}

// The store's failure goes to the caller and leaves everything as it was.
export async function chooseLanguage(choice) {
  const value = normaliseLanguageChoice(choice);
  await setUiSetting({ key: "ui_language", value });
  state.choice = value;
  const lang = applyLanguage();
  for (const listener of [...listeners]) listener(lang);
  return lang;
}

export function onLanguageChange(listener) {
  listeners.push(listener);
  return () => {
    const at = listeners.indexOf(listener);
    if (at >= 0) listeners.splice(at, 1);
  };
}
