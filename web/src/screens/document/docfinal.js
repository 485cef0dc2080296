// The document screen's read-only face: the form of an issued, sent or void
// document read as final text, and the screen's areas moved under its head.
// The cards hide their own parts; these are the screen's.

import { el } from "../../core/dom.js";

// A final document's value read as text that wraps, in place of its box,
// which would cut a long address or name off at its edge.
function finalText(control) {
  if (control.nextElementSibling?.classList.contains("final-text")) return;
  const text = control instanceof HTMLSelectElement ? control.selectedOptions[0]?.textContent ?? "" : control.value;
  control.hidden = true;
  control.after(el("div", "final-text", text));
}

// An issued or void document reads as the final text it is: its fields
// lose their boxes, empty ones go, and what can still be done with it
// (its actions, its payments) comes first, under the status. The cards
// hide their own parts for a final document; these are the screen's: the
// form and the areas around the cards. `headEnd` is the last
// element of the screen's head.
export function enterReadOnly(parts, headEnd) {
  const { form } = parts;
  for (const element of form.querySelectorAll("input, textarea, button, select")) element.disabled = true;
  form.classList.add("is-final");
  for (const label of form.querySelectorAll("label.field")) {
    const control = label.querySelector("input, textarea, select");
    if (!control || control.type === "checkbox") continue;
    if (control.value.trim() === "") label.hidden = true;
    else finalText(control);
  }
  // What told the user how to fill a card in has nothing left to say.
  for (const description of form.querySelectorAll(".card-description")) description.hidden = true;
  parts.saveStatus.hidden = true;
  headEnd.after(parts.issueResult, parts.actionsArea, parts.paymentsArea);
  parts.issueArea.hidden = true;
  parts.removeArea.hidden = true;
}
