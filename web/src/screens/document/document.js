// The document screen: a draft written, saved as the user types, previewed
// and issued; an issued, sent or void document shown read-only with its
// actions, payments and credit-note link. The screen's cards are drawn by
// their own modules (docscreen.js and the doc*.js cards the screen table
// names).
//
// Every save of a draft goes through one queue, so saves reach the back end
// one at a time in the order they were made and a later state never lands
// before an earlier one. A screen drawn again for the same draft (a
// language change) first lets the previous screen's saves finish.

import {
  getDocument, getDocumentPartyId, getProfile, listCatalog, listSigners, listTypes, newDocument, printedFields,
  searchParties,
} from "../../core/client.js";
import { liveDrafts } from "./docdrafts.js";
import { field, onDocumentActions } from "./docfields.js";
import { documentFieldPlan, dueDateFrom } from "./docrules.js";
import { printsEverything } from "../../shared/printrules.js";
import { DocumentScreen } from "./docscreen.js";
import { button, el } from "../../core/dom.js";
import { defaultInvoiceType } from "../../core/kinds.js";
import { formatRoute } from "../../core/routes.js";
import { translate } from "../../core/text.js";
import { makeCard } from "../../widgets/widgets.js";
import { wordingKindOfType } from "../../widgets/wordings.js";

export { liveDraft, settleDrafts } from "./docdrafts.js";
export { partySearchDelayMs } from "./docparty.js";
export { autosaveDelayMs } from "./docscreen.js";

function replaceAddress(route) {
  history.replaceState(history.state, "", formatRoute(route));
}

// The payment terms of the saved party `partyId`, archived or not; none
// when it has none or cannot be read (the profile's terms then apply).
async function linkedPartyTerms(profileId, partyId) {
  try {
    const parties = await searchParties({ profileId, query: "", includeArchived: true });
    return parties.find((party) => party.id === partyId)?.default_due_terms ?? null;
  } catch {
    return null;
  }
}

// What the document's own layout prints of its dates, its reference and a
// signature, by the program's rule: for a draft the layout it was made with
// (which its preview shows), for anything else the one it was issued with.
// Asked each time the screen is drawn, which is when that layout can have
// changed (a copy into another type opens in this screen's place). A
// layout the program cannot read hides nothing.
async function documentPrints(doc) {
  if (!doc.layout) return printsEverything();
  try {
    return await printedFields({ layout: doc.layout, purpose: doc.purpose });
  } catch {
    return printsEverything();
  }
}

// Another document's screen, opened in the place of the one shown (a copy
// just made), at its address.
function openInPlace(view, { documentId, profileId }, cards) {
  replaceAddress({ name: "document", id: documentId, profileId });
  return renderDocumentScreen(view, { documentId, profileId }, cards);
}

// ------------------------------------------------------------ type picker

export async function renderDocumentTypePicker(view, profileId) {
  const types = await listTypes({ profileId, includeArchived: false });
  const heading = el("h2", undefined, translate("document.newTitle"));
  const card = makeCard(translate("document.pickType"), translate("document.pickTypeDescription"));
  const select = el("select");
  const invoice = defaultInvoiceType(types);
  for (const type of [invoice, ...types.filter((candidate) => candidate !== invoice)].filter(Boolean)) {
    const option = el("option", undefined, type.name);
    option.value = type.id;
    select.append(option);
  }
  const start = button(translate("document.start"), "primary");
  start.disabled = types.length === 0;
  const row = el("div", "button-row");
  row.append(start);
  card.append(field(translate("document.fieldType"), select), row);
  if (types.length === 0) card.append(el("p", "note", translate("document.noTypes")));
  start.dataset.documentAction = "start";
  onDocumentActions(card, {
    start: () => {
      location.hash = formatRoute({ name: "document", id: null, profileId, typeId: select.value });
    },
  });
  view.replaceChildren(heading, card);
}

// ------------------------------------------------------------ the screen

// `cards` are the screen's card modules in their order (the screen table's).
/**
 * @param {HTMLElement} view
 * @param {{ documentId?: string, profileId: string, typeId?: string }} opening
 * @param {*} cards
 */
export async function renderDocumentScreen(view, { documentId, profileId, typeId }, cards) {
  if (!documentId && !typeId) return renderDocumentTypePicker(view, profileId);

  const earlier = documentId ? liveDrafts.get(documentId) : undefined;
  if (earlier) {
    earlier.flush?.();
    await earlier.queue?.idle();
  }

  const profile = await getProfile({ id: profileId });
  const allTypes = await listTypes({ profileId, includeArchived: true });
  const activeTypes = await listTypes({ profileId, includeArchived: false });
  let doc;
  let isNew = false;
  if (earlier && !earlier.stored) {
    doc = structuredClone(earlier.doc);
  } else if (documentId) {
    doc = await getDocument({ id: documentId });
  } else {
    doc = await newDocument({ profileId, typeId });
    isNew = true;
  }
  const type = allTypes.find((candidate) => candidate.id === doc.doc_type_id);
  const wordingKind = wordingKindOfType(type);
  const planLayout = doc.status === "draft" ? type?.layout ?? null : doc.layout ?? null;
  const plan = documentFieldPlan(doc, planLayout, wordingKind !== null, await documentPrints(doc));

  let partyId = null;
  if (isNew) {
    if (!doc.notes && type?.default_notes) doc.notes = type.default_notes;
    if (plan.prints.fields.due_date) doc.due_date = dueDateFrom(doc.issue_date, profile.due_in_days) ?? doc.due_date;
    if (!doc.due_date) delete doc.due_date;
    replaceAddress({ name: "document", id: doc.id, profileId });
  } else if (earlier && !earlier.stored) {
    partyId = earlier.partyId ?? null;
  } else {
    partyId = (await getDocumentPartyId({ id: doc.id })) ?? null;
  }

  // A stored draft linked to a saved party (a copy, say) keeps that
  // party's payment terms when its issue date moves, as a draft whose party
  // was picked in this visit does.
  let partyTerms = earlier && !earlier.stored ? earlier.partyTerms ?? null : null;
  if (partyId !== null && doc.status === "draft" && !(earlier && !earlier.stored)) {
    partyTerms = await linkedPartyTerms(profileId, partyId);
  }

  const catalog = doc.status === "draft" ? await listCatalog({ profileId }) : [];
  let signers = [];
  if (doc.status === "draft" && plan.printsSignature) {
    try {
      signers = await listSigners({ profileId });
    } catch {
      signers = [];
    }
  }

  const entry = { stored: !isNew && !(earlier && !earlier.stored), doc, partyId, queue: null, flush: null, lastSave: null };
  liveDrafts.set(doc.id, entry);

  const screen = new DocumentScreen({
    profile, allTypes, activeTypes, type, wordingKind, plan, doc, partyId, partyTerms, entry, catalog, signers, cards,
    open: openInPlace,
  });
  await screen.mount(view);
  return screen;
}
