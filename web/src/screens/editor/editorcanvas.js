// The layout editor's canvas card: the typeset pages, patched in place from
// each preview answer, and over the first page a handle for each block that
// is selected by click or key and dragged or resized by pointer. The
// handles' keys and pointers answer through listeners on their layer.

import { applyTarget, finalRect, gripNames, hitTest, setRect, snapStep } from "./layoutgeom.js";
import { adoptSvgPage, patchSvgPage, readSvgPage } from "../../widgets/preview.js";
import { onFrame } from "../../core/scheduler.js";
import { layoutDirection } from "../../shared/secondlang.js";
import { translate } from "../../core/text.js";
import { drawUndrawnEntries, markUndrawn, readingOrder } from "./undrawn.js";
import { el } from "../../core/dom.js";

const clickTravelPx = 3;

function handleRect(rect, scale) {
  return { x: rect.x * scale, y: rect.y * scale, w: rect.w * scale, h: rect.h * scale };
}

function place(handle, r) {
  Object.assign(handle.style, { left: `${r.x}px`, top: `${r.y}px`, width: `${r.w}px`, height: `${r.h}px` });
}

function placeEntry(entry, r) {
  const at = entry.placed;
  if (at && at.x === r.x && at.y === r.y && at.w === r.w && at.h === r.h) return;
  entry.placed = r;
  place(entry.el, r);
}

// "Block: Title 2": the kind as the palette names it, and its place among
// the blocks of that kind, in layout order.
function handleNames(blocks) {
  const counts = new Map();
  const names = new Map();
  for (const block of blocks.values()) {
    const n = (counts.get(block.kind) ?? 0) + 1;
    counts.set(block.kind, n);
    names.set(block.id, translate("editor.blockName", { kind: translate(`palette.label.${block.kind}`), n }));
  }
  return names;
}

// Makes the canvas card in `canvas`. `ctx` gives the layout shown
// (`layout()`), whether a block is selected (`isSelected(id)`), and what a
// handle does: `select(id, add)`, `commit(layout)` for a finished drag,
// `failed(text)` for a drawing that does not read, `shiftHeld()` for a
// press whose Shift the pointer event does not carry, and `ended()`.
export function mountEditorCanvas(canvas, ctx) {
  return new EditorCanvas(canvas, ctx);
}

class EditorCanvas {
  constructor(canvas, ctx) {
    // Constant after construction.
    this.canvas = canvas;
    this.ctx = ctx;
    // The last preview answer; the SVG texts of the last answer, and per
    // page the drawing read from it that is still to be shown (null once
    // shown, or when the text did not change).
    this.preview = null;
    this.drawingTexts = [];
    this.unshown = [];
    // A block added from the palette takes focus once its handle is drawn.
    this.focusWhenDrawn = null;
    this.drag = null;
    this.lastWidth = -1;
    // Cancels the redraw a new width asked for the next frame; null when none.
    this.cancelFrame = null;
    this.observer = null;
    // What is on the canvas lives as long as the editor: a redraw moves the
    // handles whose rectangles moved and a new answer's drawing is patched
    // into the page's SVG element, keeping the groups the two drawings share,
    // so the browser reads, cleans and lays out again only what changed.
    this.pagesBox = null;
    this.pageBoxes = [];
    this.pageSvgs = [];
    this.handles = new Map();
    // The entry of each handle element, for the listeners of the layer.
    this.entries = new WeakMap();
    // The handles sit in a box of their own over the first page: the page's
    // sibling rules make the browser restyle every sibling after an element
    // put in or taken out, and the drawing must not be one of them.
    this.handleLayer = null;
    // The first page's drawn width in px, read again only when it may change.
    this.pageWidth = null;
  }

  // A preview that fails to read keeps the old drawing, like a failed render.
  // Each answer's pages are read once, against the drawing shown in their
  // place (draw patches them in right after, so the groups cut from the text
  // are still there), and a page whose SVG text did not change keeps the
  // drawing it has.
  update(next) {
    const texts = Array.isArray(next?.svg_pages) ? next.svg_pages : [];
    let read;
    try {
      read = texts.map((svg, index) => (this.drawingTexts[index] === svg && this.pageSvgs[index] ? null : readSvgPage(svg, this.pageSvgs[index])));
    } catch (error) {
      this.ctx.failed(translate("type.renderFailed", { error: error.message ?? String(error) }));
      return;
    }
    this.preview = next;
    this.unshown = read;
    this.drawingTexts = [...texts];
    this.draw();
  }

  drawPages() {
    const { canvas, pageBoxes, pageSvgs } = this;
    this.pagesBox ??= el("div", "editor-pages");
    if (canvas.firstChild !== this.pagesBox || ![...canvas.childNodes].every((n) => n === this.pagesBox || n === this.undrawnBox)) {
      canvas.replaceChildren(this.pagesBox);
      this.pageWidth = null;
    }
    this.drawingTexts.forEach((_, index) => {
      if (!pageBoxes[index]) {
        const page = el("div", "editor-page");
        page.dataset.page = String(index + 1);
        this.pagesBox.append(page);
        pageBoxes[index] = page;
      }
      const drawing = this.unshown[index];
      if (!drawing) return;
      this.unshown[index] = null;
      if (!pageSvgs[index]) {
        pageSvgs[index] = adoptSvgPage(drawing);
        pageBoxes[index].prepend(pageSvgs[index]);
        if (index === 0) this.pageWidth = null;
      } else if (patchSvgPage(pageSvgs[index], drawing) && index === 0) {
        this.pageWidth = null;
      }
      // The drawing's hundreds of shapes say nothing to a screen reader; the
      // block handles over it carry its meaning.
      pageSvgs[index].setAttribute("aria-hidden", "true");
    });
    while (pageBoxes.length > this.drawingTexts.length) {
      pageBoxes.pop().remove();
      pageSvgs.pop();
    }
  }

  makeHandle(page) {
    const entry = { el: el("div", "block-handle"), rect: null, scale: 0, live: false, placed: null, page };
    // A toggle button: Enter or Space selects the block (Shift adds it).
    entry.el.setAttribute("role", "button");
    for (const grip of gripNames) entry.el.append(el("div", `grip grip-${grip}`));
    this.entries.set(entry.el, entry);
    return entry;
  }

  // The handles of this drawing's first-page rectangles, in the order they
  // stack: the ones kept by block id, new ones made, gone ones taken out.
  placeHandles(first, blocks) {
    // In the page's reading order, which Tab follows; the line table's
    // handle, round the blocks that follow it, is stacked under theirs.
    const rects = (this.preview.block_rects ?? []).filter((r) => r.page === 1).sort(readingOrder(layoutDirection(this.ctx.layout())));
    const kept = new Map();
    const seen = new Map();
    const placed = rects.map((rect) => {
      // A block id may come twice (a damaged layout); each keeps its own handle.
      const n = seen.get(rect.block_id) ?? 0;
      seen.set(rect.block_id, n + 1);
      const key = `${n}:${rect.block_id}`;
      const entry = this.handles.get(key) ?? this.makeHandle(first);
      this.handles.delete(key);
      kept.set(key, entry);
      return [rect, entry];
    });
    // The handles of gone blocks leave first: one left standing in the order
    // would make every handle after it be taken out and put back in.
    for (const gone of this.handles.values()) gone.el.remove();
    this.handles = kept;
    return placed;
  }

  handleLayerOn(first) {
    if (!this.handleLayer) {
      this.handleLayer = el("div", "editor-handles");
      this.handleLayer.setAttribute("role", "group");
      this.listen(this.handleLayer);
    }
    const layer = this.handleLayer;
    const groupName = translate("editor.pageLayout");
    if (layer.getAttribute("aria-label") !== groupName) layer.setAttribute("aria-label", groupName);
    if (layer.parentNode !== first) first.append(layer);
    return layer;
  }

  draw() {
    const { canvas } = this;
    const layout = this.ctx.layout();
    const dir = layoutDirection(layout);
    if (canvas.dir !== dir) canvas.dir = dir;
    this.drawPages();
    const first = this.pageBoxes[0];
    if (!first) {
      this.handles = new Map();
      return;
    }
    if (this.pageWidth === null) this.pageWidth = (this.pageSvgs[0] ?? first).getBoundingClientRect().width;
    const scale = this.preview.page_w_pt > 0 ? this.pageWidth / this.preview.page_w_pt : 0;
    const blocks = new Map((layout.blocks ?? []).map((b) => [b.id, b]));
    const placed = this.placeHandles(first, blocks);
    const layer = this.handleLayerOn(first);
    const names = handleNames(blocks);
    let before = null;
    for (const [rect, entry] of placed) {
      entry.rect = rect;
      entry.scale = scale;
      entry.live = blocks.has(rect.block_id);
      if (entry.el.dataset.blockId !== rect.block_id) entry.el.dataset.blockId = rect.block_id;
      if (entry.el.classList.contains("is-inert") === entry.live) entry.el.classList.toggle("is-inert", !entry.live);
      entry.el.classList.toggle("is-underneath", blocks.get(rect.block_id)?.kind === "line_table");
      this.describeHandle(entry, names.get(rect.block_id));
      // The handle under the pointer stays where the drag put it.
      if (this.drag?.handle !== entry.el) placeEntry(entry, handleRect(rect, scale));
      const slot = before ? before.nextSibling : layer.firstChild;
      if (slot !== entry.el) layer.insertBefore(entry.el, slot);
      before = entry.el;
    }
    this.undrawnBox = drawUndrawnEntries(this, blocks, names);
    const wanted = this.focusWhenDrawn ? this.handleOf(this.focusWhenDrawn) : null;
    if (wanted) {
      this.focusWhenDrawn = null;
      wanted.focus();
    }
  }

  describeHandle(entry, name) {
    const handle = entry.el;
    if (!entry.live) {
      handle.removeAttribute("tabindex");
      handle.removeAttribute("aria-label");
      handle.removeAttribute("aria-pressed");
      handle.setAttribute("aria-hidden", "true");
      return;
    }
    handle.removeAttribute("aria-hidden");
    if (handle.tabIndex !== 0) handle.tabIndex = 0;
    if (handle.getAttribute("aria-label") !== name) handle.setAttribute("aria-label", name);
    const pressed = String(this.ctx.isSelected(handle.dataset.blockId));
    if (handle.getAttribute("aria-pressed") !== pressed) handle.setAttribute("aria-pressed", pressed);
  }

  handleOf(id) {
    return [...this.handles.values()].find((entry) => entry.live && entry.el.dataset.blockId === id)?.el ?? null;
  }

  // The handle that takes the focus once the blocks in `gone` are deleted:
  // the next in the page's order after the first of them, else the one
  // before it; null when no other block has a handle.
  handleAfter(gone) {
    const order = [...(this.handleLayer?.children ?? [])].filter((h) => h.classList.contains("block-handle"));
    const stays = (handle) => !gone.has(handle.dataset.blockId) && !handle.classList.contains("is-inert");
    const at = order.findIndex((handle) => gone.has(handle.dataset.blockId));
    if (at < 0) return order.find(stays) ?? null;
    return order.slice(at + 1).find(stays) ?? order.slice(0, at).reverse().find(stays) ?? null;
  }

  markSelection() {
    markUndrawn(this);
    for (const entry of this.handles.values()) {
      if (!entry.live) continue;
      const pressed = String(this.ctx.isSelected(entry.el.dataset.blockId));
      if (entry.el.getAttribute("aria-pressed") !== pressed) entry.el.setAttribute("aria-pressed", pressed);
    }
  }

  listen(layer) {
    const entryOf = (event) => {
      const handle = event.target instanceof Element ? event.target.closest(".block-handle") : null;
      return handle ? this.entries.get(handle) : undefined;
    };
    layer.addEventListener("keydown", (event) => this.handleKey(event));
    layer.addEventListener("pointerdown", (event) => {
      const entry = entryOf(event);
      if (entry) this.press(entry, event);
    });
    layer.addEventListener("pointermove", (event) => {
      const entry = entryOf(event);
      if (entry) this.move(entry, event);
    });
    const finish = (event) => {
      const entry = entryOf(event);
      if (entry) this.release(entry, event);
    };
    layer.addEventListener("pointerup", finish);
    layer.addEventListener("pointercancel", finish);
  }

  handleKey(event) {
    const handle = event.target instanceof Element ? event.target.closest(".block-handle") : null;
    if (!handle || handle.classList.contains("is-inert")) return;
    if (event.key !== "Enter" && event.key !== " ") return;
    if (event.ctrlKey || event.altKey || event.metaKey || event.repeat) return;
    event.preventDefault();
    this.ctx.select(handle.dataset.blockId, event.shiftKey);
  }

  // ---------------------------------------------------------- dragging

  press(entry, event) {
    if (!entry.live) return;
    const { rect, scale, page, el: handle } = entry;
    const box = page.getBoundingClientRect();
    const px = event.clientX - box.left - page.clientLeft;
    const py = event.clientY - box.top - page.clientTop;
    const target = hitTest(handleRect(rect, scale), px, py);
    if (!target) return;
    const block = (this.ctx.layout().blocks ?? []).find((b) => b.id === rect.block_id);
    if (!block) return;
    // The press does not move the focus (its default is prevented), so a
    // field that had it lets go: the arrow keys then move the block.
    const active = /** @type {HTMLElement | null} */ (document.activeElement);
    if (active && active !== document.body && !handle.contains(active)) active.blur?.();
    event.preventDefault();
    // Capture keeps the drag when the pointer leaves the handle; a pointer
    // the browser does not know (a synthetic one) drags without it.
    try {
      handle.setPointerCapture(event.pointerId);
    } catch {
      // no capture for this pointer
    }
    this.drag = {
      entry, handle, target, pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, scale, rect,
      start: { x: block.x, y: block.y, w: block.w, h: block.h },
      offset: { x: rect.x - block.x, y: rect.y - block.y },
      id: block.id,
    };
    this.ctx.select(block.id, this.ctx.shiftHeld() || event.shiftKey);
  }

  move(entry, event) {
    const { drag } = this;
    if (!drag || drag.handle !== entry.el || event.pointerId !== drag.pointerId) return;
    const dx = drag.scale > 0 ? (event.clientX - drag.startX) / drag.scale : 0;
    const dy = drag.scale > 0 ? (event.clientY - drag.startY) / drag.scale : 0;
    const moved = applyTarget(drag.target, drag.start, dx, dy);
    placeEntry(entry, handleRect({ ...moved, x: moved.x + drag.offset.x, y: moved.y + drag.offset.y }, drag.scale));
  }

  release(entry, event) {
    const handle = entry.el;
    const current = this.drag;
    if (!current || current.handle !== handle || event.pointerId !== current.pointerId) return;
    this.drag = null;
    // Released by hand: the handle may be redrawn away right after, and a
    // capture must never outlive its element.
    try {
      if (handle.hasPointerCapture(event.pointerId)) handle.releasePointerCapture(event.pointerId);
    } catch {
      // nothing was captured
    }
    const travel = Math.hypot(event.clientX - current.startX, event.clientY - current.startY);
    if (travel < clickTravelPx) {
      placeEntry(entry, handleRect(entry.rect, entry.scale));
      return;
    }
    const layout = this.ctx.layout();
    const dx = current.scale > 0 ? (event.clientX - current.startX) / current.scale : 0;
    const dy = current.scale > 0 ? (event.clientY - current.startY) / current.scale : 0;
    const final = finalRect(current.target, current.start, dx, dy, {
      step: snapStep(layout.grid_mm),
      page: { w: this.preview.page_w_pt, h: this.preview.page_h_pt },
      offset: current.offset,
    });
    placeEntry(entry, handleRect({ ...final, x: final.x + current.offset.x, y: final.y + current.offset.y }, current.scale));
    this.ctx.commit(setRect(layout, current.id, final));
  }

  // The observer reads the width the browser has just laid out, so watching
  // it forces no layout of its own.
  watchWidth() {
    const { canvas } = this;
    this.observer = new ResizeObserver((entries) => {
      if (!canvas.isConnected) {
        this.observer.disconnect();
        return;
      }
      const width = entries[entries.length - 1].contentRect.width;
      if (width === this.lastWidth) return;
      const first = this.lastWidth < 0;
      this.lastWidth = width;
      if (first || this.cancelFrame || !this.preview) return;
      this.cancelFrame = onFrame(() => {
        this.cancelFrame = null;
        this.pageWidth = null;
        if (!this.ctx.ended()) this.draw();
      });
    });
    this.observer.observe(canvas);
  }

  end() {
    this.cancelFrame?.();
    this.cancelFrame = null;
    this.observer?.disconnect();
  }
}
