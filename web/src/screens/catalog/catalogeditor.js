// The catalogue screen's editor card, in which one line is made or
// changed. Its price and rate are shown and read by the back end in the
// profile's currency.

import { formatLineAmounts, parseLineAmounts, saveCatalogLine } from "../../core/client.js";
import { westernNumberText } from "../../core/digits.js";
import { amountErrorText, buildCatalogLine } from "./catalogrules.js";
import { errorText } from "../../widgets/images.js";
import { translate } from "../../core/text.js";
import { addFieldHint, createFormActions, dropLeaveGuard, makeCard, showToast } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

async function startTexts(currency, line, fresh) {
  if (fresh) return { price: "", rate: "" };
  const hasRate = typeof line.default_tax_rate === "number";
  const rows = await formatLineAmounts({ currency, lines: [{ qty: 0, unit_price: line.unit_price, tax_rate: hasRate ? line.default_tax_rate : 0 }] });
  return { price: rows[0].unit_price, rate: hasRate ? rows[0].tax_rate : "" };
}

function lineFields(line, texts) {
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
  return { boxes, fields };
}

function fail(controller, reason) {
  const text = translate("catalog.saveFailed", { reason });
  controller.setStatus(text, "error");
  showToast(translate("catalog.saveFailedToast", { message: text }), "error");
  return null;
}

// Checks, parses and saves what is typed; answers the saved line, or null
// once the reason it was not saved is shown.
async function saveTyped(controller, currency, line, typed) {
  if (typed.description.trim() === "") {
    controller.setStatus(translate("catalog.descriptionRequired"), "error");
    showToast(translate("catalog.descriptionRequiredToast"), "error");
    return null;
  }
  let parsed;
  try {
    parsed = await parseLineAmounts({ currency, lines: [{ qty: "", unit_price: westernNumberText(typed.unit_price), tax_rate: westernNumberText(typed.tax_rate) }] });
  } catch (error) {
    return fail(controller, errorText(error));
  }
  if (parsed.errors.length > 0) return fail(controller, amountErrorText(parsed.errors[0]));
  const built = buildCatalogLine(line, typed, parsed);
  try {
    await saveCatalogLine({ line: built });
  } catch (error) {
    return fail(controller, errorText(error));
  }
  return built;
}

// `update({ line, fresh })` draws the editor on `line` (a new one when
// `fresh`) and puts the focus in its description; `update({ line: null })`
// takes it away. When the line's amounts cannot be shown the editor stays
// as it was and `ctx.onProblem(text)` tells why. `ctx.onSaved(line,
// wasNew)` is awaited after each save; `ctx.newLine()` gives the blank line
// a discarded new one starts over from.
export function mountCatalogEditor(element, ctx) {
  const { currency } = ctx;

  async function draw(start, fresh) {
    let line = start;
    let isNew = fresh;
    let texts;
    try {
      texts = await startTexts(currency, line, fresh);
    } catch (error) {
      ctx.onProblem(errorText(error));
      return;
    }
    const form = el("form", "catalog-form");
    form.noValidate = true;
    form.addEventListener("submit", (event) => event.preventDefault());
    const card = makeCard(translate(isNew ? "catalog.newTitle" : "catalog.editTitle"), translate("catalog.formDescription"));
    const { boxes, fields } = lineFields(line, texts);
    const values = () => Object.fromEntries(Object.entries(boxes).map(([name, box]) => [name, box.value]));
    const actions = createFormActions({
      saveLabel: translate("catalog.saveButton"),
      saveHint: translate("catalog.saveTip"),
      thing: isNew ? translate("catalog.thingNew") : translate("catalog.thingEdit", { name: line.description }),
      watch: form,
      async save(controller) {
        const built = await saveTyped(controller, currency, line, values());
        if (!built) return false;
        controller.setStatus(translate("common.saved"));
        showToast(translate("catalog.saved"));
        const wasNew = isNew;
        line = built;
        isNew = false;
        await ctx.onSaved(built, wasNew);
        return true;
      },
      discard: async () => {
        dropLeaveGuard();
        await draw(isNew ? ctx.newLine() : line, isNew);
      },
    });
    card.append(actions.top, ...fields, actions.bottom);
    form.append(card);
    element.replaceChildren(form);
    boxes.description.focus();
  }

  /** @param {{ line: * | null, fresh?: boolean }} changes */
  function update({ line, fresh }) {
    if (line) return draw(line, fresh);
    element.replaceChildren();
    return Promise.resolve();
  }

  return { update };
}
