// The window's close: unsaved changes are asked about first, then the
// stored choice (keep running in the tray, or close) is followed or asked
// for, with the choice to remember it.

import { currentWindow } from "../core/bridge.js";
import { closeActionOf } from "./appcommands.js";
import { getUiSetting, keepInTray, setUiSetting } from "../core/client.js";
import { translate } from "../core/text.js";
import { confirmLeaveForClose, hasUnsavedChanges, makeCheckField, openDialog, settlePendingSaves, showToast } from "../widgets/widgets.js";

function askClose() {
  const remember = document.createElement("input");
  const field = makeCheckField(translate("close.remember"), remember);
  field.title = translate("close.rememberTip");
  return openDialog({
    label: translate("close.dialogLabel"),
    title: translate("close.title"),
    body: translate("close.body"),
    content: field,
    buttons: [
      { value: "tray", label: translate("close.tray"), tip: translate("close.trayTip"), primary: true },
      { value: "close", label: translate("close.close"), tip: translate("close.closeTip") },
      { value: "stay", label: translate("common.cancel"), tip: translate("close.cancelTip") },
    ],
    cancelValue: "stay",
    focus: "tray",
  }).then(async (action) => {
    if (action !== "stay" && remember.checked) {
      try {
        await setUiSetting({ key: "close_choice", value: action });
      } catch {
        // Not remembered: the dialog simply asks again next time.
      }
    }
    return action;
  });
}

export async function closeAction() {
  const mayGo = !hasUnsavedChanges() || (await confirmLeaveForClose());
  if (!mayGo) return "stay";
  let choice = null;
  try {
    choice = await getUiSetting({ key: "close_choice" });
  } catch {
    choice = null;
  }
  const action = closeActionOf(choice);
  return action === "ask" ? askClose() : action;
}

export async function onCloseRequested(event) {
  event.preventDefault();
  try {
    // Typing still on its autosave timer leaves now, while the question
    // is asked; the window goes only once it is answered. A failed save
    // keeps the window open once, with the reason.
    const saved = settlePendingSaves();
    const action = await closeAction();
    if (action === "stay") return;
    if (!(await saved)) {
      showToast(translate("close.saveFailed"), "error");
      return;
    }
    if (action === "tray") await keepInTray();
    else if (action === "close") await currentWindow.destroy();
  } catch (error) {
    showToast(translate("close.failed", { error }), "error");
  }
}
