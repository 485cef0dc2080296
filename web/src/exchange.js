// The settings screen's "Export and import" card: a setup or full pack saved
// through the save dialog, and a pack read back, shown as a plan of what it
// would change, and applied only when the user says so.

import { dialog } from "./bridge.js";
import { applyImport, exportPack, exportSetup, inspectImport } from "./client.js";
import { localDateText } from "./dates.js";
import { fileErrorText, listText, translate } from "./text.js";
import { makeCard, numberPreview, showStatus, showToast, withBusy } from "./widgets.js";
import { button, el } from "./dom.js";
import { withPackProgress } from "./packprogress.js";

const errorText = (error) => fileErrorText(String(error?.message ?? error));

export function fileNameOf(path) {
  const parts = String(path ?? "").split(/[\\/]/).filter((part) => part !== "");
  return parts.length ? parts[parts.length - 1] : String(path ?? "");
}

// The numbers the user compares read as the documents will: prefix and padding.
export function numberingTexts(type) {
  const n = type.numbering ?? {};
  return {
    device: numberPreview(type.prefix, type.pad, n.device_choice_next_number),
    afterMax: numberPreview(type.prefix, type.pad, n.after_max_next_number),
  };
}

const profileName = (p) => (p?.display_name ? p.display_name : translate("profiles.untitled"));
const typeName = (t) => (t?.name ? t.name : translate("export.untitledType"));
const lineName = (l) => (l?.description ? l.description : translate("export.untitledLine"));

export function replacedRows(report) {
  const rows = [];
  for (const p of report.profiles ?? []) {
    if (!p.is_new) rows.push(translate("export.replacedRow", { kind: translate("export.kindProfile"), name: profileName(p) }));
  }
  for (const t of report.types ?? []) {
    if (!t.is_new) rows.push(translate("export.replacedRow", { kind: translate("export.kindType"), name: typeName(t) }));
  }
  for (const l of report.catalog_lines ?? []) {
    if (!l.is_new) rows.push(translate("export.replacedRow", { kind: translate("export.kindLine"), name: lineName(l) }));
  }
  return rows;
}

export function countRows(report) {
  const split = (list) => {
    const items = list ?? [];
    const fresh = items.filter((item) => item.is_new).length;
    return { new: fresh, replaced: items.length - fresh };
  };
  const docs = report.documents ?? [];
  const byStatus = (status) => docs.filter((d) => d.status === status).length;
  const present = byStatus("already_present");
  const fresh = byStatus("new");
  return [
    translate("export.countReplaced", { label: translate("export.labelProfiles"), ...split(report.profiles) }),
    translate("export.countReplaced", { label: translate("export.labelTypes"), ...split(report.types) }),
    translate("export.countReplaced", { label: translate("export.labelCatalog"), ...split(report.catalog_lines) }),
    translate("export.countPresent", {
      label: translate("export.labelParties"), new: report.parties_new ?? 0, present: report.parties_already_present ?? 0,
    }),
    translate("export.countPresent", {
      label: translate("export.labelPayments"), new: report.payments_new ?? 0, present: report.payments_already_present ?? 0,
    }),
    translate("export.docCounts", { new: fresh, present, duplicate: docs.length - fresh - present }),
  ];
}

// Types whose stored schedule is later than the pack's: the import keeps
// the stored next run date, and says so before it runs.
export function keptScheduleRows(report) {
  return (report.types ?? []).filter((t) => t.kept_schedule).map((t) => translate("export.scheduleKeptLine", {
    type: typeName(t), pack: t.kept_schedule.pack_next_run_date, stored: t.kept_schedule.stored_next_run_date,
  }));
}

// Types with a numbering choice, grouped under the report's profiles in
// report order; a type whose profile the report lacks goes to a last group.
export function numberingGroups(report) {
  const types = (report.types ?? []).filter((t) => t.numbering);
  const profiles = report.profiles ?? [];
  const known = new Set(profiles.map((p) => p.id));
  const groups = [];
  for (const p of profiles) {
    const members = types.filter((t) => t.profile_id === p.id);
    if (members.length) groups.push({ heading: profileName(p), types: members });
  }
  const orphans = types.filter((t) => !known.has(t.profile_id));
  if (orphans.length) groups.push({ heading: translate("profiles.untitled"), types: orphans });
  return groups;
}

// Each count as the language counts it ("1 profile", "3 profiles"); kinds
// with none are left out.
function countList(pairs) {
  return listText(pairs.filter(([, n]) => Number(n) > 0).map(([key, n]) => translate(key, { count: Number(n) })));
}

export function exportedText(path, counts = {}) {
  const items = countList([
    ["count.profiles", counts.profiles], ["count.types", counts.types], ["count.catalogLines", counts.catalog_lines],
    ["count.images", counts.assets], ["count.parties", counts.parties], ["count.documents", counts.documents],
    ["count.payments", counts.payments], ["count.pdfs", counts.pdfs],
  ]);
  return translate("export.exported", { file: fileNameOf(path), items });
}

export function outcomeText(s) {
  const sentences = [
    ["export.outcomeAdded", [
      ["count.profiles", s.profiles_inserted], ["count.types", s.types_inserted], ["count.catalogLines", s.catalog_lines_inserted],
      ["count.images", s.assets_inserted], ["count.parties", s.parties_inserted], ["count.documents", s.documents_inserted],
      ["count.payments", s.payments_inserted],
    ]],
    ["export.outcomeReplaced", [
      ["count.profiles", s.profiles_replaced], ["count.types", s.types_replaced], ["count.catalogLines", s.catalog_lines_replaced],
    ]],
    ["export.outcomePresent", [
      ["count.parties", s.parties_already_present], ["count.documents", s.documents_already_present],
      ["count.payments", s.payments_already_present],
    ]],
    ["export.outcomeDuplicate", [["count.documents", s.documents_duplicated]]],
    ["export.outcomeWritten", [["count.pdfs", s.pdfs_written]]],
  ].map(([key, pairs]) => [key, countList(pairs)]).filter(([, items]) => items !== "");
  const parts = sentences.length === 0
    ? translate("export.outcomeNothing")
    : sentences.map(([key, items]) => translate(key, { items })).join(" ");
  return translate("export.outcome", { parts });
}

function list(items) {
  const ul = el("ul");
  for (const item of items) ul.append(el("li", undefined, item));
  return ul;
}

function chosenPath(answer) {
  const path = Array.isArray(answer) ? answer[0] : answer;
  return typeof path === "string" && path !== "" ? path : null;
}

// Draws the card into `container`; answers {setActiveProfile}.
export function exportImportCard(container, { activeProfileId, onApplied, takeHandOver }) {
  let profileId = activeProfileId ?? null;
  const card = makeCard(translate("export.cardTitle"), translate("export.cardDescription"));
  card.classList.add("export-import");

  // ---------------------------------------------------------------- export
  const exportBlock = el("div", "export-block");
  const setupButton = button(translate("export.setup"));
  setupButton.title = translate("export.setupTip");
  const packButton = button(translate("export.pack"));
  packButton.title = translate("export.packTip");
  const exportRow = el("div", "button-row");
  exportRow.append(setupButton, packButton);
  const exportNote = el("p", "note export-note");
  exportBlock.append(el("h4", undefined, translate("export.exportHeading")), exportRow, exportNote);

  const setProfileButtons = () => {
    setupButton.disabled = !profileId;
    packButton.disabled = !profileId;
  };
  setProfileButtons();

  async function runExport(target, { filterKey, extension, run }) {
    await withBusy(target, async () => {
      const dest = chosenPath(await dialog.save({
        filters: [{ name: translate(filterKey), extensions: [extension] }],
        // Named by its day, so that one export does not replace the last.
        defaultPath: `${extension === "cvpack" ? "quorvane-backup" : "quorvane-setup"}-${localDateText()}.${extension}`,
      }));
      if (!dest) return;
      try {
        const result = await withPackProgress("export", () => run([profileId], dest));
        showStatus(exportNote, exportedText(result?.path ?? dest, result?.counts ?? {}), "ok");
        showToast(translate("export.exportSaved"));
      } catch (error) {
        showStatus(exportNote, translate("export.exportFailed", { error: errorText(error) }), "error");
        showToast(translate("export.exportFailedToast", { error: errorText(error) }), "error");
      }
    });
  }
  setupButton.addEventListener("click", () =>
    runExport(setupButton, { filterKey: "export.filterSetup", extension: "cvsetup", run: exportSetup }));
  packButton.addEventListener("click", () =>
    runExport(packButton, { filterKey: "export.filterPack", extension: "cvpack", run: exportPack }));

  // ---------------------------------------------------------------- import
  const importBlock = el("div", "import-block");
  const chooseButton = button(translate("export.chooseFile"));
  chooseButton.title = translate("export.chooseFileTip");
  const importRow = el("div", "button-row");
  importRow.append(chooseButton);
  const planArea = el("div", "plan-area");
  const importNote = el("p", "note import-note");
  importBlock.append(el("h4", undefined, translate("export.importHeading")), importRow, planArea, importNote);

  function drawPlan(path, report) {
    const resolutions = {};
    const plan = el("div", "import-plan");
    const replaced = replacedRows(report);
    if (replaced.length) plan.append(el("h5", undefined, translate("export.willBeReplaced")), list(replaced));
    plan.append(el("h5", undefined, translate("export.counts")), list(countRows(report)));
    const dups = (report.documents ?? []).filter((d) => d.status !== "new" && d.status !== "already_present");
    if (dups.length) {
      plan.append(el("h5", undefined, translate("export.duplicates")),
        list(dups.map((d) => translate("export.dupLine", { number: d.number_text || d.id }))));
    }
    const kept = keptScheduleRows(report);
    if (kept.length) plan.append(el("h5", undefined, translate("export.schedulesKept")), list(kept));
    const radios = [];
    const groups = numberingGroups(report);
    if (groups.length) {
      plan.append(el("h5", undefined, translate("export.numbering")));
      for (const group of groups) {
        plan.append(el("h6", "numbering-profile", translate("export.numberingProfile", { profile: group.heading })));
        for (const type of group.types) {
          resolutions[type.id] = "device";
          const texts = numberingTexts(type);
          const set = el("fieldset", "numbering-choice");
          set.append(el("legend", undefined, typeName(type)));
          for (const [value, key, number] of [["device", "export.keepDevice", texts.device], ["after_max", "export.afterMax", texts.afterMax]]) {
            const radio = el("input");
            radio.type = "radio";
            radio.name = `numbering-${type.id}`;
            radio.value = value;
            radio.checked = resolutions[type.id] === value;
            radio.addEventListener("change", () => {
              if (radio.checked) resolutions[type.id] = value;
            });
            const label = el("label", "check-field");
            label.append(radio, el("span", undefined, translate(key, { number })));
            set.append(label);
            radios.push(radio);
          }
          plan.append(set);
        }
      }
    }
    const apply = button(translate("export.apply"), "primary");
    const applyRow = el("div", "button-row");
    applyRow.append(apply);
    plan.append(applyRow);
    apply.addEventListener("click", async () => {
      const setEnabled = (on) => {
        apply.disabled = !on;
        for (const radio of radios) radio.disabled = !on;
      };
      setEnabled(false);
      apply.classList.add("is-busy");
      showStatus(importNote, "");
      try {
        const summary = await withPackProgress("import", () => applyImport(path, { ...resolutions }));
        showStatus(importNote, outcomeText(summary ?? {}), "ok");
        showToast(translate("export.importApplied"));
        try {
          await onApplied?.();
        } catch {
          // The import is applied; a screen that cannot redraw its profiles
          // does not make it less so.
        }
        apply.textContent = translate("export.applied");
      } catch (error) {
        showStatus(importNote, translate("export.importFailed", { error: errorText(error) }), "error");
        showToast(translate("export.importFailedToast", { error: errorText(error) }), "error");
        setEnabled(true);
      } finally {
        apply.classList.remove("is-busy");
      }
    });
    planArea.append(plan);
  }

  async function inspect(path) {
    try {
      const report = await withPackProgress("inspect", () => inspectImport(path));
      drawPlan(path, report ?? {});
      return true;
    } catch (error) {
      showStatus(importNote, translate("export.readFailed", { error: errorText(error) }), "error");
      showToast(translate("export.readFailedToast", { error: errorText(error) }), "error");
      return false;
    }
  }

  function clearImport() {
    showStatus(importNote, "");
    planArea.replaceChildren();
  }

  chooseButton.addEventListener("click", () =>
    withBusy(chooseButton, async () => {
      clearImport();
      const path = chosenPath(await dialog.open({
        multiple: false,
        filters: [{ name: translate("export.filterBackup"), extensions: ["cvsetup", "cvpack"] }],
      }));
      if (path) await inspect(path);
    }));

  card.append(exportBlock, importBlock);
  container.replaceChildren(card);

  // A pack opened with the program arrives as the hand-over.
  const opened = takeHandOver?.("restore-path");
  if (opened) {
    withBusy(chooseButton, async () => {
      clearImport();
      const ok = await inspect(opened);
      importBlock.scrollIntoView({ block: "start" });
      if (ok) {
        const text = translate("export.openedBackup", { file: fileNameOf(opened) });
        showStatus(importNote, text, "ok");
        showToast(text);
      }
    });
  }

  return {
    element: card,
    setActiveProfile(id) {
      profileId = id ?? null;
      setProfileButtons();
    },
  };
}
