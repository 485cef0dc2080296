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

export async function renderSettings(view, context) {
  const profiles = await listProfiles(false);
  const security = await securityState();
  let activeId = context.activeProfileId ?? null;
  const tellShell = (id) => context.onActiveProfile?.(id);

  const section = el("section", "settings");
  section.append(el("h2", undefined, translate("settings.title")), makeScreenIntro(introTexts.settings));
  const slot = createAutosaveSlot(translate("settings.autosaveStart"));
  slot.element.classList.add("autosave-slot-static");
  section.append(slot.element);
  const failed = (message, fix) => slot.failed(message, fix);

  // ---------------------------------------------------------------- active profile
  const profileCard = makeCard(translate("settings.activeProfile"), translate("settings.activeProfileDescription"));
  profileCard.classList.add("active-profile-card");
  const picker = el("div", "profile-picker");
  let exchange = null;

  function docsButton() {
    const b = button(translate("settings.openDocs"));
    b.title = translate("settings.openDocsTip");
    b.disabled = !activeId;
    const id = activeId;
    b.addEventListener("click", () => {
      openDocsFolder(id).catch(() => {});
    });
    return b;
  }

  function drawPicker(list) {
    const select = el("select");
    const label = selectField(translate("settings.activeProfile"), select);
    if (list.length === 0) {
      select.append(option("", translate("settings.noProfilesOption"), true));
      select.disabled = true;
    } else {
      for (const p of list) select.append(option(p.id, p.display_name || translate("profiles.untitled"), p.id === activeId));
    }
    addFieldHint(select, translate(list.length === 0 ? "settings.hintNoProfiles" : "settings.hintProfile"));
    const row = el("div", "button-row");
    row.append(docsButton());
    select.addEventListener("change", async () => {
      const chosen = select.value;
      try {
        await setActiveProfile(chosen);
      } catch (error) {
        failed(translate("settings.profileChangeFailed", { error: errorText(error) }), translate("settings.pickAgain"));
        showToast(translate("settings.profileChangeFailedToast", { error: errorText(error) }), "error");
        return;
      }
      activeId = chosen;
      exchange?.setActiveProfile(activeId);
      row.replaceChildren(docsButton());
      tellShell(activeId);
      slot.saved();
      showToast(translate("settings.profileChanged"));
    });
    picker.replaceChildren(label, row);
  }
  drawPicker(profiles ?? []);
  profileCard.append(picker, el("p", "note", translate("firstrun.uninstall")));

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
  sharingCard.append(markField);
  // The hint stands under the whole check field but describes the box.
  const markHint = addFieldHint(markField, translate("settings.markSentTip"));
  markField.removeAttribute("aria-describedby");
  markBox.setAttribute("aria-describedby", markHint.id);
  let markOn = true;
  try {
    markOn = (await getMarkSentAfterShare()) !== false;
  } catch {
    markOn = true;
  }
  markBox.checked = markOn;
  markBox.addEventListener("change", async () => {
    const wanted = markBox.checked;
    try {
      await setMarkSentAfterShare(wanted);
    } catch (error) {
      markBox.checked = !wanted;
      failed(translate("settings.saveFailed", { error: errorText(error) }), translate("settings.boxPutBack"));
      showToast(translate("settings.saveSettingFailedToast", { error: errorText(error) }), "error");
      return;
    }
    slot.saved();
    showToast(translate(wanted ? "settings.markSentOn" : "settings.markSentOff"));
  });

  // ---------------------------------------------------------------- language
  const languageCard = makeCard(translate("language.settingsTitle"), translate("language.settingsDescription"));
  const languageSelect = el("select");
  languageSelect.title = translate("language.settingsTip");
  const languageLabel = selectField(translate("language.settingsTitle"), languageSelect);
  languageCard.append(languageLabel);
  addFieldHint(languageSelect, translate("language.settingsTip"));
  function fillLanguages() {
    const options = languageOptions(languageChoice(), systemLanguageTag(), (language) =>
      translate("language.followSystem", { language }));
    languageSelect.replaceChildren(...options.map((o) => option(o.value, o.label, o.selected)));
  }
  fillLanguages();
  const stopListening = onLanguageChange(() => {
    if (!languageSelect.isConnected) {
      stopListening();
      return;
    }
    fillLanguages();
  });
  languageSelect.addEventListener("change", async () => {
    try {
      await chooseLanguage(languageSelect.value);
    } catch (error) {
      fillLanguages();
      failed(translate("settings.saveFailed", { error: errorText(error) }), translate("settings.boxPutBack"));
      showToast(translate("settings.saveSettingFailedToast", { error: errorText(error) }), "error");
      return;
    }
    slot.saved();
    showToast(translate("language.saved"));
  });

  // ---------------------------------------------------------------- closing
  const closeCard = makeCard(translate("settings.closeTitle"), translate("settings.closeDescription"));
  const closeSelect = el("select");
  closeSelect.title = translate("settings.closeTip");
  let closeValue = "ask";
  try {
    closeValue = closeActionOf(await getUiSetting("close_choice"));
  } catch {
    closeValue = "ask";
  }
  const closeKeys = { ask: "settings.closeAsk", tray: "settings.closeTray", close: "settings.closeClose" };
  closeSelect.append(...closeChoices.map((c) => option(c, translate(closeKeys[c]), c === closeValue)));
  closeCard.append(selectField(translate("settings.closeTitle"), closeSelect));
  addFieldHint(closeSelect, translate("settings.closeTip"));
  closeSelect.addEventListener("change", async () => {
    const wanted = closeActionOf(closeSelect.value);
    try {
      await setUiSetting("close_choice", wanted);
    } catch (error) {
      closeSelect.value = closeValue;
      failed(translate("settings.saveFailed", { error: errorText(error) }), translate("settings.boxPutBack"));
      showToast(translate("settings.saveSettingFailedToast", { error: errorText(error) }), "error");
      return;
    }
    closeValue = wanted;
    slot.saved();
    showToast(translate("settings.closeSaved"));
  });

  // ---------------------------------------------------------------- PIN
  const pinArea = el("div", "pin-area");
  async function redrawPin() {
    slot.saved();
    let state;
    try {
      state = await securityState();
    } catch {
      return;
    }
    drawPinCard(pinArea, state ?? {});
  }
  function drawPinCard(container, state) {
    const label = state.biometric_label ?? "";
    const card = makeCard(translate("pin.title"));
    card.classList.add("pin-control");
    card.append(el("p", "note", translate("pin.disclosure")));
    // Where this system has no biometric unlock, the switch is not offered
    // and the way back from a forgotten PIN is the one that works here.
    if (!state.biometric_available) card.append(el("p", "note", translate("lock.forgotHere")));
    const stateLine = el("p");
    setStatusQuietly(stateLine, translate(state.has_pin ? "pin.isSet" : "pin.notSet"), "info");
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
    const first = pinBox(translate("pin.newPlaceholder"));
    const second = pinBox(translate("pin.confirmPlaceholder"));
    const boxes = el("div", "toolbar-row");
    boxes.append(first, second);
    const message = el("p", "pin-message");
    card.append(boxes, message);

    const row = el("div", "button-row");
    const setButton = button(translate(state.has_pin ? "pin.change" : "pin.set"), "primary");
    setButton.title = translate(state.has_pin ? "pin.changeTip" : "pin.setTip");
    row.append(setButton);
    setButton.addEventListener("click", async () => {
      const problem = pinProblem(first.value, second.value);
      if (problem) {
        showStatus(message, problem, "error");
        showToast(translate("pin.sameBoth", { error: problem }), "error");
        return;
      }
      const changing = Boolean(state.has_pin);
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
    });
    if (state.has_pin) {
      const clearButton = button(translate("pin.clear"));
      clearButton.title = translate("pin.clearTip");
      row.append(clearButton);
      clearButton.addEventListener("click", async () => {
        const ok = await withBusy(clearButton, async () => {
          try {
            await clearPin();
            return true;
          } catch (error) {
            showStatus(message, errorText(error), "error");
            showToast(translate("pin.removeFailedToast", { message: errorText(error) }), "error");
            return false;
          }
        });
        if (!ok) return;
        showToast(translate("pin.removedToast"));
        await redrawPin();
      });
    }
    card.append(row);

    if (state.has_pin && state.biometric_available) {
      const bio = el("input");
      const field = makeCheckField(translate("pin.useBiometric", { label }), bio);
      bio.checked = Boolean(state.biometric_enabled);
      card.append(field);
      bio.addEventListener("change", async () => {
        const wanted = bio.checked;
        try {
          await setBiometric(wanted);
        } catch (error) {
          bio.checked = !wanted;
          showStatus(message, errorText(error), "error");
          showToast(translate("pin.settingKept", { message: errorText(error) }), "error");
          return;
        }
        showToast(translate(wanted ? "pin.biometricOn" : "pin.biometricOff", { label }));
        await redrawPin();
      });
    }
    container.replaceChildren(card);
  }
  drawPinCard(pinArea, security ?? {});

  // ---------------------------------------------------------------- export and import
  const exchangeArea = el("div", "exchange-area");
  async function afterImport() {
    const [list, boot] = await Promise.all([listProfiles(false), appBootstrap()]);
    const readId = boot?.active_profile_id ?? null;
    const changed = readId && readId !== activeId;
    activeId = readId;
    drawPicker(list ?? []);
    exchange?.setActiveProfile(activeId);
    if (changed) tellShell(activeId);
  }

  // ---------------------------------------------------------------- licences
  const licencesCard = makeCard(translate("licences.title"), translate("licences.cardDescription"));
  licencesCard.classList.add("licences-card");
  const licencesRow = el("div", "button-row");
  const licencesButton = button(translate("licences.view"));
  licencesButton.title = translate("licences.viewTip");
  licencesButton.addEventListener("click", () => context.navigate?.({ name: "licences" }));
  licencesRow.append(licencesButton);
  licencesCard.append(licencesRow);

  section.append(profileCard, updateCard, sharingCard, languageCard, closeCard, pinArea, exchangeArea, licencesCard);
  view.replaceChildren(section);
  exchange = exportImportCard(exchangeArea, {
    activeProfileId: activeId, onApplied: afterImport, takeHandOver: context.takeHandOver,
  });
}

registerScreen("settings", renderSettings);
