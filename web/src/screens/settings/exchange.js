// The settings screen's "Export and import" card: a setup or full pack saved
// through the save dialog, and a pack read back, shown as a plan of what it
// would change (importplan.js), and applied only when the user says so. The
// rules are in exchangerules.js.

import { screenResultPending } from "../../core/a11y.js";
import { dialog } from "../../core/bridge.js";
import { exportPack, exportSetup, inspectImport } from "../../core/client.js";
import { localDateText } from "../../core/dates.js";
import { errorText, exportedText, fileNameOf } from "./exchangerules.js";
import { drawImportPlan } from "./importplan.js";
import { translate } from "../../core/text.js";
import { makeCard, showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";
import { withPackProgress } from "../../widgets/packprogress.js";

function chosenPath(answer) {
  const path = Array.isArray(answer) ? answer[0] : answer;
  return typeof path === "string" && path !== "" ? path : null;
}

// The export block: its two buttons, held while no profile is active.
function exportBlock() {
  const block = el("div", "export-block");
  const setupButton = button(translate("export.setup"));
  setupButton.title = translate("export.setupTip");
  const packButton = button(translate("export.pack"));
  packButton.title = translate("export.packTip");
  const row = el("div", "button-row");
  row.append(setupButton, packButton);
  const note = el("p", "note export-note");
  block.append(el("h4", undefined, translate("export.exportHeading")), row, note);
  return { block, setupButton, packButton, note };
}

// The import block: the button that chooses a pack, the plan and the note.
function importBlock() {
  const block = el("div", "import-block");
  const chooseButton = button(translate("export.chooseFile"));
  chooseButton.title = translate("export.chooseFileTip");
  const row = el("div", "button-row");
  row.append(chooseButton);
  const planArea = el("div", "plan-area");
  const note = el("p", "note import-note");
  block.append(el("h4", undefined, translate("export.importHeading")), row, planArea, note);
  return { block, chooseButton, planArea, note };
}

// Draws the card into `container`; answers {setActiveProfile}. Its buttons
// answer through one click listener on the card.
export function exportImportCard(container, { activeProfileId, onApplied, takeHandOver }) {
  let profileId = activeProfileId ?? null;
  const card = makeCard(translate("export.cardTitle"), translate("export.cardDescription"));
  card.classList.add("export-import");
  const exporting = exportBlock();
  const importing = importBlock();
  const { setupButton, packButton } = exporting;
  const { chooseButton, planArea } = importing;

  const setProfileButtons = () => {
    setupButton.disabled = !profileId;
    packButton.disabled = !profileId;
  };
  setProfileButtons();

  async function runExport(target, { filterKey, extension, run }) {
    const { note } = exporting;
    await withBusy(target, async () => {
      const dest = chosenPath(await dialog.save({
        filters: [{ name: translate(filterKey), extensions: [extension] }],
        // Named by its day, so that one export does not replace the last.
        defaultPath: `${extension === "cvpack" ? "quorvane-backup" : "quorvane-setup"}-${localDateText()}.${extension}`,
      }));
      if (!dest) return;
      try {
        const result = await withPackProgress("export", () => run({ profileIds: [profileId], dest }));
        const done = exportedText(result?.path ?? dest, result?.counts ?? {});
        // The pack is whole; only what the books remember of it is not.
        const warning = result?.warning ? translate("export.dateNotRecorded", { error: result.warning.error }) : "";
        showStatus(note, warning ? `${done} ${warning}` : done, warning ? "info" : "ok");
        showToast(translate("export.exportSaved"));
      } catch (error) {
        showStatus(note, translate("export.exportFailed", { error: errorText(error) }), "error");
        showToast(translate("export.exportFailedToast", { error: errorText(error) }), "error");
      }
    });
  }

  async function inspect(path) {
    const importNote = importing.note;
    try {
      const report = await withPackProgress("inspect", () => inspectImport({ path }));
      drawImportPlan(planArea, { path, report: report ?? {}, importNote, onApplied, onInspectAgain });
      return true;
    } catch (error) {
      showStatus(importNote, translate("export.readFailed", { error: errorText(error) }), "error");
      showToast(translate("export.readFailedToast", { error: errorText(error) }), "error");
      return false;
    }
  }

  function clearImport() {
    showStatus(importing.note, "");
    planArea.replaceChildren();
  }

  async function onInspectAgain(path) {
    clearImport();
    await inspect(path);
  }

  const chooseFile = () => withBusy(chooseButton, async () => {
    clearImport();
    const path = chosenPath(await dialog.open({
      multiple: false,
      filters: [{ name: translate("export.filterBackup"), extensions: ["cvsetup", "cvpack"] }],
    }));
    if (path) await inspect(path);
  });

  card.addEventListener("click", (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button") : null;
    if (pressed === setupButton) runExport(setupButton, { filterKey: "export.filterSetup", extension: "cvsetup", run: exportSetup });
    else if (pressed === packButton) runExport(packButton, { filterKey: "export.filterPack", extension: "cvpack", run: exportPack });
    else if (pressed === chooseButton) chooseFile();
  });

  card.append(exporting.block, importing.block);
  container.replaceChildren(card);

  // A pack opened with the program arrives as the hand-over.
  const opened = takeHandOver?.("restore-path");
  if (opened) {
    screenResultPending(withBusy(chooseButton, async () => {
      clearImport();
      const ok = await inspect(opened);
      importing.block.scrollIntoView({ block: "start" });
      if (ok) {
        const text = translate("export.openedBackup", { file: fileNameOf(opened) });
        // Said through the notice as the first line alone: the plan below
        // is there to read, and a screen reader would hear all of it cut off
        // by the next notice.
        showStatus(importing.note, text, "ok", "assertive");
        showToast(text, "ok", { announce: false });
      }
    }));
  }

  return {
    element: card,
    setActiveProfile(id) {
      profileId = id ?? null;
      setProfileButtons();
    },
  };
}
