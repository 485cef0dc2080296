// The parties of one profile: find them by name, archive and restore them,
// write a statement of account, and the editor in which one is made or
// changed.

import { archiveParty, newId, partyStatementPdf, revealPdf, saveParty, searchParties } from "./client.js";
import { dataTable, firstSlice, tableActions } from "./datatable.js";
import { errorText } from "./images.js";
import { wholeDays } from "./profilerules.js";
import { registerScreen } from "./shell.js";
import { translate } from "./text.js";
import {
  addFieldHint,
  createFormActions,
  dropLeaveGuard,
  guardedNavigate,
  makeCard,
  makeCheckField,
  makeScreenIntro,
  showStatus,
  showToast,
  withBusy,
} from "./widgets.js";
import { button, el } from "./dom.js";

export function newParty(profileId) {
  return { id: newId(), profile_id: profileId, name: "", address: {}, archived: false };
}

const addressKeys = ["line1", "line2", "city", "region", "postcode", "country"];

// `values` holds the boxes' texts by field name (address lines by their own
// names). Due terms are whole days: the back end refuses a fraction.
export function buildParty(base, values) {
  const party = {
    id: base.id,
    profile_id: base.profile_id,
    name: String(values.name ?? "").trim(),
    address: {},
    archived: base.archived === true,
  };
  for (const key of addressKeys) {
    const text = String(values[key] ?? "").trim();
    if (text) party.address[key] = text;
  }
  for (const key of ["email", "phone", "tax_id", "notes"]) {
    const text = String(values[key] ?? "").trim();
    if (text) party[key] = text;
  }
  const currency = String(values.default_currency ?? "").trim().toUpperCase();
  if (currency) party.default_currency = currency;
  const terms = wholeDays(values.default_due_terms);
  if (terms !== undefined) party.default_due_terms = terms;
  return party;
}

const editorFields = [
  ["name", "party.fieldName", "party.hintName"],
  ["line1", "party.fieldLine1", "party.hintLine1"],
  ["line2", "party.fieldLine2", "party.hintLine2"],
  ["city", "party.fieldCity", "party.hintCity"],
  ["region", "party.fieldRegion", "party.hintRegion"],
  ["postcode", "party.fieldPostcode", "party.hintPostcode"],
  ["country", "party.fieldCountry", "party.hintCountry"],
  ["email", "party.fieldEmail", "party.hintEmail"],
  ["phone", "party.fieldPhone", "party.hintPhone"],
  ["tax_id", "party.fieldTaxId", "party.hintTaxId"],
  ["default_currency", "party.fieldCurrency", "party.hintCurrency"],
  ["default_due_terms", "party.fieldDueTerms", "party.hintDueTerms"],
  ["notes", "party.fieldNotes", "party.hintNotes"],
];

function startValue(party, name) {
  if (addressKeys.includes(name)) return party.address?.[name] ?? "";
  if (name === "default_due_terms") return typeof party.default_due_terms === "number" ? String(party.default_due_terms) : "";
  return party[name] ?? "";
}

export async function renderParties(view, { profileId, profileName }) {
  const title = el("h2", undefined, translate("party.screenTitle", { profile: profileName ?? "" }));
  const screenStatus = el("p", "screen-status");
  const listArea = el("div", "party-list");
  const editorArea = el("div", "party-editor");
  let searchTicket = 0;

  async function drawList(highlight) {
    const toolbar = el("div", "party-toolbar");
    const searchLabel = el("label", "field");
    const search = el("input");
    search.type = "search";
    search.placeholder = translate("party.searchPlaceholder");
    searchLabel.append(el("span", undefined, translate("party.search")), search);
    const archived = el("input");
    const archivedField = makeCheckField(translate("party.showArchived"), archived);
    const create = button(translate("party.newTitle"), undefined, translate("party.newButtonTip"));
    create.addEventListener("click", () => openEditor(newParty(profileId), true));
    toolbar.append(searchLabel, archivedField, create);
    const tableArea = el("div", "party-table");
    const guide = el("p", "guide");
    const statementStatus = el("p", "statement-status");

    // Searches overlap while the user types; only the latest one draws.
    async function runSearch() {
      const ticket = ++searchTicket;
      const text = search.value.trim();
      const parties = await searchParties(profileId, text, archived.checked);
      if (ticket !== searchTicket) return;
      if (parties.length === 0 && text !== "") {
        showStatus(guide, translate("guide.noPartyMatch", { text, profile: profileName ?? "" }), "info");
      } else {
        showStatus(guide, "");
      }
      if (parties.length === 0) {
        // A search that matched nothing is told by the guide below; an
        // empty list says how to fill it, as the other lists do.
        tableArea.replaceChildren(...(text === "" ? [el("p", "data-table-empty", translate("party.none"))] : []));
        return;
      }
      const rowText = labels();
      shownParties = parties;
      // The highlighted party is drawn even when it sorts far down the list.
      const highlightAt = parties.findIndex((p) => p.id === highlight);
      const table = dataTable({
        label: translate("party.listLabel"),
        rows: parties,
        columns: [
          {
            header: translate("party.col.name"),
            cell: (p) => (p.archived ? translate("party.rowArchived", { name: p.name }) : p.name),
            link: true,
          },
          { header: translate("party.col.email"), cell: (p) => p.email ?? "" },
          { header: translate("party.col.phone"), cell: (p) => p.phone ?? "" },
          { header: translate("party.col.actions"), cell: (p) => rowActions(p, rowText) },
        ],
        onOpen: (p) => openEditor(p, false),
        openTip: translate("party.openTip"),
        rowClass: (p) => [p.archived ? "archived" : "", p.id === highlight ? "just-saved" : ""].join(" ").trim() || undefined,
        firstRows: Math.max(firstSlice, highlightAt + 1),
      });
      tableArea.replaceChildren(table);
    }
    let shownParties = [];
    tableArea.addEventListener("click", (event) => {
      const target = event.target instanceof Element ? event.target : null;
      const pressed = target?.closest("button[data-action]");
      const party = shownParties[pressed?.closest("tbody > tr")?.sectionRowIndex];
      if (!pressed || !party || pressed.disabled) return;
      if (pressed.dataset.action === "statement") withBusy(pressed, () => writeStatement(party, statementStatus));
      else withBusy(pressed, () => toggleArchived(party, runSearch));
    });
    const later = () => runSearch().catch(() => {});
    search.addEventListener("input", later);
    archived.addEventListener("change", later);
    await runSearch();
    listArea.replaceChildren(toolbar, tableArea, guide, statementStatus);
  }

  // Looked up once per list, not once per row.
  const labels = () => ({
    statement: translate("party.statement"), statementTip: translate("party.statementTip"),
    archive: translate("party.archive"), archiveTip: translate("party.archiveTip"),
    unarchive: translate("party.unarchive"), unarchiveTip: translate("party.unarchiveTip"),
  });

  // The row buttons carry what they do; one listener on the table area
  // answers them all, so a long list draws quickly.
  function rowActions(party, text) {
    const statement = button(text.statement, undefined, text.statementTip);
    statement.dataset.action = "statement";
    const toggle = party.archived === true ? button(text.unarchive, undefined, text.unarchiveTip) : button(text.archive, undefined, text.archiveTip);
    toggle.dataset.action = "archive";
    return tableActions(statement, toggle);
  }

  async function writeStatement(party, statementStatus) {
    let written;
    try {
      written = await partyStatementPdf(profileId, party.id);
    } catch (error) {
      showStatus(statementStatus, translate("party.statementFailed", { name: party.name, error: errorText(error) }), "error");
      return;
    }
    // The file is written once the statement command answers: a failed
    // reveal still reports it as saved, where it was written.
    let shown = written;
    try {
      shown = await revealPdf(written);
    } catch {
      shown = written;
    }
    showStatus(statementStatus, translate("party.statementSaved", { name: party.name, path: `\u2066${shown}\u2069` }), "ok");
    showToast(translate("party.statementToast", { name: party.name }));
  }

  async function toggleArchived(party, refresh) {
    const wasArchived = party.archived === true;
    try {
      await archiveParty(party.id, !wasArchived);
    } catch (error) {
      showToast(translate("party.changeFailed", { name: party.name, error: errorText(error) }), "error");
      return;
    }
    showToast(translate(wasArchived ? "party.restored" : "party.archivedToast", { name: party.name }));
    await refresh().catch(() => {});
  }

  function openEditor(party, fresh) {
    return guardedNavigate(() => {
      showStatus(screenStatus, "");
      drawEditor(party, fresh);
    });
  }

  async function saved(party, wasNew) {
    if (wasNew) {
      editorArea.replaceChildren();
      dropLeaveGuard();
      showStatus(screenStatus, translate("common.saved"), "ok");
      await drawList(party.id).catch(() => {});
    } else {
      await drawList().catch(() => {});
    }
  }

  function drawEditor(start, fresh) {
    let party = start;
    let isNew = fresh;
    const form = el("form", "party-form");
    form.noValidate = true;
    form.addEventListener("submit", (event) => event.preventDefault());
    const card = makeCard(translate(isNew ? "party.newTitle" : "party.editTitle"), translate("party.formDescription"));
    const boxes = {};
    const fields = [];
    for (const [name, labelKey, hintKey] of editorFields) {
      const label = el("label", "field");
      let control;
      if (name === "notes") {
        control = el("textarea");
        control.rows = 3;
      } else {
        control = el("input");
        control.type = name === "default_due_terms" ? "number" : name === "email" ? "email" : "text";
        if (name === "default_due_terms") control.min = "0";
        if (name === "default_currency") control.placeholder = translate("party.currencyPlaceholder");
      }
      control.value = startValue(party, name);
      boxes[name] = control;
      label.append(el("span", undefined, translate(labelKey)), control);
      addFieldHint(control, translate(hintKey));
      fields.push(label);
    }
    const values = () => Object.fromEntries(Object.entries(boxes).map(([name, box]) => [name, box.value]));
    const actions = createFormActions({
      saveLabel: translate("party.saveButton"),
      saveHint: translate("party.saveTip"),
      thing: isNew ? translate("party.thingNew") : translate("party.thingEdit", { name: party.name }),
      watch: form,
      async save(controller) {
        const built = buildParty(party, values());
        if (built.name === "") {
          controller.setStatus(translate("party.nameRequired"), "error");
          showToast(translate("party.nameRequiredToast"), "error");
          return false;
        }
        try {
          await saveParty(built);
        } catch (error) {
          const text = errorText(error);
          controller.setStatus(translate("party.saveFailed", { error: text }), "error");
          showToast(translate("party.saveFailedToast", { error: text }), "error");
          return false;
        }
        controller.setStatus(translate("common.saved"));
        showToast(translate("party.saved"));
        const wasNew = isNew;
        party = built;
        isNew = false;
        await saved(built, wasNew);
        return true;
      },
      discard: async () => {
        dropLeaveGuard();
        drawEditor(isNew ? newParty(profileId) : party, isNew);
      },
    });
    card.append(actions.top, ...fields, actions.bottom);
    form.append(card);
    editorArea.replaceChildren(form);
    boxes.name.focus();
  }

  view.replaceChildren(title, makeScreenIntro(translate("intro.parties")), screenStatus, listArea, editorArea);
  await drawList();
}

registerScreen("parties", (view, context) =>
  renderParties(view, { profileId: context.route.profileId, profileName: context.profile?.display_name }));
