// One row of the lines grid: its controls, each with the unseen label of
// its own name, in the cells of its table row.

import { button, el } from "../../core/dom.js";
import { translate } from "../../core/text.js";

export const inputFields = ["description", "qty", "unit", "unitPrice", "discount", "taxRate"];

// The fields a row labels, each with the name its label shows too.
export const labelledFields = [...inputFields, "discountKind"];

function textInput(value, placeholder) {
  const input = el("input");
  input.type = "text";
  input.value = value ?? "";
  if (placeholder !== undefined) input.placeholder = placeholder;
  return input;
}

function descriptionInput(value, fit) {
  const box = el("textarea", "line-description");
  box.rows = 1;
  box.value = value ?? "";
  fit?.observe(box);
  return box;
}

/**
 * @param {*} grid
 * @param {{ id: string, description: string, unit: string, text: *, base?: * }} line
 */
export function makeRow(grid, { id, description, unit, text, base }) {
  const tr = el("tr");
  const row = { id, tr, base };
  row.description = descriptionInput(description, grid.fit);
  row.qty = textInput(text.qty);
  row.unit = textInput(unit);
  row.unitPrice = textInput(text.unit_price, "0");
  row.discount = textInput(text.discount?.value ?? "", translate("document.discountPlaceholder"));
  row.discount.title = translate("document.discountTip");
  row.discountKind = el("select");
  row.discountKind.title = translate("document.discountKindTip");
  for (const [value, label] of [["rate", "%"], ["fixed", translate("lines.discountAmount")]]) {
    const option = el("option", undefined, label);
    option.value = value;
    row.discountKind.append(option);
  }
  row.discountKind.value = text.discount?.kind === "fixed" ? "fixed" : "rate";
  row.taxRate = textInput(text.tax_rate, "0");
  row.removeBtn = button(translate("document.remove"));
  row.removeBtn.dataset.lineAction = "remove";
  // The discount input stands in a box of its own: as an item of the
  // cell's flex row, each key typed in it would lay out the whole grid.
  // Each field is tied to a label of its own name, unseen: a screen reader
  // that finds no label for a field in a table cell names it by its column
  // ("Qty") instead of its own name, and never says which line it is on.
  row.labels = {};
  const labelled = (field, box) => {
    const control = row[field];
    control.id = `line-${id}-${field}`;
    const label = el("label", "sr-only");
    label.htmlFor = control.id;
    row.labels[field] = label;
    box.append(label, control);
    return box;
  };
  const discountBox = labelled("discount", el("span", "discount-box"));
  const kindBox = labelled("discountKind", el("span", "kind-box"));
  const discountCell = el("td", "discount-cell");
  discountCell.append(discountBox, kindBox);
  const cell = (field) => labelled(field, el("td"));
  const removeCell = el("td");
  removeCell.append(row.removeBtn);
  tr.append(cell("description"), cell("qty"), cell("unit"), cell("unitPrice"), discountCell, cell("taxRate"), removeCell);
  return row;
}
