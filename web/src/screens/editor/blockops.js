// What the palette and the inspector do to a layout's blocks: add a block of
// a kind, duplicate, delete, change the drawing order, and edit the lists of
// fields, rows and line-table columns. Each answers a new layout.

import { columnKeys, fieldChoices } from "../../core/blockfields.js";

export const paletteKinds = Object.freeze([
  "custom", "rule", "spacer", "title", "logo", "stamp", "signature", "issuer", "party", "meta", "line_table",
  "totals", "tax_breakdown", "payment_note", "notes", "page_number",
]);

export { columnKeys as allColumns, labelKeys } from "../../core/blockfields.js";
export const amountColumns = Object.freeze(["qty", "unit_price", "discount", "tax_rate", "amount"]);

const totalsRows = Object.freeze(["net", "discount", "tax", "gross"]);
// The entries a block's list may take: the typesetter's fields of an issuer,
// party or meta block, and the rows of a totals block.
/** @type {Readonly<Record<string, readonly string[]>>} */
export const choiceTables = new Proxy(Object.freeze({}), {
  get: (_, kind) => (kind === "totals" ? totalsRows : fieldChoices[String(kind)]),
});

const defaults = {
  custom: [240, 20, { text: "", size_pt: 9, dir: "auto" }],
  rule: [240, 1, { stroke_pt: 0.5 }],
  spacer: [10, 10, {}],
  title: [300, 28, { text: "{{doc_title}}", size_pt: 20, bold: true }],
  logo: [120, 48, {}],
  stamp: [100, 100, {}],
  signature: [160, 60, {}],
  issuer: [240, 90, { fields: ["legal_name", "address", "tax_id", "phone", "email"] }],
  party: [240, 90, { fields: ["name", "address", "tax_id", "email"] }],
  meta: [259, 72, { size_pt: 9.5, fields: ["number", "issue_date", "due_date", "reference"] }],
  line_table: [524, 380, {
    get columns() { return [...columnKeys]; }, widths: ["1fr", "auto", "auto", "auto", "auto", "auto", "auto"], header_repeat: true,
    size_pt: 9, row_inset_pt: 5, leading_em: 0,
  }],
  totals: [240, 112, { rows: ["net", "discount", "tax", "gross"] }],
  tax_breakdown: [240, 60, {}],
  payment_note: [300, 60, {}],
  notes: [300, 40, {}],
  page_number: [60, 12, { text: "{{page}}/{{page_count}}" }],
};

const blocksOf = (layout) => (Array.isArray(layout?.blocks) ? layout.blocks : []);

export function hasVisibleLineTable(layout) {
  return blocksOf(layout).some((b) => b.kind === "line_table" && !b.hidden);
}

// The findings a layout without a visible line table raises for the
// blocks set to follow one: those blocks are not drawn, so the editor says
// which they are. The same rule as the back end's check, which it answers
// with a preview or an issue.
export function afterTableFindings(layout) {
  if (hasVisibleLineTable(layout)) return [];
  return blocksOf(layout)
    .filter((b) => !b.hidden && b.anchor === "after_table")
    .map((b) => ({ code: "after_table_without_table", block_id: b.id }));
}

// Answers {layout, id}, or undefined when a second visible line table was asked for.
export function addBlock(layout, kind) {
  if (!Object.hasOwn(defaults, kind)) return undefined;
  if (kind === "line_table" && hasVisibleLineTable(layout)) return undefined;
  const blocks = blocksOf(layout);
  const ids = new Set(blocks.map((b) => b.id));
  let n = 1;
  while (ids.has(`b${n}`)) n += 1;
  const at = 36 + (blocks.length % 10) * 14;
  const [w, h, props] = defaults[kind];
  const z = blocks.length ? Math.max(...blocks.map((b) => Number(b.z) || 0)) + 1 : 10;
  const block = {
    id: `b${n}`, kind, x: at, y: at, w: Math.max(w, 1), h: Math.max(h, 1), z, repeat: "first", hidden: false,
    props: { ...JSON.parse(JSON.stringify(props)), labels: {} },
  };
  return { layout: { ...layout, blocks: [...blocks, block] }, id: block.id };
}

function replaceBlock(layout, id, change) {
  const blocks = blocksOf(layout);
  const at = blocks.findIndex((b) => b.id === id);
  if (at < 0) return layout;
  const next = [...blocks];
  next[at] = change(blocks[at]);
  return { ...layout, blocks: next };
}

export function updateBlock(layout, id, fields) {
  return replaceBlock(layout, id, (b) => ({ ...b, ...fields }));
}

export function updateProps(layout, id, change) {
  return replaceBlock(layout, id, (b) => {
    const props = { ...(b.props ?? {}) };
    change(props);
    return { ...b, props };
  });
}

export function duplicateId(layout, id) {
  const ids = new Set(blocksOf(layout).map((b) => b.id));
  if (!ids.has(`${id}-copy`)) return `${id}-copy`;
  let n = 2;
  while (ids.has(`${id}-copy-${n}`)) n += 1;
  return `${id}-copy-${n}`;
}

export function duplicateBlock(layout, id) {
  const block = blocksOf(layout).find((b) => b.id === id);
  if (!block || block.kind === "line_table") return layout;
  const copy = { ...JSON.parse(JSON.stringify(block)), id: duplicateId(layout, id), x: block.x + 10, y: block.y + 10 };
  return { ...layout, blocks: [...blocksOf(layout), copy] };
}

// Takes out every block whose id is in `ids`.
export function deleteBlocks(layout, ids) {
  const gone = new Set(ids);
  return { ...layout, blocks: blocksOf(layout).filter((b) => !gone.has(b.id)) };
}

// Swap z with the nearest block above (forward) or below (backward); equal z never swaps.
export function shiftOrder(layout, id, forward) {
  const blocks = blocksOf(layout);
  const block = blocks.find((b) => b.id === id);
  if (!block) return layout;
  let other;
  for (const b of blocks) {
    if (b.id === id) continue;
    if (forward ? b.z > block.z : b.z < block.z) {
      if (!other || (forward ? b.z < other.z : b.z > other.z)) other = b;
    }
  }
  if (!other) return layout;
  return {
    ...layout,
    blocks: blocks.map((b) => (b === block ? { ...b, z: other.z } : b === other ? { ...b, z: block.z } : b)),
  };
}

// Lists of fields and rows.
export function moveEntry(list, at, by) {
  const next = [...list];
  const to = at + by;
  if (to < 0 || to >= next.length) return next;
  [next[at], next[to]] = [next[to], next[at]];
  return next;
}

// The line table's columns and their widths travel together.
export function tableColumns(props) {
  const columns = Array.isArray(props?.columns) ? [...props.columns] : [...columnKeys];
  const widths = Array.isArray(props?.widths) ? [...props.widths] : [];
  return { columns, widths };
}

function filled(widths, count) {
  const out = [...widths];
  while (out.length < count) out.push("auto");
  return out;
}

export function setColumnWidth(props, at, width) {
  const { columns, widths } = tableColumns(props);
  const next = filled(widths, at);
  next[at] = width;
  return { columns, widths: next };
}

export function moveColumn(props, at, by) {
  const { columns, widths } = tableColumns(props);
  const to = at + by;
  if (to < 0 || to >= columns.length) return { columns, widths };
  const w = filled(widths, columns.length);
  return { columns: moveEntry(columns, at, by), widths: moveEntry(w, at, by) };
}

export function removeColumn(props, at) {
  const { columns, widths } = tableColumns(props);
  return { columns: columns.filter((_, i) => i !== at), widths: widths.filter((_, i) => i !== at) };
}

export function addColumn(props, column) {
  const { columns, widths } = tableColumns(props);
  const next = [...columns, column];
  return { columns: next, widths: filled(widths, next.length) };
}
