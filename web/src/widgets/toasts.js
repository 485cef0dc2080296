// Toasts: short messages in a corner region of their own, at most three,
// each waiting while it is pointed at or focused, closed by its cross or
// Escape; Ctrl+Shift+M takes focus to the newest. Each is also announced.

import { announce, ensureId, politenessFor } from "../core/a11y.js";
import { pageState } from "../core/pagestate.js";
import { translate } from "../core/text.js";
import { button, el } from "../core/dom.js";
import { after, now as clockNow } from "../core/scheduler.js";

const toastLimit = 3;
const toastMs = { error: 8000, other: 4000 };
const toastDismissers = new WeakMap();

// Ctrl+Shift+M takes focus to the newest toast's close button, which reads
// the message; closing it brings focus back to where it came from, kept in
// pageState.focusBeforeToast (written here alone).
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
  if (active && active !== document.body && !newest.parentElement.contains(active)) pageState.focusBeforeToast = active;
  /** @type {HTMLElement} */ (newest.querySelector(".toast-close")).focus();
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

// `politeness` overrides the kind's; `announce: false` shows a toast whose
// news the screen has already said in its own words.
/**
 * @param {string} text
 * @param {string} [kind]
 * @param {{ politeness?: string, announce?: boolean }} [options]
 */
export function showToast(text, kind = "ok", { politeness, announce: say = true } = {}) {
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
    const back = pageState.focusBeforeToast?.isConnected ? pageState.focusBeforeToast : document.querySelector("#view h2");
    pageState.focusBeforeToast = null;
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

  if (say) announce(text, politeness ?? politenessFor(kind));
  container.append(toast);
  while (container.children.length > toastLimit) toastDismissers.get(container.firstElementChild)();
  runOrWait();
  return toast;
}
