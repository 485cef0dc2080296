// The page's main sequence: the boot, the four app states, files opened
// with the application, the application commands and the window's close.

import { closeAction, onCloseRequested } from "./appclose.js";
import { fileInbox } from "./appinbox.js";
import { commandRunner } from "./apprun.js";
import { currentWindow, listen } from "../core/bridge.js";
import { appBootstrap, events, isAppCommand, markFirstRunSeen, recurringSweep, securityState } from "../core/client.js";
import { startLanguage } from "../core/language.js";
import { watchStartMoves } from "./startmoves.js";
import { translate } from "../core/text.js";
import { showToast } from "../widgets/widgets.js";
import { lockScreen, sampleLetterheadFlow, welcomeScreen } from "./welcome.js";

function drawWelcome(shell, enterReady) {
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

export function createApp(shell) {
  const state = { phase: "starting", readyEntered: false, sweepAsked: false };
  const inbox = fileInbox(shell, state);
  const { runCommand, onKeyDown } = commandRunner(shell, state);

  async function enterReady() {
    // Out of the welcome or the lock screen, the user's own step opens the
    // first screen, which says its name; a plain start does not.
    const named = state.phase === "welcome" || state.phase === "locked";
    state.readyEntered = true;
    state.phase = "ready";
    shell.menu.setInert(false);
    shell.setLocked(false);
    shell.sidebar().refreshQuickLinks();
    shell.becomeReady();
    await shell.renderRoute(shell.currentRoute(), { named });
    await inbox.openHeld();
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
      drawWelcome(shell, enterReady);
      shell.setWelcomeRedraw(() => {
        if (state.phase === "welcome") drawWelcome(shell, enterReady);
      });
      inbox.tellHeld();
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
      inbox.tellHeld();
    } else {
      await afterUnlock(true);
    }
  }

  async function start() {
    window.addEventListener("keydown", onKeyDown, true);
    listen(events.appCommand, (payload) => {
      if (isAppCommand(payload)) runCommand(payload);
    }).catch(() => undefined);
    watchStartMoves().catch(() => undefined);
    // Files opened with the program are asked for beside the boot's own
    // commands: whichever phase they arrive in holds or opens them.
    const filesWired = inbox.wire();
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
    receiveFile: inbox.receiveFile,
    enterReady,
    afterUnlock,
    closeAction,
    waiting: inbox.waiting,
  };
}
