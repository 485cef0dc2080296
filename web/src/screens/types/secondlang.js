// The type screen's card that turns a second language on or off and picks it.

import { nativeLanguageName, translate } from "../../core/text.js";
import { addFieldHint, makeCard, showStatus } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";
import { labelLanguages, layoutLabelLanguage, layoutSecondLanguage } from "../../shared/secondlang.js";

export function secondLanguageChoices(layout) {
  const first = layoutLabelLanguage(layout);
  return labelLanguages.filter((code) => code !== first);
}

export function withSecondLanguage(layout, lang) {
  const out = { ...layout };
  if (labelLanguages.includes(lang)) out.second_lang = lang;
  else delete out.second_lang;
  return out;
}

// The card applies through the type screen's layout commit; its own events
// never reach the type form, since they are saved at once.
export function secondLanguageCard({ workingLayout, apply }) {
  const card = makeCard(translate("secondlang.card"), translate("secondlang.cardDescription"));
  card.classList.add("second-language-card");
  const toggle = el("input");
  const check = el("label", "check-field");
  toggle.type = "checkbox";
  check.append(toggle, el("span", undefined, translate("secondlang.toggle")));
  const select = el("select");
  const languageField = el("label", "field");
  languageField.append(el("span", undefined, translate("secondlang.fieldLanguage")), select);
  const note = el("p", "note");
  const status = el("p");
  card.append(check, languageField, note, status);
  addFieldHint(toggle, translate("secondlang.hint"));
  addFieldHint(select, translate("secondlang.languageHint"));
  toggle.disabled = true;
  select.disabled = true;
  for (const type of ["input", "change"]) card.addEventListener(type, (event) => event.stopPropagation());

  const defaultChoice = (choices) => (choices.includes("en") ? "en" : choices[0]);
  const noteText = (layout) => {
    const first = nativeLanguageName(layoutLabelLanguage(layout));
    const second = layoutSecondLanguage(layout);
    return second
      ? translate("secondlang.current", { first, second: nativeLanguageName(second) })
      : translate("secondlang.currentOff", { first });
  };

  const refresh = () => {
    const layout = workingLayout();
    const choices = secondLanguageChoices(layout);
    select.replaceChildren(...choices.map((code) => new Option(nativeLanguageName(code), code)));
    const second = layoutSecondLanguage(layout);
    toggle.checked = Boolean(second);
    select.value = second ?? defaultChoice(choices);
    languageField.hidden = !toggle.checked;
    note.textContent = noteText(layout);
    showStatus(status, "");
    if (layout?.second_lang !== undefined && layout.second_lang === layoutLabelLanguage(layout)) {
      showStatus(status, translate("secondlang.sameAsLabel"), "error");
    }
  };

  const set = (lang) => {
    const layout = withSecondLanguage(workingLayout(), lang);
    const first = nativeLanguageName(layoutLabelLanguage(layout));
    const second = layoutSecondLanguage(layout);
    const message = second
      ? translate("secondlang.savedOn", { first, second: nativeLanguageName(second) })
      : translate("secondlang.savedOff", { first });
    apply(layout, message);
    showStatus(status, message, "ok");
    languageField.hidden = !second;
    note.textContent = noteText(layout);
  };
  toggle.addEventListener("change", () => set(toggle.checked ? select.value || defaultChoice(secondLanguageChoices(workingLayout())) : undefined));
  select.addEventListener("change", () => {
    if (toggle.checked) set(select.value);
  });
  refresh();
  return {
    card,
    refresh,
    enable: () => {
      toggle.disabled = false;
      select.disabled = false;
    },
  };
}
