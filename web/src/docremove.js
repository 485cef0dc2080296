// The document screen's remove card: a draft deleted once confirmed, after
// which nothing of it is saved again.

import { deleteDocument } from "./client.js";
import { onDocumentActions } from "./docfields.js";
import { errorText } from "./docrules.js";
import { button, el } from "./dom.js";
import { translate } from "./text.js";
import { addFieldHint, makeCard, showConfirmRow, showStatus, showToast } from "./widgets.js";

// Draws the card into `container`; its elements join `screen.parts`.
export function mount(container, screen) {
  const { parts } = screen;
  const card = makeCard(translate("document.removeCard"), translate("document.removeDescription"));
  card.classList.add("remove-card");
  const remove = button(translate("document.deleteDraft"));
  remove.dataset.documentAction = "remove";
  const row = el("div", "button-row");
  row.append(remove);
  parts.deleteConfirm = el("div");
  parts.deleteConfirm.hidden = true;
  const result = el("div", "remove-result");
  card.append(row);
  addFieldHint(remove, translate("document.hintDeleteDraft"));
  card.append(parts.deleteConfirm, result);
  parts.deleteButton = remove;
  parts.removeResult = result;
  onDocumentActions(card, {
    remove: () => {
      if (parts.issueConfirm) parts.issueConfirm.hidden = true;
      showConfirmRow(parts.deleteConfirm, {
        text: translate("document.deleteDraftConfirm"),
        confirmLabel: translate("document.deleteDraftLabel"),
        onConfirm: () => deleteDraft(screen, remove, result),
      });
    },
  });
  container.append(card);
  return { update() {} };
}

// No save may follow the delete: the timer is cancelled, the waiting save
// dropped, and the save in flight answered before the delete is sent.
async function deleteDraft(screen, remove, result) {
  screen.parts.deleteConfirm.hidden = true;
  remove.disabled = true;
  screen.autosavePause.cancel();
  screen.update({ deleted: true });
  await screen.queue.close();
  screen.entry.lastSave = null;
  try {
    if (screen.entry.stored) await deleteDocument({ id: screen.state.doc.id });
  } catch (error) {
    screen.update({ deleted: false });
    screen.reopenQueue();
    const p = el("p");
    result.replaceChildren(p);
    showStatus(p, translate("document.deleteFailed", { error: errorText(error) }), "error");
    showToast(translate("document.deleteFailedToast", { error: errorText(error) }), "error");
    remove.disabled = false;
    return;
  }
  screen.forget();
  const p = el("p");
  screen.view.replaceChildren(p);
  showStatus(p, translate("document.draftDeleted"), "ok");
  showToast(translate("document.draftDeleted"));
}
