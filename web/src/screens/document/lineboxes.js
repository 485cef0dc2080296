// The controls of the lines grid's rows, and the text a row not being
// edited shows in their place.

import { el } from "../../core/dom.js";

// A row not being edited shows its controls (text boxes, the discount's kind
// and the Remove button) as plain marks drawn over them, which are then not
// painted (the style sheet clips them): every control drawn is a piece of
// its own for the compositor (each text box a scrolling box too), and a key
// press hands every one in view to the compositor again, so a view full of
// rows would cost a key press many times what one row costs. The controls
// stay where they are, in the tab order and in what a screen reader reads;
// the row's controls are drawn again while it holds the focus or the
// pointer. The shown text is kept by the grid's listeners: an edit, a
// choice, and a row the focus leaves.
//
// `fits` is how many characters a text box shows whole: a mark clips a text
// longer than that to its box, and leaves a shorter one unclipped, as each
// clip is one more piece for the compositor. A description's mark wraps as
// its box does and is as tall as it, and a select's or a button's is as wide
// as the control's own words.
export function shownBox(box, control, fits = Infinity) {
  const shown = el("span", "line-shown");
  shown.setAttribute("aria-hidden", "true");
  shown.dataset.fits = String(fits);
  box.classList.add("line-box");
  box.append(control, shown);
  showValue(control);
  return box;
}

// What a control shows: a text box its value, or its placeholder greyed
// while it is empty; a select its chosen option's words; a button its own.
function shownText(control) {
  if (control instanceof HTMLSelectElement) return { text: control.selectedOptions[0]?.textContent ?? "", empty: false };
  if (control instanceof HTMLButtonElement) return { text: control.textContent, empty: false };
  const empty = control.value === "";
  return { text: empty ? control.placeholder : control.value, empty };
}

export function showValue(control) {
  const shown = control.parentElement?.querySelector(":scope > .line-shown");
  if (!shown) return;
  const { text, empty } = shownText(control);
  if (shown.textContent !== text) shown.textContent = text;
  shown.classList.toggle("is-placeholder", empty);
  shown.classList.toggle("is-long", [...text].length > Number(shown.dataset.fits));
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
