// The saves that run on their own and the leave guard of the edit form on
// screen: what the shell asks before it draws another screen, hides or
// closes the window. Their state is the page's (pagestate.js), since it
// outlives the screen that registered it.

import { openDialog } from "./dialogs.js";
import { pageState } from "../core/pagestate.js";
import { translate } from "../core/text.js";

// Saves that run on their own (a draft's autosave) register how to finish
// them; before the window closes, hides or draws another screen, every one
// is sent at once and answered. Each settler answers false when a save it
// waited for failed.
export function registerSettler(settle) {
  pageState.settlers.add(settle);
  return () => pageState.settlers.delete(settle);
}

export async function settlePendingSaves() {
  const answers = await Promise.all([...pageState.settlers].map((settle) => Promise.resolve().then(settle).catch(() => false)));
  return answers.every((ok) => ok !== false);
}

// ------------------------------------------------------------ leave guard

export function registerLeaveGuard(guard) {
  pageState.leaveGuard = guard;
}

export function dropLeaveGuard(guard) {
  if (guard === undefined || guard === pageState.leaveGuard) pageState.leaveGuard = null;
}

export function hasUnsavedChanges() {
  return Boolean(pageState.leaveGuard?.isDirty());
}

export function askLeave(thing) {
  return openDialog({
    label: translate("leave.dialogLabel"),
    title: translate("leave.text", { thing }),
    body: translate("leave.body"),
    buttons: [
      { value: "save", label: translate("leave.save"), tip: translate("leave.saveTip"), primary: true },
      { value: "discard", label: translate("leave.discard"), tip: translate("leave.discardTip") },
      { value: "stay", label: translate("leave.stay"), tip: translate("leave.stayTip") },
    ],
    cancelValue: "stay",
    focus: "stay",
  });
}

async function saveGuard(guard) {
  try {
    return (await guard.save()) === true;
  } catch {
    return false;
  }
}

export async function guardedNavigate(action) {
  if (pageState.leaving) return;
  const guard = pageState.leaveGuard;
  if (!guard || !guard.isDirty()) {
    await action();
    return;
  }
  pageState.leaving = true;
  try {
    const choice = await askLeave(guard.thing);
    if (choice === "discard") {
      dropLeaveGuard(guard);
      await action();
    } else if (choice === "save" && (await saveGuard(guard))) {
      dropLeaveGuard(guard);
      await action();
    }
  } finally {
    pageState.leaving = false;
  }
}

export async function confirmLeaveForClose() {
  if (pageState.leaving) return false;
  const guard = pageState.leaveGuard;
  if (!guard || !guard.isDirty()) return true;
  pageState.leaving = true;
  try {
    const choice = await askLeave(guard.thing);
    if (choice === "discard" || (choice === "save" && (await saveGuard(guard)))) {
      dropLeaveGuard(guard);
      return true;
    }
    return false;
  } finally {
    pageState.leaving = false;
  }
}
