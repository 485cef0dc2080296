// Where the layout editor's canvas leaves the page's own drawing: the
// order its handles take, and the entries of blocks the page does not draw.

import { ensureId } from "../../core/a11y.js";
import { translate } from "../../core/text.js";
import { button, el } from "../../core/dom.js";

// Top to bottom, and along a line as the layout's language reads; boxes
// whose tops lie within a few points count as one line.
const sameLinePt = 4;
export function readingOrder(dir) {
  const along = dir === "rtl" ? -1 : 1;
  return (a, b) => (Math.abs(a.y - b.y) > sameLinePt ? a.y - b.y : along * (a.x - b.x));
}

// A block the page does not draw (one set to follow a line table the
// layout no longer has) has no box to hold a handle; it keeps an entry
// below the pages that selects it, so that the inspector and the toolbar
// can move or delete it. Answers the box of entries, or null when every
// block is drawn.
export function drawUndrawnEntries(canvas, blocks, names) {
  const drawn = new Set((canvas.preview.block_rects ?? []).map((r) => r.block_id));
  const undrawn = [...blocks.values()].filter((block) => !block.hidden && !drawn.has(block.id));
  if (undrawn.length === 0) {
    canvas.undrawnBox?.remove();
    return null;
  }
  const box = canvas.undrawnBox ?? el("div", "editor-undrawn");
  // The canvas takes the layout's direction; these words are the page's.
  box.dir = document.documentElement.dir || "ltr";
  box.lang = document.documentElement.lang;
  const title = el("p", "note", translate("editor.undrawn"));
  const list = el("div", "editor-undrawn-list");
  list.setAttribute("role", "group");
  list.setAttribute("aria-labelledby", ensureId(title, "editor-undrawn"));
  for (const block of undrawn) {
    const entry = button(names.get(block.id) ?? block.id);
    entry.dataset.blockId = block.id;
    entry.setAttribute("aria-pressed", String(canvas.ctx.isSelected(block.id)));
    entry.addEventListener("click", (event) => canvas.ctx.select(block.id, event.shiftKey || canvas.ctx.shiftHeld()));
    list.append(entry);
  }
  box.replaceChildren(title, list);
  if (box.parentNode !== canvas.canvas) canvas.canvas.append(box);
  return box;
}

export function markUndrawn(canvas) {
  for (const entry of canvas.undrawnBox?.querySelectorAll("button[data-block-id]") ?? []) {
    entry.setAttribute("aria-pressed", String(canvas.ctx.isSelected(entry.dataset.blockId)));
  }
}
