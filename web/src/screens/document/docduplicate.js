// The document screen's duplicate card: a new draft copied from this
// document, of its own type or another, opened in its place.

import { duplicateDocument, saveDraft } from "../../core/client.js";
import { field, onDocumentActions } from "./docfields.js";
import { errorText } from "./docrules.js";
import { button, el } from "../../core/dom.js";
import { translate } from "../../core/text.js";
import { addFieldHint, makeCard, showStatus, showToast, withBusy } from "../../widgets/widgets.js";

export const place = "tail";

// Draws the card into `container`; it follows the state's document, whose
// type is the copy's first choice.
export function mount(container, service) {
  const card = makeCard(translate("document.duplicateCard"), translate("document.duplicateDescription"));
  card.classList.add("duplicate-card");
  const select = el("select");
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
  onDocumentActions(card, { duplicate: (pressed) => duplicate(service, pressed, select, result) });
  container.append(card);
  let shownType;
  const made = {
    update(state) {
      if (state.doc.doc_type_id === shownType) return;
      shownType = state.doc.doc_type_id;
      drawTypes(select, service, shownType);
    },
  };
  made.update(service.state);
  return made;
}

// The copy's own type first, then the profile's other types, read when the
// screen opened.
function drawTypes(select, service, ownTypeId) {
  const same = el("option", undefined, service.type
    ? translate("document.sameType", { type: service.type.name })
    : translate("document.sameTypeFallback"));
  same.value = "";
  const others = service.activeTypes.filter((type) => type.id !== ownTypeId).map((type) => {
    const option = el("option", undefined, type.name);
    option.value = type.id;
    return option;
  });
  select.replaceChildren(same, ...others);
}

function duplicate(service, go, select, result) {
  return withBusy(go, async () => {
    result.replaceChildren();
    if (!(await service.saveDraftNow())) {
      const p = el("p");
      result.append(p);
      showStatus(p, translate("document.duplicateFixFirst"), "error");
      return;
    }
    try {
      const copy = await duplicateDocument({ id: service.state.doc.id, targetTypeId: select.value || null });
      await saveDraft({ document: copy.document, partyId: copy.party_id ?? null });
      const opened = await service.openAnother({ documentId: copy.document.id, profileId: copy.document.profile_id });
      if (copy.warning) showCopyWarning(opened, copy.warning);
      showToast(translate("document.duplicated"));
    } catch (error) {
      const p = el("p");
      result.append(p);
      showStatus(p, translate("document.duplicateFailed", { error: errorText(error) }), "error");
      showToast(translate("document.duplicateFailedToast", { error: errorText(error) }), "error");
    }
  });
}

// What the copy could not fill in (a receipt of a document with no payment
// recorded, whose amount is to be typed), said on the new draft above its
// form, where the amount is typed.
const copyWarnings = Object.freeze({ NoPaymentRecorded: "document.copyNoPayment" });

export function copyWarningText(warning) {
  const key = copyWarnings[warning?.kind];
  if (!key) return warning?.message ?? "";
  const number = warning.detail?.document;
  if (typeof number !== "string" || number === "") return translate(`${key}Unnumbered`);
  return translate(key, { document: number });
}

function showCopyWarning(opened, warning) {
  const root = opened?.parts?.root;
  const form = opened?.parts?.form;
  if (!root || !form) return;
  const p = el("p", "copy-warning");
  root.insertBefore(p, form);
  showStatus(p, copyWarningText(warning), "info");
}
