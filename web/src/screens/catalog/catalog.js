// The line catalogue of one profile: lines the user adds to documents
// often. Prices and rates are typed as text and read by the back end's
// line-amount parser in the profile's currency.

import { newId } from "../../core/client.js";
import { mountCatalogEditor } from "./catalogeditor.js";
import { mountCatalogList } from "./cataloglist.js";
import { translate } from "../../core/text.js";
import { dropLeaveGuard, guardedNavigate, makeScreenIntro, showStatus } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

export function newCatalogLine(profileId) {
  return { id: newId(), profile_id: profileId, description: "", unit_price: 0 };
}

export async function renderCatalog(view, { profileId, profileName, currency }) {
  const title = el("h2", undefined, translate("catalog.screenTitle", { profile: profileName ?? "" }));
  const screenStatus = el("p", "screen-status");
  const listArea = el("div", "catalog-list");
  const editorArea = el("div", "catalog-editor");
  const blank = () => newCatalogLine(profileId);

  const openEditor = (line, fresh) =>
    guardedNavigate(async () => {
      showStatus(screenStatus, "");
      await editor.update({ line, fresh });
    });
  const list = mountCatalogList(listArea, { profileId, profileName, currency, newLine: blank, onOpen: openEditor });
  const editor = mountCatalogEditor(editorArea, {
    currency,
    newLine: blank,
    // The editor stays as it was; the reason is said above the list.
    onProblem: (text) => showStatus(screenStatus, text, "error"),
    async onSaved(line, wasNew) {
      if (wasNew) {
        editor.update({ line: null });
        dropLeaveGuard();
        showStatus(screenStatus, translate("common.saved"), "ok");
        await list.update({ highlight: line.id }).catch(() => {});
      } else {
        await list.update().catch(() => {});
      }
    },
  });

  view.replaceChildren(title, makeScreenIntro(translate("intro.catalog")), screenStatus, listArea, editorArea);
  await list.update();
}
