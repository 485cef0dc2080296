// The parties of one profile: find them by name, archive and restore them,
// write a statement of account, and the editor in which one is made or
// changed.

import { newId } from "../../core/client.js";
import { mountPartyEditor } from "./partyeditor.js";
import { mountPartyList } from "./partylist.js";
import { translate } from "../../core/text.js";
import { dropLeaveGuard, guardedNavigate, makeScreenIntro, showStatus } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

export function newParty(profileId) {
  return { id: newId(), profile_id: profileId, name: "", address: {}, archived: false };
}

export async function renderParties(view, { profileId, profileName }) {
  const title = el("h2", undefined, translate("party.screenTitle", { profile: profileName ?? "" }));
  const screenStatus = el("p", "screen-status");
  const listArea = el("div", "party-list");
  const editorArea = el("div", "party-editor");
  const blank = () => newParty(profileId);

  const openEditor = (party, fresh) =>
    guardedNavigate(() => {
      showStatus(screenStatus, "");
      editor.update({ party, fresh });
    });
  const list = mountPartyList(listArea, { profileId, profileName, newParty: blank, onOpen: openEditor });
  const editor = mountPartyEditor(editorArea, {
    newParty: blank,
    async onSaved(party, wasNew) {
      if (wasNew) {
        editor.update({ party: null });
        dropLeaveGuard();
        showStatus(screenStatus, translate("common.saved"), "ok");
        await list.update({ highlight: party.id }).catch(() => {});
      } else {
        await list.update().catch(() => {});
      }
    },
  });

  view.replaceChildren(title, makeScreenIntro(translate("intro.parties")), screenStatus, listArea, editorArea);
  await list.update();
}
