// Modal dialogs on the platform's own modal dialog element.

import { ensureId, labelDialogBy, openModalScope } from "../core/a11y.js";
import { button, el } from "../core/dom.js";

const focusable = 'button, [href], input, select, textarea, [tabindex]';

// What Tab stops at inside a dialog, in order: a radio group is one stop,
// its checked radio (or its first where none is).
function tabStops(dialog) {
  const groups = new Set();
  return [...dialog.querySelectorAll(focusable)].filter((element) => {
    if (element.disabled || element.tabIndex < 0 || element.closest("[hidden], [inert]")) return false;
    if (element.getClientRects().length === 0) return false;
    if (element.type !== "radio" || !element.name) return true;
    if (groups.has(element.name)) return false;
    const group = [...dialog.querySelectorAll(`input[type="radio"]`)].filter((radio) => radio.name === element.name);
    const stop = group.find((radio) => radio.checked) ?? group[0];
    if (stop !== element) return false;
    groups.add(element.name);
    return true;
  });
}

// The window's web engine lets Tab run past a modal dialog's ends to the
// page behind it; the dialog takes it round from its last stop to its
// first and back.
function keepTabInside(dialog, event) {
  const stops = tabStops(dialog);
  if (stops.length === 0) return;
  const at = document.activeElement;
  const first = stops[0];
  const last = stops[stops.length - 1];
  let next = null;
  if (!dialog.contains(at) || at === dialog) next = event.shiftKey ? last : first;
  else if (event.shiftKey && at === first) next = last;
  else if (!event.shiftKey && at === last) next = first;
  if (!next) return;
  event.preventDefault();
  next.focus();
}

// One pattern for every modal, on the platform's own modal dialog: #app goes
// inert, Escape or a press on the backdrop answers the cancel value, and
// focus returns where it was. `content` (an element) stands between the
// body and the buttons; `onOpen` gets the dialog and its answer function
// once it is shown.
/**
 * @param {{ title: string, buttons: Array<{ value: *, label: string, primary?: boolean, tip?: string }>,
 *   cancelValue?: *, label?: string, body?: string, focus?: *, className?: string,
 *   content?: Element, onOpen?: (dialog: HTMLDialogElement, close: (value: *) => void) => void }} options
 */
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
      if (event.key !== "Escape" && event.key !== "Tab") return;
      const open = document.querySelectorAll("dialog.modal[open]");
      if (open[open.length - 1] !== dialog) return;
      if (event.key === "Tab") {
        if (!event.altKey && !event.ctrlKey && !event.metaKey) keepTabInside(dialog, event);
        return;
      }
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
