// The building blocks every screen is made of: cards, check fields, busy
// buttons, inline confirmations, the Save/Discard bars of edit forms and the
// autosave line. The status messages (messages.js), toasts (toasts.js),
// modal dialogs (dialogs.js) and the leave guard (leaveguard.js) are modules
// of their own that screens reach through this one. Every message shown is
// also announced.

import { addIdTo, ensureId, nameByLabelText } from "../core/a11y.js";
import { dropLeaveGuard, registerLeaveGuard } from "./leaveguard.js";
import { setStatusQuietly, showStatus } from "./messages.js";
import { liveTexts, translate } from "../core/text.js";
import { button, el, withWholeDates } from "../core/dom.js";

export * from "./dialogs.js";
export * from "./leaveguard.js";
export * from "./messages.js";
export * from "./toasts.js";
export * from "../core/statuses.js";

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

// A six-digit PIN box under its visible label: {label, input}.
export function pinField(labelText) {
  const input = el("input");
  input.type = "password";
  input.inputMode = "numeric";
  input.autocomplete = "off";
  input.maxLength = 6;
  const label = el("label", "field pin-field");
  const text = el("span", undefined, labelText);
  label.append(text, input);
  nameByLabelText(input, text);
  return { label, input };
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

const isoDate = /^\d{4}-\d{2}-\d{2}$/;

// Which of two date fields to mark invalid; dates compare as their texts.
export function checkDateRange(from, to) {
  const toValid = isoDate.test(to);
  const fromInvalid = !isoDate.test(from) || (toValid && from > to);
  return { from: fromInvalid, to: !toValid };
}

// An id counter lives as long as the page: an id once given is never given again.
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

// ------------------------------------------------------------ actions

// A button disabled while it works lets go of the focus, which falls to the
// page's body; when nothing else took it meanwhile, it comes back to the
// button once the work is done.
export async function withBusy(target, action) {
  const wasDisabled = target.disabled;
  const hadFocus = document.activeElement === target;
  target.disabled = true;
  target.classList.add("is-busy");
  try {
    return await action();
  } finally {
    target.classList.remove("is-busy");
    target.disabled = wasDisabled;
    const lost = !document.activeElement || document.activeElement === document.body;
    if (hadFocus && lost && target.isConnected && !target.disabled) target.focus();
  }
}

const confirmEscapes = new WeakMap();

// `danger` marks a confirmation that cannot be undone (voiding), so that
// its button does not look like the screen's usual next step.
// `details` are what the user should know before confirming, listed under
// the question after `detailsLead` (above the buttons) and read out with
// the confirm button.
/**
 * @param {HTMLElement} container
 * @param {{ text: string, confirmLabel: string, onConfirm: () => *, danger?: boolean,
 *   details?: string[], detailsLead?: string }} options
 */
export function showConfirmRow(container, { text, confirmLabel, onConfirm, danger = false, details = [], detailsLead }) {
  const active = /** @type {HTMLElement | null} */ (document.activeElement);
  const returnTo = active && active !== document.body && !container.contains(active) ? active : null;
  confirmEscapes.get(container)?.();

  const question = withWholeDates(el("p"), text);
  const confirm = button(confirmLabel, danger ? "danger" : "primary");
  const cancel = button(translate("common.cancel"));
  container.replaceChildren(question);
  if (details.length > 0) {
    const said = el("div", "confirm-details");
    if (detailsLead) said.append(el("p", undefined, detailsLead));
    const list = el("ul");
    for (const detail of details) list.append(el("li", undefined, detail));
    said.append(list);
    container.append(said);
    confirm.setAttribute("aria-describedby", ensureId(said, "confirm-details"));
  }
  container.append(confirm, cancel);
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

/**
 * @param {{ saveLabel: string, saveHint?: string, thing?: *, watch?: *, save: (controller: *) => *,
 *   discard: () => *, secondary?: () => Element[] | undefined }} options
 */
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
    progress(text) {
      setStatusQuietly(box, text, "info");
    },
    saved(time = new Date()) {
      const clock = new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" }).format(time);
      setStatusQuietly(box, translate("formactions.savedAt", { time: clock }), "ok");
    },
    failed(message, fix) {
      showStatus(box, translate("formactions.failed", { message, fix }), "error");
    },
  };
}
