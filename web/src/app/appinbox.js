// Files opened with the application: a PDF to check or a data pack to
// restore. They open at once once the app is ready; before that they are
// held, and told as held once the welcome or the lock screen shows.

import { fileNameOf } from "./appcommands.js";
import { events, isOpenedFile, openedFiles } from "../core/client.js";
import { listen } from "../core/bridge.js";
import { translate } from "../core/text.js";
import { showToast } from "../widgets/widgets.js";

// `state.phase` says whether a file opens now or waits.
export function fileInbox(shell, state) {
  const waiting = [];
  const untold = [];

  function tellHeld() {
    const key = state.phase === "welcome" ? "fileopen.heldWelcome" : "fileopen.heldLocked";
    for (const file of untold.splice(0)) showToast(translate(key, { file: fileNameOf(file.path) }), "info");
  }

  function openFile(file) {
    if (file.kind === "check") {
      return shell.showRouteOrRefresh({ name: "check" }, () => shell.setHandOver("check-path", file.path));
    }
    return shell.showRouteOrRefresh({ name: "settings" }, () => shell.setHandOver("restore-path", file.path));
  }

  async function receiveFile(file) {
    if (state.phase === "ready") {
      await openFile(file);
      return;
    }
    waiting.push(file);
    if (state.phase === "starting") untold.push(file);
    else {
      const key = state.phase === "welcome" ? "fileopen.heldWelcome" : "fileopen.heldLocked";
      showToast(translate(key, { file: fileNameOf(file.path) }), "info");
    }
  }

  // Opens, in the order they came, the files held until the app was ready.
  async function openHeld() {
    untold.length = 0;
    for (const file of waiting.splice(0)) await openFile(file);
  }

  async function wire() {
    try {
      await listen(events.openFile, (payload) => {
        if (isOpenedFile(payload)) receiveFile({ kind: payload.kind, path: payload.path });
      });
      const items = await openedFiles();
      for (const item of Array.isArray(items) ? items : []) {
        if (isOpenedFile(item)) await receiveFile({ kind: item.kind, path: item.path });
      }
    } catch {
      // Files that cannot be asked for now arrive again by their event.
    }
  }

  return { waiting, tellHeld, receiveFile, openHeld, wire };
}
