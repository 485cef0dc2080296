// The parties screen's list card: the search box, the choice to show
// archived parties, the button for a new one, and the table whose rows
// write a statement of account or archive and restore their party.

import { archiveParty, partyStatementPdf, revealPdf, searchParties } from "../../core/client.js";
import { dataTable, firstSlice, tableActions } from "../../widgets/datatable.js";
import { errorText } from "../../widgets/images.js";
import { translate } from "../../core/text.js";
import { makeCheckField, showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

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

async function writeStatement(profileId, party, statementStatus) {
  let written;
  try {
    written = await partyStatementPdf({ profileId, partyId: party.id });
  } catch (error) {
    showStatus(statementStatus, translate("party.statementFailed", { name: party.name, error: errorText(error) }), "error");
    return;
  }
  // The file is written once the statement command answers: a failed
  // reveal still reports it as saved, where it was written.
  let shown = written;
  try {
    shown = await revealPdf({ path: written });
  } catch {
    shown = written;
  }
  showStatus(statementStatus, translate("party.statementSaved", { name: party.name, path: `\u2066${shown}\u2069` }), "ok");
  showToast(translate("party.statementToast", { name: party.name }));
}

async function toggleArchived(party, refresh) {
  const wasArchived = party.archived === true;
  try {
    await archiveParty({ id: party.id, archived: !wasArchived });
  } catch (error) {
    showToast(translate("party.changeFailed", { name: party.name, error: errorText(error) }), "error");
    return;
  }
  showToast(translate(wasArchived ? "party.restored" : "party.archivedToast", { name: party.name }));
  await refresh().catch(() => {});
}

function partyTable(parties, highlight, onOpen) {
  const rowText = labels();
  // The highlighted party is drawn even when it sorts far down the list.
  const highlightAt = parties.findIndex((p) => p.id === highlight);
  return dataTable({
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
    onOpen: (p) => onOpen(p, false),
    openTip: translate("party.openTip"),
    rowClass: (p) => [p.archived ? "archived" : "", p.id === highlight ? "just-saved" : ""].join(" ").trim() || undefined,
    firstRows: Math.max(firstSlice, highlightAt + 1),
  });
}

// Draws the card into `element` once `update` is first called;
// `ctx.onOpen(party, fresh)` opens the editor on a party (a new one when
// `fresh`). `update({ highlight })` draws the list afresh, its search
// cleared, with the party whose id is `highlight` marked as just saved.
export function mountPartyList(element, ctx) {
  const { profileId, profileName } = ctx;
  let searchTicket = 0;

  /** @param {{ highlight?: string }} [changes] */
  async function update({ highlight } = {}) {
    const toolbar = el("div", "party-toolbar");
    const searchLabel = el("label", "field");
    const search = el("input");
    search.type = "search";
    search.placeholder = translate("party.searchPlaceholder");
    searchLabel.append(el("span", undefined, translate("party.search")), search);
    const archived = el("input");
    const archivedField = makeCheckField(translate("party.showArchived"), archived);
    const create = button(translate("party.newTitle"), undefined, translate("party.newButtonTip"));
    toolbar.addEventListener("click", (event) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest("button") === create) ctx.onOpen(ctx.newParty(), true);
    });
    toolbar.append(searchLabel, archivedField, create);
    const tableArea = el("div", "party-table");
    const guide = el("p", "guide");
    const statementStatus = el("p", "statement-status");
    let shownParties = [];

    // Searches overlap while the user types; only the latest one draws.
    async function runSearch() {
      const ticket = ++searchTicket;
      const text = search.value.trim();
      const parties = await searchParties({ profileId, query: text, includeArchived: archived.checked });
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
      shownParties = parties;
      tableArea.replaceChildren(partyTable(parties, highlight, ctx.onOpen));
    }
    tableArea.addEventListener("click", (event) => {
      const target = event.target instanceof Element ? event.target : null;
      const pressed = target?.closest("button[data-action]");
      const party = shownParties[pressed?.closest("tbody > tr")?.sectionRowIndex];
      if (!pressed || !party || pressed.disabled) return;
      if (pressed.dataset.action === "statement") withBusy(pressed, () => writeStatement(profileId, party, statementStatus));
      else withBusy(pressed, () => toggleArchived(party, runSearch));
    });
    const later = () => runSearch().catch(() => {});
    search.addEventListener("input", later);
    archived.addEventListener("change", later);
    await runSearch();
    element.replaceChildren(toolbar, tableArea, guide, statementStatus);
  }

  return { update };
}
