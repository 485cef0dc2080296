// The document screen's duplicate card: a new draft copied from this
// document, of its own type or another, opened in its place.

import { duplicateDocument, saveDraft } from "./client.js";
import { field, onDocumentActions } from "./docfields.js";
import { errorText } from "./docrules.js";
import { button, el } from "./dom.js";
import { translate } from "./text.js";
import { addFieldHint, makeCard, showStatus, showToast, withBusy } from "./widgets.js";

export function mount(container, screen) {
  const card = makeCard(translate("document.duplicateCard"), translate("document.duplicateDescription"));
  card.classList.add("duplicate-card");
  const select = el("select");
  const same = el("option", undefined, screen.type
    ? translate("document.sameType", { type: screen.type.name })
    : translate("document.sameTypeFallback"));
  same.value = "";
  select.append(same);
  for (const type of screen.activeTypes) {
    if (type.id === screen.state.doc.doc_type_id) continue;
    const option = el("option", undefined, type.name);
    option.value = type.id;
    select.append(option);
  }
  const go = button(translate("document.duplicate"));
  go.dataset.documentAction = "duplicate";
  const result = el("div", "duplicate-result");
  card.append(field(translate("document.fieldIntoType"), select));
  addFieldHint(select, translate("document.hintIntoType"));
  const row = el("div", "button-row");
  row.append(go);
  card.append(row);
  addFieldHint(go, translate("document.hintDuplicate"));
  card.append(result);
  onDocumentActions(card, { duplicate: (pressed) => duplicate(screen, pressed, select, result) });
  container.append(card);
  return { update() {} };
}

function duplicate(screen, go, select, result) {
  return withBusy(go, async () => {
    result.replaceChildren();
    if (!(await screen.saveDraftNow())) {
      const p = el("p");
      result.append(p);
      showStatus(p, translate("document.duplicateFixFirst"), "error");
      return;
    }
    try {
      const copy = await duplicateDocument({ id: screen.state.doc.id, targetTypeId: select.value || null });
      await saveDraft({ document: copy.document, partyId: copy.party_id ?? null });
      await screen.openAnother({ documentId: copy.document.id, profileId: copy.document.profile_id });
      showToast(translate("document.duplicated"));
    } catch (error) {
      const p = el("p");
      result.append(p);
      showStatus(p, translate("document.duplicateFailed", { error: errorText(error) }), "error");
      showToast(translate("document.duplicateFailedToast", { error: errorText(error) }), "error");
    }
  });
}
