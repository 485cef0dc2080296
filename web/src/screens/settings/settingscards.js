// The settings screen's small cards: the active profile, updates, sharing,
// language, the close choice and the licences. Each is drawn into the
// screen's section by its mount function and answers through one change and
// one click listener on the card, each control saying what it is in
// `data-setting` or `data-action`. `ctx` is the screen's: its `state`, which
// a card changes only through `ctx.update(changes)`, the autosave `slot`,
// and `settingFailed(error)` for a save the box goes back from.

import { nameByLabelText } from "../../core/a11y.js";
import { closeActionOf } from "../../app/appcommands.js";
import { invokeCommand } from "../../core/bridge.js";
import { getMarkSentAfterShare, getUiSetting, openDocsFolder, setActiveProfile, setMarkSentAfterShare, setUiSetting } from "../../core/client.js";
import { chooseLanguage, languageChoice, onLanguageChange, systemLanguageTag } from "../../core/language.js";
import { closeChoices, closeKeys, errorText } from "./settingsrules.js";
import { languageOptions, translate } from "../../core/text.js";
import { currentUpdateTexts, updateTextNames } from "../../app/updatetexts.js";
import { addFieldHint, makeCard, makeCheckField, showStatus, showToast } from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

function selectField(labelText, select) {
  const label = el("label", "field");
  const text = el("span", "sr-only", labelText);
  label.append(text, select);
  nameByLabelText(select, text);
  return label;
}

function option(value, text, selected) {
  const o = el("option", undefined, text);
  o.value = value;
  o.selected = Boolean(selected);
  return o;
}

// One change listener and one click listener on `card` answer its controls
// from `onChange` and `onAction`, by their `data-setting` and `data-action`.
export function listenCard(card, onChange, onAction) {
  card.addEventListener("change", (event) => {
    const control = event.target instanceof Element ? event.target.closest("[data-setting]") : null;
    if (control && card.contains(control)) onChange[control.dataset.setting]?.(control);
  });
  card.addEventListener("click", (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button[data-action]") : null;
    if (pressed && card.contains(pressed) && !pressed.disabled) onAction[pressed.dataset.action]?.(pressed);
  });
}

// The active profile's picker and the button to its documents folder. A
// new profile list redraws the picker; a new active profile alone keeps the
// select (and its focus) and only renews the folder button. `ctx.tellShell`
// says a new active profile to the shell.
export function mountProfileCard(element, ctx) {
  const { state } = ctx;
  const card = makeCard(translate("settings.activeProfile"), translate("settings.activeProfileDescription"));
  card.classList.add("active-profile-card");
  const picker = el("div", "profile-picker");
  let docsRow = null;

  function docsButton() {
    const b = button(translate("settings.openDocs"));
    b.title = translate("settings.openDocsTip");
    b.disabled = !state.activeId;
    b.dataset.action = "openDocs";
    return b;
  }

  function drawPicker() {
    const list = state.profiles;
    const select = el("select");
    select.dataset.setting = "profile";
    const label = selectField(translate("settings.activeProfile"), select);
    if (list.length === 0) {
      select.append(option("", translate("settings.noProfilesOption"), true));
      select.disabled = true;
    } else {
      for (const p of list) select.append(option(p.id, p.display_name || translate("profiles.untitled"), p.id === state.activeId));
    }
    addFieldHint(select, translate(list.length === 0 ? "settings.hintNoProfiles" : "settings.hintProfile"));
    docsRow = el("div", "button-row");
    docsRow.append(docsButton());
    picker.replaceChildren(label, docsRow);
  }

  const onChange = {
    async profile(select) {
      const chosen = select.value;
      try {
        await setActiveProfile({ profileId: chosen });
      } catch (error) {
        ctx.slot.failed(translate("settings.profileChangeFailed", { error: errorText(error) }), translate("settings.pickAgain"));
        showToast(translate("settings.profileChangeFailedToast", { error: errorText(error) }), "error");
        return;
      }
      ctx.update({ activeId: chosen });
      ctx.tellShell(state.activeId);
      ctx.slot.saved();
      showToast(translate("settings.profileChanged"));
    },
  };
  const onAction = {
    openDocs() {
      openDocsFolder({ profileId: state.activeId }).catch(() => {});
    },
  };

  drawPicker();
  card.append(picker, el("p", "note", translate("firstrun.uninstall")));
  listenCard(card, onChange, onAction);
  element.append(card);
  return {
    update(changes, before) {
      if ("profiles" in changes) drawPicker();
      else if (state.activeId !== before.activeId) docsRow.replaceChildren(docsButton());
    },
  };
}

// The update control is its own module, fetched the first time the card
// is drawn and kept after that: a module loaded is the page's.
let updateModule = null;
function loadUpdateModule() {
  updateModule ??= import("../../app/update.js");
  return updateModule;
}

// The updates card, whose control comes with its module.
export function mountUpdatesCard(element) {
  const updateWords = currentUpdateTexts();
  const card = makeCard(updateWords.title, updateWords.description);
  card.classList.add("updates-card");
  const updateSlot = el("div", "update-slot");
  card.append(updateSlot);
  loadUpdateModule().then(
    ({ updateControl }) => {
      const texts = Object.fromEntries(updateTextNames.filter((n) => n.startsWith("update")).map((n) => [n, updateWords[n]]));
      updateSlot.replaceChildren(updateControl(texts, invokeCommand));
    },
    () => {
      updateModule = null;
      showStatus(updateSlot.appendChild(el("p")), updateWords.updateFailed, "error");
    },
  );
  element.append(card);
}

// Whether a shared document is marked sent, read from what is stored.
export async function mountSharingCard(element, ctx) {
  const { state } = ctx;
  const card = makeCard(translate("settings.sharing"), translate("settings.sharingDescription"));
  const markBox = el("input");
  const markField = makeCheckField(translate("settings.markSentAfterShare"), markBox);
  markBox.title = translate("settings.markSentTip");
  markBox.dataset.setting = "markSent";
  card.append(markField);
  element.append(card);
  // The hint stands under the whole check field but describes the box.
  const markHint = addFieldHint(markField, translate("settings.markSentTip"));
  markField.removeAttribute("aria-describedby");
  markBox.setAttribute("aria-describedby", markHint.id);
  try {
    state.markOn = (await getMarkSentAfterShare()) !== false;
  } catch {
    state.markOn = true;
  }
  markBox.checked = state.markOn;
  listenCard(card, {
    async markSent(box) {
      const wanted = box.checked;
      try {
        await setMarkSentAfterShare({ on: wanted });
      } catch (error) {
        box.checked = !wanted;
        ctx.settingFailed(error);
        return;
      }
      ctx.update({ markOn: wanted });
      ctx.slot.saved();
      showToast(translate(wanted ? "settings.markSentOn" : "settings.markSentOff"));
    },
  }, {});
  return {
    update(changes) {
      if ("markOn" in changes) markBox.checked = state.markOn;
    },
  };
}

// The interface language, its list renewed whenever the language changes.
export function mountLanguageCard(element, ctx) {
  const card = makeCard(translate("language.settingsTitle"), translate("language.settingsDescription"));
  const languageSelect = el("select");
  languageSelect.title = translate("language.settingsTip");
  languageSelect.dataset.setting = "language";
  card.append(selectField(translate("language.settingsTitle"), languageSelect));
  addFieldHint(languageSelect, translate("language.settingsTip"));
  const fillLanguages = () => {
    const options = languageOptions(languageChoice(), systemLanguageTag(), (language) =>
      translate("language.followSystem", { language }));
    languageSelect.replaceChildren(...options.map((o) => option(o.value, o.label, o.selected)));
  };
  fillLanguages();
  const stopListening = onLanguageChange(() => {
    if (!languageSelect.isConnected) {
      stopListening();
      return;
    }
    fillLanguages();
  });
  listenCard(card, {
    async language(select) {
      try {
        await chooseLanguage(select.value);
      } catch (error) {
        fillLanguages();
        ctx.settingFailed(error);
        return;
      }
      ctx.slot.saved();
      showToast(translate("language.saved"));
    },
  }, {});
  element.append(card);
}

// What closing the window does, read from what is stored.
export async function mountCloseCard(element, ctx) {
  const { state } = ctx;
  const card = makeCard(translate("settings.closeTitle"), translate("settings.closeDescription"));
  const closeSelect = el("select");
  closeSelect.title = translate("settings.closeTip");
  closeSelect.dataset.setting = "close";
  try {
    state.closeValue = closeActionOf(await getUiSetting({ key: "close_choice" }));
  } catch {
    state.closeValue = "ask";
  }
  closeSelect.append(...closeChoices.map((c) => option(c, translate(closeKeys[c]), c === state.closeValue)));
  card.append(selectField(translate("settings.closeTitle"), closeSelect));
  addFieldHint(closeSelect, translate("settings.closeTip"));
  listenCard(card, {
    async close(select) {
      const wanted = closeActionOf(select.value);
      try {
        await setUiSetting({ key: "close_choice", value: wanted });
      } catch (error) {
        select.value = state.closeValue;
        ctx.settingFailed(error);
        return;
      }
      ctx.update({ closeValue: wanted });
      ctx.slot.saved();
      showToast(translate("settings.closeSaved"));
    },
  }, {});
  element.append(card);
  return {
    update(changes) {
      if ("closeValue" in changes) closeSelect.value = state.closeValue;
    },
  };
}

// The way to the licences screen; `ctx.navigate` goes there.
export function mountLicencesCard(element, ctx) {
  const card = makeCard(translate("licences.title"), translate("licences.cardDescription"));
  card.classList.add("licences-card");
  const row = el("div", "button-row");
  const licencesButton = button(translate("licences.view"));
  licencesButton.title = translate("licences.viewTip");
  licencesButton.dataset.action = "licences";
  row.append(licencesButton);
  card.append(row);
  listenCard(card, {}, {
    licences() {
      ctx.navigate({ name: "licences" });
    },
  });
  element.append(card);
}
