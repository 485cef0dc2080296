// The text boxes of the lines grid's rows, and the text a row not being
// edited shows in their place.

import { el } from "../../core/dom.js";

// A row not being edited shows its text boxes' values as plain text drawn
// over the boxes, which are then not painted (the style sheet clips them):
// every text box drawn is a scrolling box of its own, and a key press hands
// every one in view to the compositor again, so a view full of rows would
// cost a key press many times what one row costs. The boxes stay where they
// are, in the tab order and in what a screen reader reads; the row's boxes
// are drawn again while it holds the focus or the pointer. The shown text is
// kept by the grid's listeners: an edit, and a row the focus leaves.
export function shownBox(box, control) {
  const shown = el("span", "line-shown");
  shown.setAttribute("aria-hidden", "true");
  box.classList.add("line-box");
  box.append(control, shown);
  showValue(control);
  return box;
}

export function showValue(control) {
  const shown = control.parentElement?.querySelector(":scope > .line-shown");
  if (!shown) return;
  const empty = control.value === "";
  const text = empty ? control.placeholder : control.value;
  if (shown.textContent !== text) shown.textContent = text;
  shown.classList.toggle("is-placeholder", empty);
}

// Keeps the shown texts: an edit shows its box's new value (the grid's own
// input listener calls showValue), and a row the focus leaves is shown
// again whole, as a value set while it was edited is then seen. A press on a row's shown text (a touch, which
// brings no pointer over the row first) goes to the box under it.
export function keepShownValues(body) {
  body.addEventListener("focusout", (event) => {
    const left = event.target instanceof Element ? event.target.closest("tr") : null;
    if (!left || left.contains(event.relatedTarget)) return;
    for (const box of left.querySelectorAll(".line-box")) showValue(box.firstElementChild);
  });
  body.addEventListener("pointerdown", (event) => {
    const box = event.target instanceof Element ? event.target.closest(".line-box") : null;
    const control = box?.firstElementChild;
    if (!control || control === event.target || control.disabled) return;
    event.preventDefault();
    control.focus();
  });
}
