// The document screen's party card: a search over the saved parties, whose
// pick fills the boxes and links the draft to the party, and the boxes of
// a one-off party.

import { arrowKeys, ensureId } from "../../core/a11y.js";
import { searchParties } from "../../core/client.js";
import { field, input, onDocumentActions, reportChange } from "./docfields.js";
import { errorText } from "./docrules.js";
import { el, button, inLanguage, sentenceWith } from "../../core/dom.js";
import { createPause } from "../../core/scheduler.js";
import { layoutLabelLanguage } from "../../shared/secondlang.js";
import { translate } from "../../core/text.js";
import { addFieldHint, makeCard, showStatus } from "../../widgets/widgets.js";

export const partySearchDelayMs = 200;

// The label language of the layout the screen's field plan was made from.
function headingLanguage(service) {
  return layoutLabelLanguage(service.isDraft ? service.type?.layout : service.state.doc.layout);
}

function partyAddressText(address) {
  if (!address) return "";
  return ["line1", "line2", "city", "region", "postcode", "country"]
    .map((key) => String(address[key] ?? "").trim())
    .filter((part) => part !== "")
    .join("\n");
}

export const place = "form";

// Draws the card into `container`. It follows the state's `partyId`,
// `foundParties` and `readOnly`; a pick reports the party, its terms and
// its currency (`partyPick`), which the details card takes.
export function mount(container, service) {
  const { plan } = service;
  const parts = {};
  const card = makeCard(plan.partyHeading ?? translate("document.billTo"), translate("document.billToDescription"));
  card.classList.add("party-card");
  // A heading the layout prints is in the layout's label language, which
  // may not be the interface's ("Awarded to" on an Arabic screen).
  if (plan.partyHeading) inLanguage(card.querySelector(".card-title"), headingLanguage(service));
  parts.searchInput = input("text");
  parts.searchInput.placeholder = translate("document.partySearchPlaceholder");
  // The search asks for saved parties; what it holds is not the draft's.
  parts.searchInput.dataset.draft = "no";
  parts.searchField = field(translate("document.searchParties"), parts.searchInput);
  parts.results = el("ul", "party-pick-results");
  resultKeys(parts);
  parts.noMatch = el("p", "party-no-match");
  parts.partyRow = el("div", "party-state button-row");
  parts.partyState = el("span", "note");
  parts.oneOff = button(translate("document.useOneOff"));
  parts.oneOff.dataset.documentAction = "oneOff";
  parts.partyRow.append(parts.partyState, parts.oneOff);
  parts.card = card;
  card.append(parts.searchField, parts.results, parts.noMatch, parts.partyRow);
  addFieldHint(parts.searchInput, translate("document.hintPartySearch"));
  partyBoxes(card, service, parts);

  // The ticket drops a search's answer overtaken by a later search.
  const search = { ticket: 0 };
  const searchPause = createPause(partySearchDelayMs, () => runSearch(service, parts, search));
  card.addEventListener("input", (event) => {
    if (Object.values(parts.partyInputs).includes(event.target)) {
      if (service.state.partyId !== null) reportChange(card, { partyId: null, partyTerms: null });
    } else if (event.target === parts.searchInput) {
      searchPause.schedule();
    }
  });
  // A result answers by its place in the last answer.
  card.addEventListener("click", (event) => {
    const pick = event.target instanceof Element ? event.target.closest("a[data-party-at]") : null;
    if (!pick || !card.contains(pick)) return;
    event.preventDefault();
    const party = service.state.foundParties?.[Number(pick.dataset.partyAt)];
    if (party) pickParty(service, parts, search, party);
  });
  onDocumentActions(card, {
    oneOff: () => {
      reportChange(card, { partyId: null, partyTerms: null });
      service.scheduleAutosave();
    },
  });
  container.append(card);

  let shown = { partyId: service.state.partyId, foundParties: service.state.foundParties };
  drawPartyState(parts, shown.partyId);
  return {
    update(state) {
      if (state.partyId !== shown.partyId) drawPartyState(parts, state.partyId);
      if (state.foundParties !== shown.foundParties) drawFoundParties(parts, state.foundParties);
      shown = { partyId: state.partyId, foundParties: state.foundParties };
      // A final document's party is read, not looked up again.
      if (state.readOnly) for (const part of [parts.searchField, parts.results, parts.noMatch, parts.partyRow]) part.hidden = true;
    },
    // The party boxes as typed; a box the card does not show is left out.
    collect() {
      return Object.fromEntries(Object.entries(parts.partyInputs).map(([key, box]) => [key, box.value]));
    },
  };
}

function partyBoxes(card, service, parts) {
  const { plan } = service;
  const party = service.state.doc.party ?? { name: "" };
  parts.partyInputs = {};
  const shows = (key) => plan.partyFields === null || plan.partyFields.includes(key);
  const add = (key, labelKey, element) => {
    element.value = party[key] ?? "";
    parts.partyInputs[key] = element;
    card.append(field(translate(labelKey), element));
    return element;
  };
  const name = add("name", "document.fieldName", input("text"));
  const hint = addFieldHint(name, translate("document.hintPartyName"));
  if (plan.partyHeading) {
    sentenceWith(hint, translate("document.hintPartyNameUnder", { heading: plan.partyHeading }), plan.partyHeading, headingLanguage(service));
  }
  if (shows("address")) {
    const area = el("textarea");
    area.rows = 2;
    add("address", "document.fieldAddress", area);
  }
  if (shows("email")) add("email", "document.fieldEmail", input("email"));
  if (shows("phone")) add("phone", "document.fieldPhone", input("tel"));
  if (shows("tax_id")) add("tax_id", "document.fieldTaxId", input("text"));
}

// The results are a listbox under the search field: Down enters it, the
// arrow keys move through it, Enter or Space picks, and Escape or Up from
// the first result goes back to the field.
function resultKeys(parts) {
  parts.results.setAttribute("role", "listbox");
  parts.results.setAttribute("aria-label", translate("document.searchParties"));
  parts.searchInput.setAttribute("aria-controls", ensureId(parts.results, "party-results"));
  const options = () => [...parts.results.querySelectorAll("a[data-party-at]")];
  arrowKeys(parts.results, options, { beforeFirst: () => parts.searchInput.focus() });
  parts.searchInput.addEventListener("keydown", (event) => {
    const first = options()[0];
    if (event.key !== "ArrowDown" || !first) return;
    event.preventDefault();
    first.focus();
  });
  parts.results.addEventListener("keydown", (event) => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      parts.searchInput.focus();
    } else if (event.key === " " && event.target instanceof HTMLAnchorElement) {
      event.preventDefault();
      event.target.click();
    }
  });
}

function drawPartyState(parts, partyId) {
  parts.partyState.textContent = translate(partyId !== null ? "document.partyPicked" : "document.partyOneOff");
  parts.oneOff.hidden = partyId === null;
}

// The last search's parties as links; a press answers through the card's
// click listener by the link's place in the list.
function drawFoundParties(parts, found) {
  parts.results.replaceChildren(
    ...found.map((party, at) => {
      const li = el("li");
      li.setAttribute("role", "none");
      const link = el("a", undefined, party.name);
      link.href = "#";
      link.dataset.partyAt = String(at);
      link.setAttribute("role", "option");
      link.setAttribute("aria-selected", "false");
      link.tabIndex = -1;
      li.append(link);
      return li;
    }),
  );
}

async function runSearch(service, parts, search) {
  const { profile } = service;
  const ticket = ++search.ticket;
  const text = parts.searchInput.value.trim();
  let found;
  try {
    found = await searchParties({ profileId: profile.id, query: text, includeArchived: false });
  } catch (error) {
    if (ticket === search.ticket) showStatus(parts.noMatch, errorText(error), "error");
    return;
  }
  // An answer overtaken by a later search is dropped.
  if (ticket !== search.ticket) return;
  reportChange(parts.card, { foundParties: found });
  if (text !== "" && found.length === 0) {
    showStatus(parts.noMatch, translate("guide.noPartyMatch", { text, profile: profile.display_name }), "info");
  } else {
    showStatus(parts.noMatch, "");
  }
}

function pickParty(service, parts, search, party) {
  const values = {
    name: party.name, address: partyAddressText(party.address), email: party.email ?? "", phone: party.phone ?? "",
    tax_id: party.tax_id ?? "",
  };
  for (const [key, element] of Object.entries(parts.partyInputs)) element.value = values[key];
  search.ticket += 1;
  reportChange(parts.card, {
    partyId: party.id, partyTerms: party.default_due_terms ?? null, pickedHidden: values, foundParties: [],
    partyPick: { currency: party.default_currency ?? service.profile.currency },
  });
  showStatus(parts.noMatch, "");
  parts.searchInput.value = "";
  service.scheduleAutosave();
}
