// The building blocks every screen is made of: cards, check fields, status
// messages and pills, toasts, busy buttons, inline confirmations, the
// Save/Discard bars of edit forms with their leave guard, the autosave line
// and modal dialogs. Every message shown here is also announced.

import { addIdTo, announce, ensureId, labelDialogBy, openModalScope, politenessFor } from "./a11y.js";
import { currentLanguage, languageTable, liveTexts, rawText, translate } from "./text.js";
import { button, el } from "./dom.js";
import { after, now as clockNow } from "./scheduler.js";

// ------------------------------------------------------------ building blocks

export function makeCard(title, description) {
  const card = el("section", "card");
  const heading = el("h3", "card-title", title);
  card.setAttribute("role", "group");
  card.setAttribute("aria-labelledby", ensureId(heading, "card-title"));
  card.append(heading);
  if (description) card.append(el("p", "card-description", description));
  return card;
}

export function makeCheckField(labelText, input) {
  input.type = "checkbox";
  const label = el("label", "check-field");
  label.append(input, el("span", undefined, labelText));
  return label;
}

export function makeScreenIntro(text) {
  return el("p", "screen-intro", text);
}

const introIds = [
  "home", "records", "profiles", "profile-new", "profile-edit", "type", "type-layout", "document-draft",
  "document-issued", "document-issued-nopay", "settings", "parties", "catalog", "types", "payments",
];
export const introTexts = liveTexts(Object.fromEntries(introIds.map((id) => [id, `intro.${id}`])));

export const statusCodes = ["draft", "issued", "sent", "paid", "part_paid", "overdue", "void"];

export function statusName(code) {
  return statusCodes.includes(code) ? translate(`status.${code}`) : String(code);
}

export function numberPreview(prefix, pad, n) {
  const width = typeof pad === "number" ? pad : Number(pad);
  const digits = String(Math.trunc(Number(n)));
  const padded = Number.isFinite(width) && width > 0 ? digits.padStart(Math.trunc(width), "0") : digits;
  return `${prefix ?? ""}${padded}`;
}

const isoDate = /^\d{4}-\d{2}-\d{2}$/;

// Which of two date fields to mark invalid; dates compare as their texts.
export function checkDateRange(from, to) {
  const toValid = isoDate.test(to);
  const fromInvalid = !isoDate.test(from) || (toValid && from > to);
  return { from: fromInvalid, to: !toValid };
}

let nextHint = 1;

// The hint describes the field without becoming part of its name, so a
// field labelled by its wrapping label is pointed at the label's text alone.
export function addFieldHint(input, text) {
  const hint = el("small", "field-hint", text);
  hint.id = `field-hint-${nextHint++}`;
  input.after(hint);
  const parent = input.parentElement;
  if (parent?.tagName === "LABEL" && !input.hasAttribute("aria-label") && !input.hasAttribute("aria-labelledby")) {
    const span = [...parent.children].find((child) => child.tagName === "SPAN");
    if (span) input.setAttribute("aria-labelledby", ensureId(span, "field-label"));
  }
  addIdTo(input, "aria-describedby", hint.id);
  return hint;
}

// ------------------------------------------------------------ messages

const failureStart = /^(could not|can't|cannot|not done|failed|unable|error)\b/i;
const failureWords = /\b(is required|are required|must be|invalid)\b/i;
const prefixCache = new Map();

function looksLikeFailure(text) {
  return failureStart.test(text) || failureWords.test(text);
}

// A translated failure does not carry the English words, so each language
// learns its own openings from the texts whose English reads as a failure.
export function failurePrefixes(lang) {
  if (lang === "en") return [];
  if (prefixCache.has(lang)) return prefixCache.get(lang);
  const english = languageTable("en") ?? {};
  const table = languageTable(lang) ?? {};
  const found = new Set();
  for (const [key, value] of Object.entries(english)) {
    if (typeof value !== "string" || !looksLikeFailure(value.trim())) continue;
    const translated = table[key];
    if (typeof translated !== "string") continue;
    const cut = translated.split("{")[0].trim();
    if (cut.length >= 5) found.add(cut);
  }
  const list = [...found].sort((a, b) => b.length - a.length);
  prefixCache.set(lang, list);
  return list;
}

// Tables installed again (tests) must not keep prefixes of the old ones.
export function forgetFailurePrefixes() {
  prefixCache.clear();
}

export function classifyMessage(text) {
  const trimmed = String(text ?? "").trim();
  if (looksLikeFailure(trimmed)) return "error";
  if (failurePrefixes(currentLanguage()).some((prefix) => trimmed.startsWith(prefix))) return "error";
  if (trimmed.endsWith("…") || trimmed.endsWith("...")) return "info";
  return "ok";
}

const kindClasses = ["status-ok", "status-error", "status-info"];

function writeStatus(element, text, kind) {
  element.classList.add("status-box");
  element.classList.remove(...kindClasses);
  element.removeAttribute("role");
  element.removeAttribute("aria-live");
  element.textContent = text ?? "";
  if (!text) return null;
  const chosen = kind ?? classifyMessage(text);
  element.classList.add(`status-${chosen}`);
  return chosen;
}

// The live regions speak instead of the box, so the box carries no role.
export function showStatus(element, text, kind, politeness) {
  const chosen = writeStatus(element, text, kind);
  if (chosen) announce(text, politeness ?? politenessFor(chosen));
}

export function setStatusQuietly(element, text, kind) {
  writeStatus(element, text, kind);
}

export function plainStatus(element, text) {
  element.classList.remove("status-box", ...kindClasses);
  element.removeAttribute("role");
  element.textContent = text ?? "";
}

export function replaceWithStatus(container, text, kind) {
  const p = el("p");
  container.replaceChildren(p);
  showStatus(p, text, kind);
  return p;
}

export function clearOkStatuses(root = document) {
  for (const box of root.querySelectorAll(".status-box.status-ok")) {
    box.textContent = "";
    box.classList.remove("status-ok");
  }
}

// Ok messages vanish at the next interaction; info and error stay.
export function installOkStatusClearing() {
  document.addEventListener(
    "click",
    (event) => {
      const target = event.target instanceof Element ? event.target : null;
      if (!target || target.closest(".status-box")) return;
      if (target.closest("button, a, select, input, summary, label")) clearOkStatuses();
    },
    true,
  );
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

function statusPillPattern() {
  const template = (rawText("actions.statusLine") ?? "").trim();
  const match = /^(.+)\{status\}\.$/su.exec(template);
  return match ? new RegExp(`${escapeRegExp(match[1])}[^.]+\\.`, "u") : /Status: [^.]+\./u;
}

export function renderStatusLine(element, text, statusCode) {
  const match = statusPillPattern().exec(text);
  if (!match) {
    element.textContent = text;
    return;
  }
  const pill = el("span", `status-pill pill-${statusCode}`, match[0]);
  element.replaceChildren(text.slice(0, match.index), pill, text.slice(match.index + match[0].length));
}

const toastLimit = 3;
const toastMs = { error: 8000, other: 4000 };
const toastDismissers = new WeakMap();

// Ctrl+Shift+M takes focus to the newest toast's close button, which reads
// the message; closing it brings focus back to where it came from.
let focusBeforeToast = null;
function isNewestToastKey(event) {
  if (!event.ctrlKey || !event.shiftKey || event.altKey || event.metaKey || event.repeat) return false;
  return event.key === "M" || event.key === "m" || event.code === "KeyM";
}
function focusNewestToast(event) {
  if (!isNewestToastKey(event)) return;
  const newest = document.getElementById("toast-container")?.lastElementChild;
  if (!newest) return;
  event.preventDefault();
  event.stopPropagation();
  const active = document.activeElement;
  if (active && active !== document.body && !newest.parentElement.contains(active)) focusBeforeToast = active;
  newest.querySelector(".toast-close").focus();
}

function toastContainer() {
  let container = document.getElementById("toast-container");
  if (!container) {
    container = el("div", "toast-container");
    container.id = "toast-container";
    // A landmark of its own: toasts stand outside #app, which a modal makes
    // inert, and a screen reader can still find the last one.
    container.setAttribute("role", "region");
    document.body.append(container);
    document.addEventListener("keydown", focusNewestToast, true);
  }
  container.setAttribute("aria-label", translate("toast.region"));
  return container;
}

export function showToast(text, kind = "ok") {
  const container = toastContainer();
  const toast = el("div", `toast toast-${kind}`);
  const message = el("span", "toast-text", text);
  // The cross is drawn by the sheet, so the toast's text is its message.
  const close = button("", "toast-close");
  close.setAttribute("aria-label", translate("toast.close"));
  close.setAttribute("aria-describedby", ensureId(message, "toast-text"));
  toast.append(message, close);

  // The toast waits while the pointer rests on it or focus is inside it,
  // and then gets the rest of its time.
  let remaining = kind === "error" ? toastMs.error : toastMs.other;
  let startedAt = 0;
  let cancel = null;
  let hovered = false;
  let focused = false;
  function dismiss() {
    cancel?.();
    cancel = null;
    const hadFocus = toast.contains(document.activeElement);
    toast.remove();
    if (!hadFocus) return;
    const back = focusBeforeToast?.isConnected ? focusBeforeToast : document.querySelector("#view h2");
    focusBeforeToast = null;
    if (back) {
      if (back.tagName === "H2") back.tabIndex = -1;
      back.focus();
    }
  }
  function runOrWait() {
    if (hovered || focused) {
      if (!cancel) return;
      cancel();
      cancel = null;
      remaining = Math.max(0, remaining - (clockNow() - startedAt));
    } else if (!cancel) {
      startedAt = clockNow();
      cancel = after(remaining, dismiss);
    }
  }
  toast.addEventListener("mouseenter", () => { hovered = true; runOrWait(); });
  toast.addEventListener("mouseleave", () => { hovered = false; runOrWait(); });
  toast.addEventListener("focusin", () => { focused = true; runOrWait(); });
  toast.addEventListener("focusout", (event) => {
    focused = toast.contains(event.relatedTarget);
    runOrWait();
  });
  toast.addEventListener("keydown", (event) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    event.stopPropagation();
    dismiss();
  });
  toast.addEventListener("click", dismiss);
  toastDismissers.set(toast, dismiss);

  announce(text, politenessFor(kind));
  container.append(toast);
  while (container.children.length > toastLimit) toastDismissers.get(container.firstElementChild)();
  runOrWait();
  return toast;
}

// ------------------------------------------------------------ actions

export async function withBusy(target, action) {
  const wasDisabled = target.disabled;
  target.disabled = true;
  target.classList.add("is-busy");
  try {
    return await action();
  } finally {
    target.classList.remove("is-busy");
    target.disabled = wasDisabled;
  }
}

const confirmEscapes = new WeakMap();

// `danger` marks a confirmation that cannot be undone (voiding), so that
// its button does not look like the screen's usual next step.
export function showConfirmRow(container, { text, confirmLabel, onConfirm, danger = false }) {
  const active = document.activeElement;
  const returnTo = active && active !== document.body && !container.contains(active) ? active : null;
  confirmEscapes.get(container)?.();

  const question = el("p", undefined, text);
  const confirm = button(confirmLabel, danger ? "danger" : "primary");
  const cancel = button(translate("common.cancel"));
  container.replaceChildren(question, confirm, cancel);
  container.classList.add("confirm-row", "button-row");

  const onKey = (event) => {
    if (event.key !== "Escape" || container.hidden || !container.isConnected) return;
    event.preventDefault();
    event.stopPropagation();
    close();
  };
  const stopListening = () => {
    document.removeEventListener("keydown", onKey, true);
    confirmEscapes.delete(container);
  };
  const close = () => {
    stopListening();
    container.hidden = true;
    if (returnTo && returnTo.isConnected && !returnTo.closest("[hidden]")) returnTo.focus();
  };
  document.addEventListener("keydown", onKey, true);
  confirmEscapes.set(container, stopListening);

  confirm.addEventListener("click", async () => {
    cancel.disabled = true;
    try {
      await withBusy(confirm, onConfirm);
    } catch {
      // The action shows its own failure; the row stays usable.
    } finally {
      cancel.disabled = false;
    }
  });
  cancel.addEventListener("click", close);

  container.setAttribute("role", "group");
  container.setAttribute("aria-labelledby", ensureId(question, "confirm-question"));
  container.hidden = false;
  confirm.focus();
  return { close };
}

export function createDirtyTracker() {
  let dirty = false;
  const listeners = [];
  const set = (value) => {
    if (value === dirty) return;
    dirty = value;
    for (const listener of [...listeners]) listener(dirty);
  };
  return {
    isDirty: () => dirty,
    mark: () => set(true),
    clear: () => set(false),
    subscribe(listener) {
      listeners.push(listener);
      return () => {
        const at = listeners.indexOf(listener);
        if (at >= 0) listeners.splice(at, 1);
      };
    },
  };
}

export function createFormActions({ saveLabel, saveHint, thing, watch, save, discard, secondary }) {
  const dirty = createDirtyTracker();
  let saving = false;
  const bars = [];
  let controller;

  const update = () => {
    const idle = dirty.isDirty() && !saving;
    for (const bar of bars) {
      bar.save.disabled = !idle;
      bar.discard.disabled = !idle;
      bar.save.title = dirty.isDirty() ? saveHint ?? "" : translate("formactions.noChanges");
      bar.discard.title = dirty.isDirty() ? translate("formactions.discardTip") : translate("formactions.noChanges");
    }
  };

  const runSave = async (clicked) => {
    if (saving) return false;
    saving = true;
    clicked?.classList.add("is-busy");
    update();
    try {
      const saved = await save(controller);
      if (saved === true) dirty.clear();
      return saved;
    } finally {
      saving = false;
      clicked?.classList.remove("is-busy");
      update();
    }
  };

  const makeBar = () => {
    const element = el("div", "form-actions");
    const buttons = el("div", "button-row form-actions-buttons");
    const saveButton = button(saveLabel, "primary");
    const discardButton = button(translate("formactions.discard"));
    buttons.append(saveButton, discardButton, ...(secondary ? secondary() ?? [] : []));
    const confirmBox = el("div");
    confirmBox.hidden = true;
    const status = el("div", "form-actions-status");
    element.append(buttons, confirmBox, status);
    saveButton.addEventListener("click", () => {
      runSave(saveButton).catch(() => {});
    });
    discardButton.addEventListener("click", () => {
      showConfirmRow(confirmBox, {
        text: translate("formactions.discardQuestion"),
        confirmLabel: translate("formactions.discardYes"),
        onConfirm: async () => {
          confirmBox.hidden = true;
          await discard?.();
        },
      });
    });
    return { element, save: saveButton, discard: discardButton, status };
  };

  bars.push(makeBar(), makeBar());
  dirty.subscribe(update);
  const onEdit = () => dirty.mark();
  watch?.addEventListener("input", onEdit);
  watch?.addEventListener("change", onEdit);

  const guard = { thing, isDirty: () => dirty.isDirty(), save: () => runSave(null) };
  registerLeaveGuard(guard);

  controller = {
    top: bars[0].element,
    bottom: bars[1].element,
    setStatus: (text, kind) => {
      for (const bar of bars) showStatus(bar.status, text, kind);
    },
    markDirty: () => dirty.mark(),
    isDirty: () => dirty.isDirty(),
    markSaved: () => dirty.clear(),
    dispose: () => dropLeaveGuard(guard),
    save: () => runSave(null),
  };
  update();
  return controller;
}

// Times are shown in the web view's own locale, not in the interface
// language: they should read as the clock on the user's screen does.
export function createAutosaveSlot(startText) {
  const element = el("div", "status-slot autosave-slot");
  const box = el("p");
  element.append(box);
  setStatusQuietly(box, startText, "info");
  return {
    element,
    saved(time = new Date()) {
      const clock = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(time);
      setStatusQuietly(box, translate("formactions.savedAt", { time: clock }), "ok");
    },
    failed(message, fix) {
      showStatus(box, translate("formactions.failed", { message, fix }), "error");
    },
  };
}

// ------------------------------------------------------------ dialogs

// One pattern for every modal, on the platform's own modal dialog: #app goes
// inert, Escape or a press on the backdrop answers the cancel value, and
// focus returns where it was. `content` (an element) stands between the
// body and the buttons; `onOpen` gets the dialog and its answer function
// once it is shown.
export function openDialog({ label, title, body, buttons, cancelValue, focus, className, content, onOpen }) {
  return new Promise((resolve) => {
    const returnTo = document.activeElement;
    const closeScope = openModalScope(returnTo);
    const dialog = el("dialog", className ? `modal ${className}` : "modal");
    dialog.setAttribute("role", "dialog");
    dialog.setAttribute("aria-modal", "true");
    const heading = el("h3", "modal-title", title);
    dialog.append(heading);
    if (label) dialog.setAttribute("aria-label", label);
    else labelDialogBy(dialog, heading);
    if (body) {
      const p = el("p", "modal-body", body);
      dialog.append(p);
      dialog.setAttribute("aria-describedby", ensureId(p, "dialog-body"));
    }
    if (content) dialog.append(content);
    const row = el("div", "button-row modal-buttons");
    const values = new Map();
    for (const spec of buttons) {
      const b = button(spec.label, spec.primary ? "primary" : undefined);
      if (spec.tip) b.title = spec.tip;
      values.set(b, spec.value);
      row.append(b);
    }
    dialog.append(row);

    // Escape reaches the top dialog only; the platform's own cancel (its
    // close request) answers the same way instead of closing the dialog itself.
    const onKey = (event) => {
      if (event.key !== "Escape") return;
      const open = document.querySelectorAll("dialog.modal[open]");
      if (open[open.length - 1] !== dialog) return;
      event.preventDefault();
      event.stopPropagation();
      answer(cancelValue);
    };
    const onCancel = (event) => {
      event.preventDefault();
      answer(cancelValue);
    };
    // A press on the backdrop reaches the dialog itself, outside its box.
    const onPress = (event) => {
      if (event.target !== dialog) return;
      const box = dialog.getBoundingClientRect();
      const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
      if (!inside) answer(cancelValue);
    };
    const onClick = (event) => {
      const pressed = event.target instanceof Element ? event.target.closest("button") : null;
      if (pressed && values.has(pressed)) answer(values.get(pressed));
    };
    let done = false;
    function answer(value) {
      if (done) return;
      done = true;
      document.removeEventListener("keydown", onKey, true);
      dialog.close();
      dialog.remove();
      closeScope();
      resolve(value);
    }
    document.addEventListener("keydown", onKey, true);
    dialog.addEventListener("cancel", onCancel);
    dialog.addEventListener("mousedown", onPress);
    row.addEventListener("click", onClick);
    document.body.append(dialog);
    dialog.showModal();
    const chosen = [...values].find(([, value]) => value === focus)?.[0];
    (chosen ?? row.querySelector("button"))?.focus();
    onOpen?.(dialog, answer);
  });
}

// ------------------------------------------------------------ pending saves

// Saves that run on their own (a draft's autosave) register how to finish
// them; before the window closes, hides or draws another screen, every one
// is sent at once and answered. Each settler answers false when a save it
// waited for failed.
const settlers = new Set();

export function registerSettler(settle) {
  settlers.add(settle);
  return () => settlers.delete(settle);
}

export async function settlePendingSaves() {
  const answers = await Promise.all([...settlers].map((settle) => Promise.resolve().then(settle).catch(() => false)));
  return answers.every((ok) => ok !== false);
}

// ------------------------------------------------------------ leave guard

let currentGuard = null;
let leaveInProgress = false;

export function registerLeaveGuard(guard) {
  currentGuard = guard;
}

export function dropLeaveGuard(guard) {
  if (guard === undefined || guard === currentGuard) currentGuard = null;
}

export function hasUnsavedChanges() {
  return Boolean(currentGuard?.isDirty());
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
  if (leaveInProgress) return;
  const guard = currentGuard;
  if (!guard || !guard.isDirty()) {
    await action();
    return;
  }
  leaveInProgress = true;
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
    leaveInProgress = false;
  }
}

export async function confirmLeaveForClose() {
  if (leaveInProgress) return false;
  const guard = currentGuard;
  if (!guard || !guard.isDirty()) return true;
  leaveInProgress = true;
  try {
    const choice = await askLeave(guard.thing);
    if (choice === "discard" || (choice === "save" && (await saveGuard(guard)))) {
      dropLeaveGuard(guard);
      return true;
    }
    return false;
  } finally {
    leaveInProgress = false;
  }
}
