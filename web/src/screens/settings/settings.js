// The settings screen: the active profile, updates, sharing, language, the
// close choice, the app PIN, export and import, and the way to the licences.
// Every choice saves the moment it is made and reports in the autosave slot;
// a control whose save failed goes back to what is stored. The cards are in
// settingscards.js and pincard.js, the export and import card in
// exchange.js, the rules in settingsrules.js.

import { appBootstrap, listProfiles, securityState } from "../../core/client.js";
import { exportImportCard } from "./exchange.js";
import { mountPinCard } from "./pincard.js";
import {
  mountCloseCard, mountLanguageCard, mountLicencesCard, mountProfileCard, mountSharingCard, mountUpdatesCard,
} from "./settingscards.js";
import { errorText } from "./settingsrules.js";
import { translate } from "../../core/text.js";
import { createAutosaveSlot, introTexts, makeScreenIntro, showToast } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

// The screen as a card: `mount` reads what is stored and draws, `update`
// takes changed state and redraws only the parts that show it.
export function settingsCard(context) {
  const state = { profiles: [], activeId: context.activeProfileId ?? null, security: {}, markOn: true, closeValue: "ask" };
  // The section once it is drawn, the autosave slot, and the cards that
  // show the state.
  const parts = { section: null, slot: null, cards: [] };
  let exchange = null;
  const tellShell = (id) => context.onActiveProfile?.(id);

  async function afterImport() {
    const [list, boot] = await Promise.all([listProfiles({ includeArchived: false }), appBootstrap()]);
    const readId = boot?.active_profile_id ?? null;
    const changed = readId && readId !== state.activeId;
    update({ profiles: list ?? [], activeId: readId });
    if (changed) tellShell(state.activeId);
  }

  // Redraws what shows the changed state: the profile card its picker or
  // folder button, the export and import card its profile, and the sharing,
  // close and PIN cards their controls.
  function update(changes) {
    const before = { ...state };
    Object.assign(state, changes);
    if (!parts.section) return;
    const [profileCard, ...others] = parts.cards;
    profileCard.update(changes, before);
    if ("activeId" in changes) exchange?.setActiveProfile(state.activeId);
    for (const card of others) card.update(changes, before);
  }

  async function mount(view) {
    state.profiles = (await listProfiles({ includeArchived: false })) ?? [];
    state.security = (await securityState()) ?? {};

    const section = el("section", "settings");
    section.append(el("h2", undefined, translate("settings.title")), makeScreenIntro(introTexts.settings));
    parts.slot = createAutosaveSlot(translate("settings.autosaveStart"));
    parts.slot.element.classList.add("autosave-slot-static");
    section.append(parts.slot.element);
    const slot = parts.slot;
    const ctx = {
      state, update, slot, tellShell, navigate: (route) => context.navigate?.(route),
      settingFailed(error) {
        slot.failed(translate("settings.saveFailed", { error: errorText(error) }), translate("settings.boxPutBack"));
        showToast(translate("settings.saveSettingFailedToast", { error: errorText(error) }), "error");
      },
    };

    const profileCard = mountProfileCard(section, ctx);
    mountUpdatesCard(section);
    const sharingCard = await mountSharingCard(section, ctx);
    mountLanguageCard(section, ctx);
    const closeCard = await mountCloseCard(section, ctx);
    const pinCard = mountPinCard(section, ctx);
    const exchangeArea = el("div", "exchange-area");
    section.append(exchangeArea);
    mountLicencesCard(section, ctx);

    parts.cards = [profileCard, sharingCard, closeCard, pinCard];
    parts.section = section;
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
