// The small pieces every card of the document screen is built from: a
// labelled field, a plain input box, and the one delegated listener by
// which a card's buttons answer.

import { el } from "../../core/dom.js";

export function field(labelText, input) {
  const label = el("label", "field");
  label.append(el("span", undefined, labelText), input);
  return label;
}

export function input(type, value) {
  const element = el("input");
  element.type = type;
  element.value = value ?? "";
  return element;
}

// The buttons inside `container` answer through one listener on it, by
// their `data-document-action`; a disabled button does nothing. The
// action is given the button pressed.
export function onDocumentActions(container, actions) {
  container.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const pressed = target?.closest("button[data-document-action]");
    if (!pressed || !container.contains(pressed) || pressed.disabled) return;
    const action = pressed.dataset.documentAction;
    if (Object.hasOwn(actions, action)) actions[action](pressed);
  });
}
