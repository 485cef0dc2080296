// Modal dialogs on the platform's own modal dialog element.

import { ensureId, labelDialogBy, openModalScope } from "../core/a11y.js";
import { button, el } from "../core/dom.js";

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
