// The three panels under the layout editor's canvas: the palette adds
// blocks, the toolbar arranges them (and owns the editor's keyboard), and the
// inspector edits the focused block. Each edit hands a new layout to the
// editor's commit; nothing here saves.

import { nameByLabelText } from "../../core/a11y.js";
import {
  addBlock, addColumn, allColumns, amountColumns, choiceTables, duplicateBlock, hasVisibleLineTable,
  labelKeys, moveColumn, moveEntry, paletteKinds, removeColumn, setColumnWidth, shiftOrder, tableColumns,
  updateBlock, updateProps,
} from "./blockops.js";
import { currentWebview } from "../../core/bridge.js";
import { keptSubscription, pageState } from "../../core/pagestate.js";
import { translate } from "../../core/text.js";
import { insertToken, textTokens, tokenLabel } from "../../core/tokens.js";
import { button, el, inLanguage } from "../../core/dom.js";
import { layoutLabelLanguage } from "../../shared/secondlang.js";

const round1 = (value) => Math.round(value * 10) / 10;

// Texts of the profile screen's family, looked up by name.
export const profileText = (name, params) => translate(`profile.${name}`, params);
const markNouns = { logo: "nounLogo", stamp: "nounStamp", signature: "nounSignature" };
export const markNoun = (kind) => profileText(markNouns[kind] ?? "nounLogo");

export function labelKeyText(key) {
  const text = translate(`inspector.labelKey.${key}`);
  if (text !== `inspector.labelKey.${key}`) return text;
  return key.split("_").map((word) => word.charAt(0).toUpperCase() + word.slice(1)).join(" ");
}

// ------------------------------------------------------------ palette

export function drawPalette(container, layout, add) {
  const row = el("div", "palette-buttons button-row");
  const tableTaken = hasVisibleLineTable(layout);
  for (const kind of paletteKinds) {
    const b = button(translate(`palette.label.${kind}`), undefined, translate(`palette.title.${kind}`));
    b.dataset.kind = kind;
    if (kind === "line_table" && tableTaken) {
      b.disabled = true;
      b.title = translate("palette.onlyOneTable");
    }
    b.addEventListener("click", () => {
      const made = addBlock(layout, kind);
      if (made) add(made.layout, made.id);
    });
    row.append(b);
  }
  container.replaceChildren(row);
}

// ------------------------------------------------------------ inspector

function numberField(labelText, hint, value, onValue, extra = {}) {
  const label = el("label", "field");
  label.title = hint ?? "";
  const input = el("input");
  input.type = "number";
  input.step = extra.step ?? "0.1";
  input.value = String(value);
  input.addEventListener("change", () => {
    const number = Number(input.value);
    if (input.value.trim() !== "" && Number.isFinite(number)) onValue(number);
  });
  const text = el("span", undefined, labelText);
  label.append(text, input);
  nameByLabelText(input, text);
  return label;
}

function listPanel(title, entries, choices, choiceKey, addLabel, onList) {
  const box = el("div", "field field-list-panel");
  box.append(el("h5", undefined, title));
  const list = el("ul", "field-order-list");
  const labelOf = (entry) => (choices.includes(entry) ? translate(`${choiceKey}.${entry}`) : entry);
  entries.forEach((entry, at) => {
    const row = el("li", "field-order-row");
    const up = button(translate("inspector.moveUp"));
    const down = button(translate("inspector.moveDown"));
    const remove = button(translate("inspector.remove"));
    up.disabled = at === 0;
    down.disabled = at === entries.length - 1;
    up.addEventListener("click", () => onList(moveEntry(entries, at, -1)));
    down.addEventListener("click", () => onList(moveEntry(entries, at, 1)));
    remove.addEventListener("click", () => onList(entries.filter((_, i) => i !== at)));
    row.append(el("span", "field-order-label", labelOf(entry)), up, down, remove);
    list.append(row);
  });
  box.append(list);
  const left = choices.filter((choice) => !entries.includes(choice));
  if (left.length) {
    const select = el("select");
    for (const choice of left) select.append(new Option(translate(`${choiceKey}.${choice}`), choice));
    select.setAttribute("aria-label", addLabel);
    const add = button(addLabel);
    add.addEventListener("click", () => onList([...entries, select.value]));
    const row = el("div", "button-row");
    row.append(select, add);
    box.append(row);
  }
  return box;
}

function columnsPanel(block, change) {
  const box = el("div", "field field-list-panel columns-panel");
  box.append(el("h5", undefined, translate("inspector.columns")));
  const { columns, widths } = tableColumns(block.props);
  const write = (next) => change((props) => {
    props.columns = next.columns;
    props.widths = next.widths;
  });
  const list = el("ul", "field-order-list");
  columns.forEach((column, at) => {
    const row = el("li", "field-order-row");
    const name = allColumns.includes(column) ? translate(`inspector.column.${column}`) : column;
    row.append(el("span", "field-order-label", name));
    if (amountColumns.includes(column)) {
      row.append(el("span", "note", translate("inspector.autoAmount")));
    } else {
      const width = el("input");
      width.type = "text";
      width.value = widths[at] ?? "auto";
      width.placeholder = "auto";
      width.setAttribute("aria-label", name);
      width.addEventListener("change", () => write(setColumnWidth(block.props, at, width.value)));
      row.append(width);
    }
    const up = button(translate("inspector.moveUp"));
    const down = button(translate("inspector.moveDown"));
    const remove = button(translate("inspector.remove"));
    up.disabled = at === 0;
    down.disabled = at === columns.length - 1;
    up.addEventListener("click", () => write(moveColumn(block.props, at, -1)));
    down.addEventListener("click", () => write(moveColumn(block.props, at, 1)));
    remove.addEventListener("click", () => write(removeColumn(block.props, at)));
    row.append(up, down, remove);
    list.append(row);
  });
  box.append(list);
  const left = allColumns.filter((column) => !columns.includes(column));
  if (left.length) {
    const select = el("select");
    for (const column of left) select.append(new Option(translate(`inspector.column.${column}`), column));
    select.setAttribute("aria-label", translate("inspector.addColumn"));
    const add = button(translate("inspector.addColumn"));
    add.addEventListener("click", () => write(addColumn(block.props, select.value)));
    const row = el("div", "button-row");
    row.append(select, add);
    box.append(row);
  }
  return box;
}

function tokenPicker() {
  const select = el("select", "token-select");
  for (const token of textTokens) select.append(new Option(tokenLabel(token), token));
  return select;
}

function textPanel(block, change) {
  const box = el("div", "field text-block-props");
  box.append(el("h5", undefined, translate("inspector.text")));
  const area = el("textarea");
  area.rows = 3;
  area.value = typeof block.props?.text === "string" ? block.props.text : "";
  area.setAttribute("aria-label", translate("inspector.text"));
  area.addEventListener("change", () => change((props) => { props.text = area.value; }));
  const tokens = tokenPicker();
  tokens.setAttribute("aria-label", translate("type.insertToken"));
  const insert = button(translate("type.insertToken"));
  insert.addEventListener("click", () => {
    const made = insertToken(area.value, tokens.value, area.selectionStart, area.selectionEnd);
    area.value = made.text;
    area.focus();
    area.setSelectionRange(made.caret, made.caret);
    change((props) => { props.text = made.text; }, { keepFocus: true });
  });
  const tokenRow = el("div", "button-row");
  tokenRow.append(tokens, insert);
  const size = numberField(translate("type.fieldSize"), "", block.props?.size_pt ?? 9, (v) =>
    change((props) => { props.size_pt = Math.max(v, 1); }));
  const bold = el("input");
  bold.type = "checkbox";
  bold.checked = Boolean(block.props?.bold);
  bold.addEventListener("change", () => change((props) => { props.bold = bold.checked; }));
  const boldLabel = el("label", "inline-check");
  boldLabel.append(bold, el("span", undefined, translate("inspector.bold")));
  const dir = el("select");
  for (const value of ["auto", "ltr", "rtl"]) dir.append(new Option(value, value));
  dir.value = ["auto", "ltr", "rtl"].includes(block.props?.dir) ? block.props.dir : "auto";
  dir.addEventListener("change", () => change((props) => { props.dir = dir.value; }));
  const dirLabel = el("label", "field");
  const dirLabelText = el("span", undefined, translate("inspector.direction"));
  dirLabel.append(dirLabelText, dir);
  nameByLabelText(dir, dirLabelText);
  const alignSelect = el("select");
  alignSelect.append(
    new Option(translate("inspector.alignDefault"), ""), new Option(translate("type.alignLeft"), "left"),
    new Option(translate("type.alignCenter"), "center"), new Option(translate("type.alignRight"), "right"),
  );
  alignSelect.value = ["left", "center", "right"].includes(block.props?.align) ? block.props.align : "";
  alignSelect.addEventListener("change", () => change((props) => {
    if (alignSelect.value) props.align = alignSelect.value;
    else delete props.align;
  }));
  const alignLabel = el("label", "field");
  const alignLabelText = el("span", undefined, translate("type.fieldAlign"));
  alignLabel.append(alignLabelText, alignSelect);
  nameByLabelText(alignSelect, alignLabelText);
  box.append(area, tokenRow, size, boldLabel, dirLabel, alignLabel);
  return box;
}

// The window's drops arrive in physical pixels; the zone's box is in CSS pixels.
export function dropInside(zoneRect, position, ratio) {
  const scale = ratio > 0 ? ratio : 1;
  const x = Number(position?.x) / scale;
  const y = Number(position?.y) / scale;
  return x >= zoneRect.left && x <= zoneRect.right && y >= zoneRect.top && y <= zoneRect.bottom;
}

function markDropZone(block, importMark, subscriptions) {
  const zone = el("div", "field mark-drop-zone");
  const markStatus = el("span", "mark-status");
  zone.append(el("p", "note", translate("inspector.dropMark", { noun: markNoun(block.kind) })), markStatus);
  const handler = (event) => {
    const inside = event?.position ? dropInside(zone.getBoundingClientRect(), event.position, window.devicePixelRatio) : false;
    if (event?.type === "over" || event?.type === "enter") {
      zone.classList.toggle("drag-over", inside);
      return;
    }
    zone.classList.remove("drag-over");
    if (event?.type === "drop" && inside && Array.isArray(event.paths) && event.paths.length) {
      markStatus.textContent = translate("inspector.importing");
      importMark(block.kind, event.paths[0]);
    }
  };
  subscriptions.push(keptSubscription(() => currentWebview.onDragDropEvent(handler)));
  return zone;
}

// The drop zones' subscriptions are the page state's (pageState.editorDrops,
// written here alone), ended when the inspector draws again or the editor goes.
export function endDropZones() {
  for (const subscription of pageState.editorDrops) subscription.end();
  pageState.editorDrops = [];
}

export function drawInspector(container, layout, focusedId, actions) {
  endDropZones();
  container.replaceChildren();
  const block = (layout.blocks ?? []).find((b) => b.id === focusedId);
  if (!block) {
    container.append(el("p", "note", translate("inspector.noBlock")));
    return;
  }
  const change = (edit, options) => actions.change(updateProps(layout, block.id, edit), options);
  container.append(el("h4", undefined, translate("inspector.blockHeading", { kind: block.kind, id: block.id })));
  const geometry = el("div", "inspector-geometry");
  const position = [
    ["x", "inspector.x", "inspector.hintX"], ["y", "inspector.y", "inspector.hintY"],
    ["w", "inspector.width", "inspector.hintWidth"], ["h", "type.fieldHeight", "inspector.hintHeight"],
  ];
  for (const [name, labelKey, hintKey] of position) {
    geometry.append(numberField(translate(labelKey), translate(hintKey), round1(Number(block[name]) || 0), (value) => {
      const rounded = round1(value);
      actions.change(updateBlock(layout, block.id, { [name]: name === "w" || name === "h" ? Math.max(rounded, 1) : rounded }));
    }));
  }
  container.append(geometry);

  const actionsTitle = el("h5", undefined, translate("inspector.blockActions"));
  const row = el("div", "button-row block-actions");
  row.setAttribute("role", "group");
  row.setAttribute("aria-label", translate("inspector.blockActions"));
  const forward = button(translate("inspector.bringForward"), undefined, translate("inspector.bringForwardTip"));
  forward.addEventListener("click", () => actions.change(shiftOrder(layout, block.id, true)));
  const backward = button(translate("inspector.sendBackward"), undefined, translate("inspector.sendBackwardTip"));
  backward.addEventListener("click", () => actions.change(shiftOrder(layout, block.id, false)));
  const hidden = el("input");
  hidden.type = "checkbox";
  hidden.checked = Boolean(block.hidden);
  hidden.addEventListener("change", () => actions.change(updateBlock(layout, block.id, { hidden: hidden.checked })));
  const hiddenLabel = el("label", "inline-check");
  hiddenLabel.title = translate("inspector.hiddenTip");
  hiddenLabel.append(hidden, el("span", undefined, translate("inspector.hidden")));
  const duplicate = button(translate("inspector.duplicate"));
  if (block.kind === "line_table") {
    duplicate.disabled = true;
    duplicate.title = translate("inspector.duplicateTipTable");
  } else {
    duplicate.title = translate("inspector.duplicateTip");
  }
  duplicate.addEventListener("click", () => actions.change(duplicateBlock(layout, block.id)));
  const remove = button(translate("inspector.delete"), "danger", translate("inspector.deleteTip"));
  remove.addEventListener("click", () => actions.remove(block.id));
  row.append(forward, backward, hiddenLabel, duplicate, remove);
  container.append(actionsTitle, row);

  const kind = block.kind;
  if (kind === "custom") container.append(textPanel(block, change));
  else if (kind === "rule") {
    container.append(numberField(translate("inspector.stroke"), "", block.props?.stroke_pt ?? 0.5, (v) =>
      change((props) => { props.stroke_pt = Math.max(v, 0.1); })));
  } else if (kind === "issuer" || kind === "party" || kind === "meta") {
    const key = { issuer: "inspector.issuerField", party: "inspector.partyField", meta: "inspector.metaField" }[kind];
    const entries = Array.isArray(block.props?.fields) ? block.props.fields : [];
    container.append(listPanel(translate("inspector.fields"), entries, choiceTables[kind], key, translate("inspector.addField"),
      (list) => change((props) => { props.fields = list; })));
  } else if (kind === "totals") {
    const entries = Array.isArray(block.props?.rows) ? block.props.rows : [];
    container.append(listPanel(translate("inspector.rows"), entries, choiceTables.totals, "inspector.totalsRow",
      translate("inspector.addRow"), (list) => change((props) => { props.rows = list; })));
  } else if (kind === "line_table") container.append(columnsPanel(block, change));
  else if (kind === "logo" || kind === "stamp" || kind === "signature") {
    container.append(markDropZone(block, actions.importMark, pageState.editorDrops));
  }

  const keys = labelKeys[kind];
  if (keys) {
    const box = el("div", "field labels-panel");
    box.append(el("h5", undefined, translate("inspector.labels")));
    for (const key of keys) {
      const label = el("label", "field");
      const input = el("input");
      input.type = "text";
      input.value = typeof block.props?.labels?.[key] === "string" ? block.props.labels[key] : "";
      input.placeholder = translate("inspector.labelDefault");
      // A typed label is in the language the layout prints.
      if (input.value !== "") inLanguage(input, layoutLabelLanguage(layout));
      input.dataset.key = key;
      input.addEventListener("change", () => change((props) => {
        const labels = { ...(props.labels ?? {}) };
        if (input.value === "") delete labels[key];
        else labels[key] = input.value;
        props.labels = labels;
      }));
      const text = el("span", undefined, labelKeyText(key));
      label.append(text, input);
      nameByLabelText(input, text);
      box.append(label);
    }
    container.append(box);
  }
}
