// The small pieces every card of the document screen is built from: a
// labelled field, a plain input box, the one delegated listener by which
// a card's buttons answer, the service object a card is handed, and the
// event by which a card reports to the screen.

import { nameByLabelText } from "../../core/a11y.js";
import { el } from "../../core/dom.js";

export function field(labelText, input) {
  const label = el("label", "field");
  const text = el("span", undefined, labelText);
  label.append(text, input);
  nameByLabelText(input, text);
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

// A card tells the screen what the user did by one bubbling event, whose
// detail is the change of the screen's state it stands for; the screen
// makes that change and has every card draw again from the state.
export const documentChangeEvent = "qv-doc-change";

export function reportChange(from, change) {
  from.dispatchEvent(new CustomEvent(documentChangeEvent, { bubbles: true, detail: change }));
}

// What every card is handed in place of the screen: what the screen was
// opened with, its state to read, and the commands the cards ask of it.
// Frozen, so that no card can change the screen but through its events.
export function cardService(screen) {
  const { profile, type, wordingKind, plan, catalog, signers, activeTypes } = screen;
  return Object.freeze({
    profile, type, wordingKind, plan, catalog, signers, activeTypes,
    get typeName() {
      return screen.typeName;
    },
    get isDraft() {
      return screen.isDraft;
    },
    get state() {
      return screen.state;
    },
    // The currency text the form holds at this moment.
    currencyText: () => screen.readFields().currencyText,
    saveDraftNow: () => screen.saveDraftNow(),
    scheduleAutosave: () => screen.scheduleAutosave(),
    cancelAutosave: () => screen.cancelAutosave(),
    warningsChecked: () => screen.warningsChecked(),
    deleteDraft: () => screen.deleteDraft(),
    openAnother: (target) => screen.openAnother(target),
  });
}
