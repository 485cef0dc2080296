// The check screen: is this PDF, or this printed page, one that was issued
// on this device? A file is picked, dropped or handed over by the system;
// a printed page is checked by its number and check code. Nothing is
// changed by any check.

import { currentWebview } from "../../core/bridge.js";
import { keptSubscription, pageState } from "../../core/pagestate.js";
import { mountCheckCode, mountCheckFile } from "./checkcards.js";
import { translate } from "../../core/text.js";
import { makeScreenIntro } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

// The subscription to dropped files is the page state's (pageState.checkDrop,
// written here alone): a new drawing ends the old one.
export async function drawCheckScreen(view, context) {
  view.replaceChildren();
  pageState.checkDrop?.end();
  pageState.checkDrop = null;

  const section = el("section", "check-document");
  section.append(el("h2", undefined, translate("check.title")), makeScreenIntro(translate("check.intro")));
  const fileCard = mountCheckFile(section);

  function onDrop(event) {
    if (!section.isConnected) return;
    const dropped = event?.type === "drop" && Array.isArray(event.paths) && event.paths.length > 0;
    fileCard.update({ dragOver: event?.type === "over", path: dropped ? event.paths[0] : undefined });
  }
  pageState.checkDrop = keptSubscription(() => currentWebview.onDragDropEvent(onDrop));

  mountCheckCode(section);
  view.append(section);

  const handed = context?.takeHandOver?.("check-path");
  if (typeof handed === "string" && handed !== "") await fileCard.update({ path: handed });
}
