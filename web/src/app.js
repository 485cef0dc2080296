// The page's main sequence: the boot, the four app states, files opened
// with the application, the application commands and the window's close.

import { currentWindow, listen } from "./bridge.js";
import { fileNameOf, shortcutCommand } from "./appcommands.js";
import {
  appBootstrap, events, getDocument, getUiSetting, isAppCommand, isOpenedFile, keepInTray, markFirstRunSeen,
  openedFiles, recurringSweep, securityState, setUiSetting,
} from "./client.js";
import { printIssuedPdf, printNotice } from "./issued.js";
import { startLanguage } from "./language.js";
import { translate } from "./text.js";
import { confirmLeaveForClose, hasUnsavedChanges, makeCheckField, openDialog, settlePendingSaves, showToast } from "./widgets.js";
import { lockScreen, sampleLetterheadFlow, welcomeScreen } from "./welcome.js";

export const phases = Object.freeze(["starting", "welcome", "locked", "ready"]);

const refusals = { starting: "command.starting", welcome: "command.finishWelcome", locked: "command.unlockFirst" };

export function commandRefusal(phase) {
  return refusals[phase] ?? null;
}

export function closeActionOf(choice) {
  return choice === "tray" || choice === "close" ? choice : "ask";
}

export function createApp(shell) {
  const state = { phase: "starting", readyEntered: false, sweepAsked: false };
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

  async function enterReady() {
    state.readyEntered = true;
    state.phase = "ready";
    shell.menu.setInert(false);
    shell.setLocked(false);
    shell.sidebar().refreshQuickLinks();
    shell.becomeReady();
    await shell.renderRoute(shell.currentRoute());
    untold.length = 0;
    for (const file of waiting.splice(0)) await openFile(file);
  }

  // A locked back end answers no stored language, so it is read again once
  // unlocked; a start that was never locked read it already.
  async function afterUnlock(languageRead = false) {
    if (!languageRead) {
      await startLanguage();
      shell.writeTexts();
    }
    if (!state.sweepAsked) {
      state.sweepAsked = true;
      try {
        await recurringSweep();
      } catch {
        // The home screen shows what the sweep made; a failed sweep shows nothing.
      }
    }
    await enterReady();
  }

  function drawWelcome() {
    welcomeScreen(
      shell.view,
      async () => {
        try {
          await markFirstRunSeen();
        } catch (error) {
          showToast(translate("command.failed", { error }), "error");
          return;
        }
        await enterReady();
      },
      async () => {
        const ok = await sampleLetterheadFlow(shell.navigate);
        if (ok) await enterReady();
        return ok;
      },
    );
  }

  async function boot() {
    // The bootstrap does not depend on the language, so both are asked at
    // once; a failed bootstrap is reported once the texts are in place.
    const booting = appBootstrap();
    booting.catch(() => undefined);
    await startLanguage();
    shell.writeTexts();
    performance.mark("qv-skeleton-filled");
    const boot = await booting;
    // A start straight to the ready shell draws its first screen with this
    // answer rather than asking for it again.
    shell.setCachedActiveProfile(boot.active_profile_id, { fresh: !boot.first_run && !boot.locked });
    if (boot.first_run) {
      state.phase = "welcome";
      drawWelcome();
      shell.setWelcomeRedraw(() => {
        if (state.phase === "welcome") drawWelcome();
      });
      tellHeld();
    } else if (boot.locked) {
      state.phase = "locked";
      shell.menu.setInert(true);
      let security = {};
      try {
        security = (await securityState()) ?? {};
      } catch {
        security = {};
      }
      lockScreen(
        shell.view, afterUnlock, Number(security.backoff_remaining_secs ?? 0),
        security.biometric_enabled ?? false, security.biometric_available ?? false, security.biometric_label,
      );
      tellHeld();
    } else {
      await afterUnlock(true);
    }
  }

  // ------------------------------------------------------------ commands

  async function printCommand() {
    const route = shell.currentRoute();
    let doc = null;
    if (route.name === "document" && route.id) {
      try {
        doc = await getDocument(route.id);
      } catch {
        doc = null;
      }
    }
    if (!doc) return showToast(translate("command.printNothing"), "info");
    if (doc.status === "draft") return showToast(translate("command.printDraft"), "info");
    if (doc.duplicate_flag) return showToast(translate("command.printImported"), "info");
    const button = shell.view.querySelector('button[data-command="print"]');
    if (button) {
      if (button.disabled) showToast(translate("print.busy"), "info");
      else button.click();
      return undefined;
    }
    const result = await printIssuedPdf(doc.id, doc.number_text ?? "");
    const { text, kind } = printNotice(result);
    showToast(text, kind);
    return undefined;
  }

  async function runCommandNow(command) {
    switch (command) {
      case "new-document":
        return shell.sidebar().newDocument();
      case "check-document":
        return shell.showRouteOrRefresh({ name: "check" }, () =>
          showToast(translate("command.checkShown"), "info"));
      case "register": {
        const profileId = await shell.activeProfileId();
        if (!profileId) {
          showToast(translate("command.registerNoProfile"), "info");
          return shell.showRouteOrRefresh({ name: "profiles" });
        }
        return shell.showRouteOrRefresh({ name: "records" }, () => shell.setHandOver("register-focus", "1"));
      }
      case "print":
        return printCommand();
      default:
        return undefined;
    }
  }

  async function runCommand(command) {
    const refusal = commandRefusal(state.phase);
    if (refusal) {
      showToast(translate(refusal), "info");
      return;
    }
    try {
      await runCommandNow(command);
    } catch (error) {
      showToast(translate("command.failed", { error }), "error");
    }
  }

  function onKeyDown(event) {
    const command = shortcutCommand(event);
    if (!command) return;
    event.preventDefault();
    event.stopPropagation();
    runCommand(command);
  }

  // ------------------------------------------------------------ closing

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
          await setUiSetting("close_choice", action);
        } catch {
          // Not remembered: the dialog simply asks again next time.
        }
      }
      return action;
    });
  }

  async function closeAction() {
    const mayGo = !hasUnsavedChanges() || (await confirmLeaveForClose());
    if (!mayGo) return "stay";
    let choice = null;
    try {
      choice = await getUiSetting("close_choice");
    } catch {
      choice = null;
    }
    const action = closeActionOf(choice);
    return action === "ask" ? askClose() : action;
  }

  async function onCloseRequested(event) {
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

  // ------------------------------------------------------------ start

  async function wireOpenedFiles() {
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

  async function start() {
    window.addEventListener("keydown", onKeyDown, true);
    listen(events.appCommand, (payload) => {
      if (isAppCommand(payload)) runCommand(payload);
    }).catch(() => undefined);
    // Files opened with the program are asked for beside the boot's own
    // commands: whichever phase they arrive in holds or opens them.
    const filesWired = wireOpenedFiles();
    currentWindow.onCloseRequested(onCloseRequested);
    try {
      await boot();
    } catch (error) {
      if (performance.getEntriesByName("qv-skeleton-filled").length === 0) performance.mark("qv-skeleton-filled");
      shell.view.replaceChildren();
      const p = document.createElement("p");
      p.className = "error";
      p.textContent = translate("main.startFailed", { error: String(error) });
      shell.view.append(p);
    }
    await filesWired;
  }

  return {
    state,
    start,
    runCommand,
    receiveFile,
    enterReady,
    afterUnlock,
    closeAction,
    waiting,
  };
}
