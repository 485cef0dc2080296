// The catalogue screen's list card: the search box, the button for a new
// line, and the table of lines with their prices, each of which can be
// deleted.

import { deleteCatalogLine, formatLineAmounts, listCatalog } from "../../core/client.js";
import { filterCatalog } from "./catalogrules.js";
import { dataTable, tableActions } from "../../widgets/datatable.js";
import { errorText } from "../../widgets/images.js";
import { translate } from "../../core/text.js";
import { showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

async function priceTexts(currency, lines) {
  if (!currency || lines.length === 0) return lines.map(() => "");
  try {
    const rows = await formatLineAmounts({ currency, lines: lines.map((line) => ({ qty: 0, unit_price: line.unit_price, tax_rate: 0 })) });
    return rows.map((row) => `${currency} ${row.unit_price}`);
  } catch {
    return lines.map(() => "");
  }
}

// The delete buttons carry what they do; one listener on the table area
// answers them all.
function deleteButton(text) {
  const remove = button(text.remove, undefined, text.removeTip);
  remove.dataset.action = "delete";
  return tableActions(remove);
}

async function deleteLine(line, refresh) {
  try {
    await deleteCatalogLine({ id: line.id });
  } catch (error) {
    showToast(translate("catalog.deleteFailed", { error: errorText(error) }), "error");
    return;
  }
  await refresh().catch(() => {});
  showToast(translate("catalog.deleted"));
}

function lineTable(shown, prices, highlight, onOpen) {
  const priceOf = new Map(shown.map((line, at) => [line.id, prices[at]]));
  const text = { remove: translate("catalog.delete"), removeTip: translate("catalog.deleteTip") };
  return dataTable({
    label: translate("catalog.listLabel"),
    rows: shown,
    columns: [
      { header: translate("catalog.col.description"), cell: (line) => line.description, link: true },
      { header: translate("catalog.col.unit"), cell: (line) => line.unit ?? "" },
      { header: translate("catalog.col.price"), cell: (line) => priceOf.get(line.id), numeric: true },
      { header: translate("catalog.col.actions"), cell: () => deleteButton(text) },
    ],
    onOpen: (line) => onOpen(line, false),
    openTip: translate("catalog.openTip"),
    rowClass: (line) => (line.id === highlight ? "just-saved" : undefined),
  });
}

// Draws the card into `element` once `update` is first called;
// `ctx.onOpen(line, fresh)` opens the editor on a line (a new one when
// `fresh`). `update({ highlight })` draws the list afresh, its search
// cleared, with the line whose id is `highlight` marked as just saved.
export function mountCatalogList(element, ctx) {
  const { profileId, profileName, currency } = ctx;
  let listTicket = 0;

  /** @param {{ highlight?: string }} [changes] */
  async function update({ highlight } = {}) {
    const toolbar = el("div", "party-toolbar");
    const searchLabel = el("label", "field");
    const search = el("input");
    search.type = "search";
    search.placeholder = translate("catalog.searchPlaceholder");
    searchLabel.append(el("span", undefined, translate("catalog.search")), search);
    const create = button(translate("catalog.newTitle"), undefined, translate("catalog.newButtonTip"));
    toolbar.addEventListener("click", (event) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest("button") === create) ctx.onOpen(ctx.newLine(), true);
    });
    toolbar.append(searchLabel, create);
    const tableArea = el("div", "catalog-table");
    const guide = el("p", "guide");
    let shownLines = [];

    // Every keystroke fetches again; only the answer to the latest draws.
    async function fill() {
      const ticket = ++listTicket;
      const text = search.value.trim();
      const all = await listCatalog({ profileId });
      if (ticket !== listTicket) return;
      const shown = filterCatalog(all, text);
      const prices = await priceTexts(currency, shown);
      if (ticket !== listTicket) return;
      if (shown.length === 0 && text !== "") {
        showStatus(guide, translate("guide.noCatalogMatch", { text, profile: profileName ?? "" }), "info");
      } else {
        showStatus(guide, "");
      }
      if (shown.length === 0) {
        // A search that matched nothing is told by the guide below; an
        // empty catalogue says how to fill it, as the other lists do.
        tableArea.replaceChildren(...(text === "" ? [el("p", "data-table-empty", translate("catalog.none"))] : []));
        return;
      }
      shownLines = shown;
      tableArea.replaceChildren(lineTable(shown, prices, highlight, ctx.onOpen));
    }
    tableArea.addEventListener("click", (event) => {
      const target = event.target instanceof Element ? event.target : null;
      const pressed = target?.closest("button[data-action]");
      const line = shownLines[pressed?.closest("tbody > tr")?.sectionRowIndex];
      if (!pressed || !line || pressed.disabled) return;
      withBusy(pressed, () => deleteLine(line, fill));
    });
    search.addEventListener("input", () => fill().catch(() => {}));
    await fill();
    element.replaceChildren(toolbar, tableArea, guide);
  }

  return { update };
}
