// The credit-note link of the document screen: which issued invoice a draft
// credit note corrects, and what that invoice has left to credit. The back
// end keeps the link and refuses a credit beyond the invoice's gross; the
// page shows the answers and says refusals in the user's language.

import {
  currencyDigits, getProfile, linkCreditNote, listCreditCandidates, listLinkedCreditNotes,
} from "../../core/client.js";
import { reportChange } from "./docfields.js";
import { errorText, showsCreditLink } from "./docrules.js";
import { creditRefusalText } from "../../shared/issuerules.js";
import { field } from "./payments.js";
import { moneyText } from "../../core/money.js";
import { translate } from "../../core/text.js";
import { addFieldHint, makeCard, showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

// What is left to credit of `invoice` (a credit candidate, with its total)
// once the issued or sent credit notes already linked to it are counted,
// said in a sentence; the credit note itself, a draft, is not among them.
export async function creditLeftText(creditNote, invoice) {
  const [credits, digits, profile] = await Promise.all([
    listLinkedCreditNotes({ profileId: creditNote.profile_id, documentId: invoice.id }),
    currencyDigits({ code: creditNote.currency }).catch(() => 2),
    getProfile({ id: creditNote.profile_id }).catch(() => null),
  ]);
  const amountText = (minor) => moneyText(minor, digits ?? 2, creditNote.currency, profile?.number_style);
  const gross = invoice.total_minor ?? 0;
  const credited = credits
    .filter((note) => note.id !== creditNote.id)
    .reduce((sum, note) => sum + (note.total_minor ?? 0), 0);
  const left = Math.max(gross - credited, 0);
  const values = {
    document: invoice.number_text ?? translate("common.draftNumber"),
    gross: amountText(gross),
    credited: amountText(credited),
    left: amountText(left),
  };
  return translate(left === 0 ? "credit.nothingLeft" : "credit.leftToCredit", values);
}

export const place = "credit";

// Draws the link of a credit note into `container`; a document that shows
// none (or no longer does, once an action answers it) has an empty area.
// A link made reports the document with its new link, so that later saves
// keep it.
export async function mount(container, service) {
  const onLinked = (answered) => {
    const linked = { ...service.state.doc, original_doc_id: answered.original_doc_id };
    if (answered.original_doc_id === undefined) delete linked.original_doc_id;
    reportChange(container, { doc: linked });
  };
  if (showsCreditLink(service.state.doc)) {
    try {
      await renderCreditLink(container, service.state.doc, onLinked);
    } catch (error) {
      showStatus(container, errorText(error), "error");
    }
  }
  return {
    update(state) {
      if (container.firstChild && !showsCreditLink(state.doc)) container.replaceChildren();
    },
  };
}

async function renderCreditLink(container, creditNote, onLinked) {
  container.replaceChildren();
  const candidates = await listCreditCandidates({ profileId: creditNote.profile_id, currency: creditNote.currency, creditNoteId: creditNote.id });
  const card = makeCard(translate("credit.cardTitle"), translate("credit.cardDescription"));
  card.classList.add("credit-card");
  const state = el("p", "note credit-state");
  // What the linked invoice has left to credit, so that a credit note is
  // not written for more than that.
  const left = el("p", "note credit-left");
  left.hidden = true;
  card.append(state, left);
  const label = (candidate) =>
    translate("credit.candidate", {
      number: candidate.number_text ?? translate("common.draftNumber"),
      party: candidate.party?.name ?? "",
    });
  let leftTicket = 0;
  function writeState(linkedId) {
    const linked = linkedId ? candidates.find((candidate) => candidate.id === linkedId) : undefined;
    if (!linkedId) state.textContent = translate("credit.notLinked");
    else state.textContent = linked ? translate("credit.credits", { document: label(linked) }) : translate("credit.gone");
    const ticket = ++leftTicket;
    left.hidden = true;
    if (!linked) return;
    creditLeftText(creditNote, linked).then((text) => {
      if (ticket !== leftTicket) return;
      left.textContent = text;
      left.hidden = false;
    }, () => {});
  }
  writeState(creditNote.original_doc_id);
  container.append(card);
  if (candidates.length === 0) {
    card.append(el("p", "note", translate("credit.none")));
    return;
  }
  // Without a link nothing is chosen: a press of the button must never
  // credit a document the user did not pick.
  const select = el("select");
  const none = el("option", undefined, translate("credit.pickNone"));
  none.value = "";
  none.selected = !candidates.some((candidate) => candidate.id === creditNote.original_doc_id);
  select.append(none);
  for (const candidate of candidates) {
    const option = el("option", undefined, label(candidate));
    option.value = candidate.id;
    option.selected = candidate.id === creditNote.original_doc_id;
    select.append(option);
  }
  const link = button(translate("credit.linkButton"));
  link.dataset.creditAction = "link";
  const outcome = el("p", "credit-outcome");
  const row = el("div", "button-row");
  row.append(link);
  card.append(field(translate("credit.pickLabel"), select), row, outcome);
  addFieldHint(link, translate("credit.linkTip"));
  function linkChosen() {
    return withBusy(link, async () => {
      if (!select.value) {
        showStatus(outcome, translate("credit.pickFirst"), "error");
        select.focus();
        return;
      }
      try {
        const answered = await linkCreditNote({ id: creditNote.id, originalId: select.value });
        writeState(answered.original_doc_id);
        showStatus(outcome, translate("credit.linked"), "ok");
        showToast(translate("credit.linkedToast"));
        onLinked?.(answered);
      } catch (error) {
        const text = translate("credit.linkFailed", { reason: creditRefusalText(error) });
        showStatus(outcome, text, "error");
        showToast(translate("credit.linkFailedToast", { status: text }), "error");
      }
    });
  }
  // The card's button answers through one listener on the card.
  card.addEventListener("click", (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button[data-credit-action]") : null;
    if (pressed?.dataset.creditAction === "link" && card.contains(pressed) && !pressed.disabled) linkChosen();
  });
}
