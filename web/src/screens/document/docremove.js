// The document screen's remove card: a draft deleted once confirmed, after
// which nothing of it is saved again.

import { onDocumentActions, reportChange } from "./docfields.js";
import { errorText } from "./docrules.js";
import { button, el } from "../../core/dom.js";
import { translate } from "../../core/text.js";
import { addFieldHint, makeCard, showConfirmRow, showStatus, showToast } from "../../widgets/widgets.js";

export const place = "remove";
export const draftsOnly = true;

// Draws the card into `container`. It follows the state's `confirming`:
// its question gives way to the issue card's.
export function mount(container, service) {
  const card = makeCard(translate("document.removeCard"), translate("document.removeDescription"));
  card.classList.add("remove-card");
  const remove = button(translate("document.deleteDraft"));
  remove.dataset.documentAction = "remove";
  const row = el("div", "button-row");
  row.append(remove);
  const confirm = el("div");
  confirm.hidden = true;
  const result = el("div", "remove-result");
  card.append(row);
  addFieldHint(remove, translate("document.hintDeleteDraft"));
  card.append(confirm, result);
  onDocumentActions(card, {
    remove: () => {
      reportChange(card, { confirming: "remove" });
      showConfirmRow(confirm, {
        text: translate("document.deleteDraftConfirm"),
        confirmLabel: translate("document.deleteDraftLabel"),
        onConfirm: () => deleteDraft(service, { confirm, remove, result }),
      });
    },
  });
  container.append(card);
  return {
    update(state) {
      if (state.confirming !== "remove") confirm.hidden = true;
      if (state.readOnly) remove.disabled = true;
    },
  };
}

async function deleteDraft(service, { confirm, remove, result }) {
  confirm.hidden = true;
  remove.disabled = true;
  let failure;
  try {
    failure = await service.deleteDraft();
  } catch (error) {
    failure = error;
  }
  if (failure === undefined) return;
  const p = el("p");
  result.replaceChildren(p);
  showStatus(p, translate("document.deleteFailed", { error: errorText(failure) }), "error");
  showToast(translate("document.deleteFailedToast", { error: errorText(failure) }), "error");
  remove.disabled = false;
}
