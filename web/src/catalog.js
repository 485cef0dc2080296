// The line catalogue of one profile: lines the user adds to documents
// often. Prices and rates are typed as text and read by the back end's
// line-amount parser in the profile's currency.

import { deleteCatalogLine, formatLineAmounts, listCatalog, newId, parseLineAmounts, saveCatalogLine } from "./client.js";
import { dataTable, tableActions } from "./datatable.js";
import { errorText } from "./images.js";
import { registerScreen } from "./shell.js";
import { translate } from "./text.js";
import {
  addFieldHint,
  createFormActions,
  dropLeaveGuard,
  guardedNavigate,
  makeCard,
  makeScreenIntro,
  showStatus,
  showToast,
  withBusy,
} from "./widgets.js";
import { button, el } from "./dom.js";

export function newCatalogLine(profileId) {
  return { id: newId(), profile_id: profileId, description: "", unit_price: 0 };
}

export function filterCatalog(lines, searchText) {
  const wanted = String(searchText ?? "").trim().toLowerCase();
  if (wanted === "") return lines;
  return lines.filter((line) => String(line.description ?? "").toLowerCase().includes(wanted));
}

// The first parse error as the reason shown to the user.
export function amountErrorText(error) {
  const field = translate(error.field === "unit_price" ? "catalog.unitPrice" : "catalog.defaultTaxRate");
  return translate("catalog.amountError", { field, message: error.message });
}

// `parsed` is the parse answer for the price and rate boxes as typed.
export function buildCatalogLine(base, values, parsed) {
  const line = {
    id: base.id,
    profile_id: base.profile_id,
    description: String(values.description ?? "").trim(),
    unit_price: parsed.lines[0].unit_price,
  };
  const unit = String(values.unit ?? "").trim();
  if (unit) line.unit = unit;
  if (String(values.tax_rate ?? "").trim() !== "") line.default_tax_rate = parsed.lines[0].tax_rate;
  return line;
}

export async function renderCatalog(view, { profileId, profileName, currency }) {
  const title = el("h2", undefined, translate("catalog.screenTitle", { profile: profileName ?? "" }));
  const screenStatus = el("p", "screen-status");
  const listArea = el("div", "catalog-list");
  const editorArea = el("div", "catalog-editor");
  let listTicket = 0;

  async function priceTexts(lines) {
    if (!currency || lines.length === 0) return lines.map(() => "");
    try {
      const rows = await formatLineAmounts(currency, lines.map((line) => ({ qty: 0, unit_price: line.unit_price, tax_rate: 0 })));
      return rows.map((row) => `${currency} ${row.unit_price}`);
    } catch {
      return lines.map(() => "");
    }
  }

  async function drawList(highlight) {
    const toolbar = el("div", "party-toolbar");
    const searchLabel = el("label", "field");
    const search = el("input");
    search.type = "search";
    search.placeholder = translate("catalog.searchPlaceholder");
    searchLabel.append(el("span", undefined, translate("catalog.search")), search);
    const create = button(translate("catalog.newTitle"), undefined, translate("catalog.newButtonTip"));
    create.addEventListener("click", () => openEditor(newCatalogLine(profileId), true));
    toolbar.append(searchLabel, create);
    const tableArea = el("div", "catalog-table");
    const guide = el("p", "guide");

    // Every keystroke fetches again; only the answer to the latest draws.
    async function fill() {
      const ticket = ++listTicket;
      const text = search.value.trim();
      const all = await listCatalog(profileId);
      if (ticket !== listTicket) return;
      const shown = filterCatalog(all, text);
      const prices = await priceTexts(shown);
      if (ticket !== listTicket) return;
      if (shown.length === 0 && text !== "") {
        showStatus(guide, translate("guide.noCatalogMatch", { text, profile: profileName ?? "" }), "info");
      } else {
        showStatus(guide, "");
      }
      if (shown.length === 0) {
        tableArea.replaceChildren();
        return;
      }
      const priceOf = new Map(shown.map((line, at) => [line.id, prices[at]]));
      tableArea.replaceChildren(dataTable({
        label: translate("catalog.listLabel"),
        rows: shown,
        columns: [
          { header: translate("catalog.col.description"), cell: (line) => line.description, link: true },
          { header: translate("catalog.col.unit"), cell: (line) => line.unit ?? "" },
          { header: translate("catalog.col.price"), cell: (line) => priceOf.get(line.id), numeric: true },
          { header: translate("catalog.col.actions"), cell: (line) => deleteButton(line, fill) },
        ],
        onOpen: (line) => openEditor(line, false),
        openTip: translate("catalog.openTip"),
        rowClass: (line) => (line.id === highlight ? "just-saved" : undefined),
      }));
    }
    search.addEventListener("input", () => fill().catch(() => {}));
    await fill();
    listArea.replaceChildren(toolbar, tableArea, guide);
  }

  function deleteButton(line, refresh) {
    const remove = button(translate("catalog.delete"), undefined, translate("catalog.deleteTip"));
    remove.addEventListener("click", () =>
      withBusy(remove, async () => {
        try {
          await deleteCatalogLine(line.id);
        } catch (error) {
          showToast(translate("catalog.deleteFailed", { error: errorText(error) }), "error");
          return;
        }
        await refresh().catch(() => {});
        showToast(translate("catalog.deleted"));
      }));
    return tableActions(remove);
  }

  function openEditor(line, fresh) {
    return guardedNavigate(async () => {
      showStatus(screenStatus, "");
      await drawEditor(line, fresh);
    });
  }

  async function startTexts(line, fresh) {
    if (fresh) return { price: "", rate: "" };
    const hasRate = typeof line.default_tax_rate === "number";
    const rows = await formatLineAmounts(currency, [{ qty: 0, unit_price: line.unit_price, tax_rate: hasRate ? line.default_tax_rate : 0 }]);
    return { price: rows[0].unit_price, rate: hasRate ? rows[0].tax_rate : "" };
  }

  async function drawEditor(start, fresh) {
    let line = start;
    let isNew = fresh;
    let texts;
    try {
      texts = await startTexts(line, fresh);
    } catch (error) {
      // The editor stays as it was; the reason is said above the list.
      showStatus(screenStatus, errorText(error), "error");
      return;
    }
    const form = el("form", "catalog-form");
    form.noValidate = true;
    form.addEventListener("submit", (event) => event.preventDefault());
    const card = makeCard(translate(isNew ? "catalog.newTitle" : "catalog.editTitle"), translate("catalog.formDescription"));
    const boxes = {};
    const make = (name, labelKey, hintKey, value, placeholder) => {
      const label = el("label", "field");
      const input = el("input");
      input.type = "text";
      input.value = value ?? "";
      if (placeholder !== undefined) input.placeholder = placeholder;
      if (name === "unit_price" || name === "tax_rate") input.inputMode = "decimal";
      boxes[name] = input;
      label.append(el("span", undefined, translate(labelKey)), input);
      addFieldHint(input, translate(hintKey));
      return label;
    };
    const fields = [
      make("description", "catalog.fieldDescription", "catalog.hintDescription", line.description),
      make("unit", "catalog.fieldUnit", "catalog.hintUnit", line.unit, translate("catalog.unitPlaceholder")),
      make("unit_price", "catalog.fieldUnitPrice", "catalog.hintUnitPrice", texts.price, "0"),
      make("tax_rate", "catalog.fieldTaxRate", "catalog.hintTaxRate", texts.rate, "0"),
    ];
    const values = () => Object.fromEntries(Object.entries(boxes).map(([name, box]) => [name, box.value]));

    const fail = (controller, reason) => {
      const text = translate("catalog.saveFailed", { reason });
      controller.setStatus(text, "error");
      showToast(translate("catalog.saveFailedToast", { message: text }), "error");
      return false;
    };

    const actions = createFormActions({
      saveLabel: translate("catalog.saveButton"),
      saveHint: translate("catalog.saveTip"),
      thing: isNew ? translate("catalog.thingNew") : translate("catalog.thingEdit", { name: line.description }),
      watch: form,
      async save(controller) {
        const typed = values();
        if (typed.description.trim() === "") {
          controller.setStatus(translate("catalog.descriptionRequired"), "error");
          showToast(translate("catalog.descriptionRequiredToast"), "error");
          return false;
        }
        let parsed;
        try {
          parsed = await parseLineAmounts(currency, [{ qty: "", unit_price: typed.unit_price, tax_rate: typed.tax_rate }]);
        } catch (error) {
          return fail(controller, errorText(error));
        }
        if (parsed.errors.length > 0) return fail(controller, amountErrorText(parsed.errors[0]));
        const built = buildCatalogLine(line, typed, parsed);
        try {
          await saveCatalogLine(built);
        } catch (error) {
          return fail(controller, errorText(error));
        }
        controller.setStatus(translate("common.saved"));
        showToast(translate("catalog.saved"));
        const wasNew = isNew;
        line = built;
        isNew = false;
        if (wasNew) {
          editorArea.replaceChildren();
          dropLeaveGuard();
          showStatus(screenStatus, translate("common.saved"), "ok");
          await drawList(built.id).catch(() => {});
        } else {
          await drawList().catch(() => {});
        }
        return true;
      },
      discard: async () => {
        dropLeaveGuard();
        await drawEditor(isNew ? newCatalogLine(profileId) : line, isNew);
      },
    });
    card.append(actions.top, ...fields, actions.bottom);
    form.append(card);
    editorArea.replaceChildren(form);
    boxes.description.focus();
  }

  view.replaceChildren(title, makeScreenIntro(translate("intro.catalog")), screenStatus, listArea, editorArea);
  await drawList();
}

registerScreen("catalog", (view, context) =>
  renderCatalog(view, {
    profileId: context.route.profileId,
    profileName: context.profile?.display_name,
    currency: context.profile?.currency,
  }));
