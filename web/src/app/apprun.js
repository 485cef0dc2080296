// The application commands as they run: from the menu, the tray or a
// shortcut, each refused while the app's state does not allow it.

import { commandRefusal, shortcutCommand } from "./appcommands.js";
import { getDocument } from "../core/client.js";
import { printIssuedPdf, printNotice } from "../widgets/issued.js";
import { translate } from "../core/text.js";
import { showToast } from "../widgets/widgets.js";

// A command's answer is said at once: the user pressed its key or chose it
// from a menu and waits for it, and only what is said urgently reaches the
// desktop's screen reader.
const answer = (text, kind) => showToast(text, kind, { politeness: "assertive" });

// `state.phase` says whether a command may run now.
export function commandRunner(shell, state) {
  async function printCommand() {
    const route = shell.currentRoute();
    let doc = null;
    if (route.name === "document" && route.id) {
      try {
        doc = await getDocument({ id: route.id });
      } catch {
        doc = null;
      }
    }
    if (!doc) return answer(translate("command.printNothing"), "info");
    if (doc.status === "draft") return answer(translate("command.printDraft"), "info");
    if (doc.duplicate_flag) return answer(translate("command.printImported"), "info");
    const button = shell.view.querySelector('button[data-command="print"]');
    if (button) {
      if (button.disabled) answer(translate("print.busy"), "info");
      else button.click();
      return undefined;
    }
    const result = await printIssuedPdf(doc.id, doc.number_text ?? "");
    const { text, kind } = printNotice(result);
    answer(text, kind);
    return undefined;
  }

  async function runCommandNow(command) {
    switch (command) {
      case "new-document":
        return shell.sidebar().newDocument();
      case "check-document":
        return shell.showRouteOrRefresh({ name: "check" }, () =>
          answer(translate("command.checkShown"), "info"));
      case "register": {
        const profileId = await shell.activeProfileId();
        if (!profileId) {
          answer(translate("command.registerNoProfile"), "info");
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
      answer(translate(refusal), "info");
      return;
    }
    try {
      await runCommandNow(command);
    } catch (error) {
      answer(translate("command.failed", { error }), "error");
    }
  }

  function onKeyDown(event) {
    const command = shortcutCommand(event);
    if (!command) return;
    event.preventDefault();
    event.stopPropagation();
    runCommand(command);
  }

  return { runCommand, onKeyDown };
}
