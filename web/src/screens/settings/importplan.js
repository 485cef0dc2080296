// The import plan of the export and import card: what a pack would replace,
// keep (records changed here since it was made) and add, the documents a
// later copy updates, a numbering choice for each type whose numbers meet,
// and the button that applies it. The choices answer through one change listener on
// the plan.

import { applyImport } from "../../core/client.js";
import { isRejection } from "../../core/rejection.js";
import {
  countRows, deletionRows, errorText, fileNameOf, issuedTwiceRows, keptRows, keptScheduleRows, numberingGroups, numberingTexts, outcomeText, replacedRows,
  typeName, updatedRows,
} from "./exchangerules.js";
import { withPackProgress } from "../../widgets/packprogress.js";
import { translate } from "../../core/text.js";
import { showStatus, showToast } from "../../widgets/widgets.js";
import { button, el, withWholeDates } from "../../core/dom.js";

function list(items) {
  const ul = el("ul");
  for (const item of items) ul.append(withWholeDates(el("li"), item));
  return ul;
}

// The numbering choices of `report`, each type's two radios starting on the
// device's own numbers; `resolutions` gets each type's choice and
// `typeOf` each radio's type.
function numberingChoices(plan, report, resolutions, typeOf) {
  const radios = [];
  const groups = numberingGroups(report);
  if (!groups.length) return radios;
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
        typeOf.set(radio, type.id);
        const label = el("label", "check-field");
        label.append(radio, el("span", undefined, translate(key, { number })));
        set.append(label);
        radios.push(radio);
      }
      plan.append(set);
    }
  }
  return radios;
}

// A plan whose file changed since it was drawn is another file's: its
// controls stay held, and the one way on is to look at the file again.
function offerInspectAgain(apply, { path, importNote, onInspectAgain }) {
  showStatus(importNote, translate("export.packChanged"), "error", "assertive");
  const again = button(translate("export.inspectAgain"), "primary");
  again.addEventListener("click", () => onInspectAgain(path));
  apply.replaceWith(again);
  again.focus();
}

// Applies the pack at `path` with the chosen numbering; the plan's controls
// are held while it runs and given back when it fails.
async function applyPlan(apply, radios, { path, resolutions, importNote, onApplied, onInspectAgain }) {
  const setEnabled = (on) => {
    apply.disabled = !on;
    for (const radio of radios) radio.disabled = !on;
  };
  setEnabled(false);
  apply.classList.add("is-busy");
  showStatus(importNote, "");
  try {
    const summary = await withPackProgress("import", () => applyImport({ path, resolutions: { ...resolutions } }));
    // One answer: the outcome's own lines say what changed; the toast that
    // shows beside them says nothing more.
    showStatus(importNote, [outcomeText(summary ?? {}), ...issuedTwiceRows(summary?.issued_twice)].join(" "), "ok",
      "assertive");
    showToast(translate("export.importApplied"), "ok", { announce: false });
    try {
      await onApplied?.();
    } catch {
      // The import is applied; a screen that cannot redraw its profiles
      // does not make it less so.
    }
    apply.textContent = translate("export.applied");
  } catch (error) {
    if (isRejection(error, "PackChanged") && onInspectAgain) {
      offerInspectAgain(apply, { path, importNote, onInspectAgain });
      return;
    }
    showStatus(importNote, translate("export.importFailed", { error: errorText(error) }), "error");
    showToast(translate("export.importFailedToast", { error: errorText(error) }), "error");
    setEnabled(true);
  } finally {
    apply.classList.remove("is-busy");
  }
}

// Draws the plan of the pack at `path` (its `report`) into `planArea`; the
// outcome is told in `importNote`, `onApplied` runs once it is applied, and
// `onInspectAgain(path)` when the file changed since this report was made.
export function drawImportPlan(planArea, { path, report, importNote, onApplied, onInspectAgain }) {
  const resolutions = {};
  const typeOf = new WeakMap();
  const plan = el("div", "import-plan");
  // The plan says which file it is the plan of.
  plan.append(el("p", "import-file", translate("export.planFile", { file: fileNameOf(path) })));
  // A pack that says it was made after now is read as made now, so that a
  // clock running ahead wins no record edited here since: the plan says so.
  if (report.exported_at_read_as != null) plan.append(el("p", "import-file", translate("export.planFuture")));
  const replaced = replacedRows(report);
  if (replaced.length) plan.append(el("h5", undefined, translate("export.willBeReplaced")), list(replaced));
  const kept = keptRows(report);
  if (kept.length) plan.append(el("h5", undefined, translate("export.keptHeading")), list(kept));
  const removed = deletionRows(report.deletions, ["removed"]);
  if (removed.length) plan.append(el("h5", undefined, translate("export.willBeRemoved")), list(removed));
  const leftOut = deletionRows(report.deletions, ["left_out"]);
  if (leftOut.length) plan.append(el("h5", undefined, translate("export.leftOutHeading")), list(leftOut));
  const stays = deletionRows(report.deletions, ["imported", "kept"]);
  if (stays.length) plan.append(el("h5", undefined, translate("export.deletedStaysHeading")), list(stays));
  plan.append(el("h5", undefined, translate("export.counts")), list(countRows(report)));
  const updated = updatedRows(report);
  if (updated.length) plan.append(el("h5", undefined, translate("export.updatedHeading")), list(updated));
  const dups = (report.documents ?? []).filter((d) => d.status === "duplicate");
  if (dups.length) {
    plan.append(el("h5", undefined, translate("export.duplicates")),
      list(dups.map((d) => translate("export.dupLine", { number: d.number_text || d.id }))));
  }
  const twice = issuedTwiceRows(report.issued_twice);
  if (twice.length) plan.append(el("h5", undefined, translate("export.issuedTwiceHeading")), list(twice));
  const schedules = keptScheduleRows(report);
  if (schedules.length) plan.append(el("h5", undefined, translate("export.schedulesKept")), list(schedules));
  const radios = numberingChoices(plan, report, resolutions, typeOf);
  const apply = button(translate("export.apply"), "primary");
  const applyRow = el("div", "button-row");
  applyRow.append(apply);
  plan.append(applyRow);
  plan.addEventListener("change", (event) => {
    const radio = event.target;
    if (typeOf.has(radio) && radio.checked) resolutions[typeOf.get(radio)] = radio.value;
  });
  apply.addEventListener("click",
    () => applyPlan(apply, radios, { path, resolutions, importNote, onApplied, onInspectAgain }));
  planArea.append(plan);
}
