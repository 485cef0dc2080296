// The settings screen: the active profile, updates, sharing, language, the
// close choice, the app PIN, export and import, and the way to the licences.
// Every choice saves the moment it is made and reports in the autosave slot;
// a control whose save failed goes back to what is stored.

import { closeActionOf } from "./app.js";
import { invokeCommand } from "./bridge.js";
import {
  appBootstrap, clearPin, getMarkSentAfterShare, getUiSetting, listProfiles, openDocsFolder, securityState,
  setActiveProfile, setBiometric, setMarkSentAfterShare, setPin, setUiSetting,
} from "./client.js";
import { exportImportCard } from "./exchange.js";
import { chooseLanguage, languageChoice, onLanguageChange, systemLanguageTag } from "./language.js";
import { registerScreen } from "./shell.js";
import { fileErrorText, languageOptions, translate } from "./text.js";
import { currentUpdateTexts, updateTextNames } from "./updatetexts.js";
import {
  addFieldHint, createAutosaveSlot, introTexts, makeCard, makeCheckField, makeScreenIntro, setStatusQuietly, showStatus,
  showToast, withBusy,
} from "./widgets.js";
import { button, el } from "./dom.js";

const errorText = (error) => fileErrorText(String(error?.message ?? error));

export const closeChoices = ["ask", "tray", "close"];

// Only the digits 0 to 9 make a PIN: other scripts' digits are refused
// rather than read as something the lock screen would not accept.
export function pinProblem(pin, confirmation) {
  if (!/^[0-9]{6}$/.test(pin)) return translate("pin.enter6");
  if (pin !== confirmation) return translate("pin.mismatch");
  return null;
}

function selectField(labelText, select) {
  const label = el("label", "field");
  label.append(el("span", "sr-only", labelText), select);
  return label;
}

function option(value, text, selected) {
  const o = el("option", undefined, text);
  o.value = value;
  o.selected = Boolean(selected);
  return o;
}

// The update control is its own module, fetched the first time the card
// is drawn and kept after that.
let updateModule = null;
function loadUpdateModule() {
  updateModule ??= import("./update.js");
  return updateModule;
}

// The screen as a card: `mount` reads what is stored and draws, `update`
// takes changed state and redraws only the parts that show it. One change
// listener and one click listener on the section answer every control,
// which says what it is in `data-setting` or `data-action`.
export function settingsCard(context) {
  const state = { profiles: [], activeId: context.activeProfileId ?? null, security: {}, markOn: true, closeValue: "ask" };
  const parts = {};
  let exchange = null;
  const tellShell = (id) => context.onActiveProfile?.(id);
  const failed = (message, fix) => parts.slot.failed(message, fix);
  const settingFailed = (error) => {
    failed(translate("settings.saveFailed", { error: errorText(error) }), translate("settings.boxPutBack"));
    showToast(translate("settings.saveSettingFailedToast", { error: errorText(error) }), "error");
  };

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
    parts.docsRow = el("div", "button-row");
    parts.docsRow.append(docsButton());
    parts.picker.replaceChildren(label, parts.docsRow);
  }

  function fillLanguages() {
    const options = languageOptions(languageChoice(), systemLanguageTag(), (language) =>
      translate("language.followSystem", { language }));
    parts.languageSelect.replaceChildren(...options.map((o) => option(o.value, o.label, o.selected)));
  }

  function drawPinCard() {
    const security = state.security;
    const label = security.biometric_label ?? "";
    const card = makeCard(translate("pin.title"));
    card.classList.add("pin-control");
    card.append(el("p", "note", translate("pin.disclosure")));
    // Where this system has no biometric unlock, the switch is not offered
    // and the way back from a forgotten PIN is the one that works here.
    if (!security.biometric_available) card.append(el("p", "note", translate("lock.forgotHere")));
    const stateLine = el("p");
    setStatusQuietly(stateLine, translate(security.has_pin ? "pin.isSet" : "pin.notSet"), "info");
    card.append(stateLine);

    const pinBox = (placeholder) => {
      const input = el("input");
      input.type = "password";
      input.inputMode = "numeric";
      input.autocomplete = "off";
      input.maxLength = 6;
      input.placeholder = placeholder;
      input.setAttribute("aria-label", placeholder);
      return input;
    };
    parts.pinFirst = pinBox(translate("pin.newPlaceholder"));
    parts.pinSecond = pinBox(translate("pin.confirmPlaceholder"));
    const boxes = el("div", "toolbar-row");
    boxes.append(parts.pinFirst, parts.pinSecond);
    parts.pinMessage = el("p", "pin-message");
    card.append(boxes, parts.pinMessage);

    const row = el("div", "button-row");
    const setButton = button(translate(security.has_pin ? "pin.change" : "pin.set"), "primary");
    setButton.title = translate(security.has_pin ? "pin.changeTip" : "pin.setTip");
    setButton.dataset.action = "setPin";
    row.append(setButton);
    if (security.has_pin) {
      const clearButton = button(translate("pin.clear"));
      clearButton.title = translate("pin.clearTip");
      clearButton.dataset.action = "clearPin";
      row.append(clearButton);
    }
    card.append(row);

    if (security.has_pin && security.biometric_available) {
      const bio = el("input");
      const field = makeCheckField(translate("pin.useBiometric", { label }), bio);
      bio.checked = Boolean(security.biometric_enabled);
      bio.dataset.setting = "biometric";
      card.append(field);
    }
    parts.pinArea.replaceChildren(card);
  }

  async function redrawPin() {
    parts.slot.saved();
    let security;
    try {
      security = await securityState();
    } catch {
      return;
    }
    update({ security: security ?? {} });
  }

  // ---------------------------------------------------------------- changes

  const onChange = {
    async profile(select) {
      const chosen = select.value;
      try {
        await setActiveProfile(chosen);
      } catch (error) {
        failed(translate("settings.profileChangeFailed", { error: errorText(error) }), translate("settings.pickAgain"));
        showToast(translate("settings.profileChangeFailedToast", { error: errorText(error) }), "error");
        return;
      }
      update({ activeId: chosen });
      tellShell(state.activeId);
      parts.slot.saved();
      showToast(translate("settings.profileChanged"));
    },
    async markSent(box) {
      const wanted = box.checked;
      try {
        await setMarkSentAfterShare(wanted);
      } catch (error) {
        box.checked = !wanted;
        settingFailed(error);
        return;
      }
      update({ markOn: wanted });
      parts.slot.saved();
      showToast(translate(wanted ? "settings.markSentOn" : "settings.markSentOff"));
    },
    async language(select) {
      try {
        await chooseLanguage(select.value);
      } catch (error) {
        fillLanguages();
        settingFailed(error);
        return;
      }
      parts.slot.saved();
      showToast(translate("language.saved"));
    },
    async close(select) {
      const wanted = closeActionOf(select.value);
      try {
        await setUiSetting("close_choice", wanted);
      } catch (error) {
        select.value = state.closeValue;
        settingFailed(error);
        return;
      }
      update({ closeValue: wanted });
      parts.slot.saved();
      showToast(translate("settings.closeSaved"));
    },
    async biometric(box) {
      const wanted = box.checked;
      const label = state.security.biometric_label ?? "";
      try {
        await setBiometric(wanted);
      } catch (error) {
        box.checked = !wanted;
        showStatus(parts.pinMessage, errorText(error), "error");
        showToast(translate("pin.settingKept", { message: errorText(error) }), "error");
        return;
      }
      showToast(translate(wanted ? "pin.biometricOn" : "pin.biometricOff", { label }));
      await redrawPin();
    },
  };

  const onAction = {
    openDocs() {
      openDocsFolder(state.activeId).catch(() => {});
    },
    async setPin(setButton) {
      const { pinFirst: first, pinSecond: second, pinMessage: message } = parts;
      const problem = pinProblem(first.value, second.value);
      if (problem) {
        showStatus(message, problem, "error");
        showToast(translate("pin.sameBoth", { error: problem }), "error");
        return;
      }
      const changing = Boolean(state.security.has_pin);
      const ok = await withBusy(setButton, async () => {
        try {
          await setPin(first.value);
          return true;
        } catch (error) {
          showStatus(message, errorText(error), "error");
          showToast(translate("pin.saveFailedToast", { message: errorText(error) }), "error");
          return false;
        }
      });
      if (!ok) return;
      first.value = "";
      second.value = "";
      showStatus(message, "");
      showToast(translate(changing ? "pin.changedToast" : "pin.setToast"));
      await redrawPin();
    },
    async clearPin(clearButton) {
      const ok = await withBusy(clearButton, async () => {
        try {
          await clearPin();
          return true;
        } catch (error) {
          showStatus(parts.pinMessage, errorText(error), "error");
          showToast(translate("pin.removeFailedToast", { message: errorText(error) }), "error");
          return false;
        }
      });
      if (!ok) return;
      showToast(translate("pin.removedToast"));
      await redrawPin();
    },
    licences() {
      context.navigate?.({ name: "licences" });
    },
  };

  function listen(section) {
    section.addEventListener("change", (event) => {
      const control = event.target instanceof Element ? event.target.closest("[data-setting]") : null;
      if (control && section.contains(control)) onChange[control.dataset.setting]?.(control);
    });
    section.addEventListener("click", (event) => {
      const pressed = event.target instanceof Element ? event.target.closest("button[data-action]") : null;
      if (pressed && section.contains(pressed) && !pressed.disabled) onAction[pressed.dataset.action]?.(pressed);
    });
  }

  async function afterImport() {
    const [list, boot] = await Promise.all([listProfiles(false), appBootstrap()]);
    const readId = boot?.active_profile_id ?? null;
    const changed = readId && readId !== state.activeId;
    update({ profiles: list ?? [], activeId: readId });
    if (changed) tellShell(state.activeId);
  }

  // Redraws what shows the changed state. A new profile list redraws the
  // picker; a new active profile alone keeps the select (and its focus) and
  // only renews the folder button.
  function update(changes) {
    const before = { ...state };
    Object.assign(state, changes);
    if (!parts.section) return;
    if ("profiles" in changes) drawPicker();
    else if (state.activeId !== before.activeId) parts.docsRow.replaceChildren(docsButton());
    if ("activeId" in changes) exchange?.setActiveProfile(state.activeId);
    if ("markOn" in changes) parts.markBox.checked = state.markOn;
    if ("closeValue" in changes) parts.closeSelect.value = state.closeValue;
    if ("security" in changes) drawPinCard();
  }

  async function mount(view) {
    state.profiles = (await listProfiles(false)) ?? [];
    state.security = (await securityState()) ?? {};

    const section = el("section", "settings");
    section.append(el("h2", undefined, translate("settings.title")), makeScreenIntro(introTexts.settings));
    parts.slot = createAutosaveSlot(translate("settings.autosaveStart"));
    parts.slot.element.classList.add("autosave-slot-static");
    section.append(parts.slot.element);

    // ---------------------------------------------------------------- active profile
    const profileCard = makeCard(translate("settings.activeProfile"), translate("settings.activeProfileDescription"));
    profileCard.classList.add("active-profile-card");
    parts.picker = el("div", "profile-picker");
    drawPicker();
    profileCard.append(parts.picker, el("p", "note", translate("firstrun.uninstall")));

    // ---------------------------------------------------------------- updates
    const updateWords = currentUpdateTexts();
    const updateCard = makeCard(updateWords.title, updateWords.description);
    updateCard.classList.add("updates-card");
    const updateSlot = el("div", "update-slot");
    updateCard.append(updateSlot);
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

    // ---------------------------------------------------------------- sharing
    const sharingCard = makeCard(translate("settings.sharing"), translate("settings.sharingDescription"));
    const markBox = el("input");
    const markField = makeCheckField(translate("settings.markSentAfterShare"), markBox);
    markBox.title = translate("settings.markSentTip");
    markBox.dataset.setting = "markSent";
    sharingCard.append(markField);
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
    parts.markBox = markBox;

    // ---------------------------------------------------------------- language
    const languageCard = makeCard(translate("language.settingsTitle"), translate("language.settingsDescription"));
    parts.languageSelect = el("select");
    parts.languageSelect.title = translate("language.settingsTip");
    parts.languageSelect.dataset.setting = "language";
    languageCard.append(selectField(translate("language.settingsTitle"), parts.languageSelect));
    addFieldHint(parts.languageSelect, translate("language.settingsTip"));
    fillLanguages();
    const stopListening = onLanguageChange(() => {
      if (!parts.languageSelect.isConnected) {
        stopListening();
        return;
      }
      fillLanguages();
    });

    // ---------------------------------------------------------------- closing
    const closeCard = makeCard(translate("settings.closeTitle"), translate("settings.closeDescription"));
    parts.closeSelect = el("select");
    parts.closeSelect.title = translate("settings.closeTip");
    parts.closeSelect.dataset.setting = "close";
    try {
      state.closeValue = closeActionOf(await getUiSetting("close_choice"));
    } catch {
      state.closeValue = "ask";
    }
    const closeKeys = { ask: "settings.closeAsk", tray: "settings.closeTray", close: "settings.closeClose" };
    parts.closeSelect.append(...closeChoices.map((c) => option(c, translate(closeKeys[c]), c === state.closeValue)));
    closeCard.append(selectField(translate("settings.closeTitle"), parts.closeSelect));
    addFieldHint(parts.closeSelect, translate("settings.closeTip"));

    // ---------------------------------------------------------------- PIN
    parts.pinArea = el("div", "pin-area");
    drawPinCard();

    // ---------------------------------------------------------------- export and import
    const exchangeArea = el("div", "exchange-area");

    // ---------------------------------------------------------------- licences
    const licencesCard = makeCard(translate("licences.title"), translate("licences.cardDescription"));
    licencesCard.classList.add("licences-card");
    const licencesRow = el("div", "button-row");
    const licencesButton = button(translate("licences.view"));
    licencesButton.title = translate("licences.viewTip");
    licencesButton.dataset.action = "licences";
    licencesRow.append(licencesButton);
    licencesCard.append(licencesRow);

    section.append(profileCard, updateCard, sharingCard, languageCard, closeCard, parts.pinArea, exchangeArea, licencesCard);
    parts.section = section;
    listen(section);
    view.replaceChildren(section);
    exchange = exportImportCard(exchangeArea, {
      activeProfileId: state.activeId, onApplied: afterImport, takeHandOver: context.takeHandOver,
    });
  }

  return { state, mount, update };
}

export async function renderSettings(view, context) {
  const card = settingsCard(context);
  await card.mount(view);
  return card;
}

registerScreen("settings", renderSettings);
