// The layout editor: the typeset first page with a handle over each block,
// dragging and resizing by pointer, the selection, the undo history and the
// one commit through which every layout change passes (saved at once,
// redrawn after a pause).

import { renderPreview } from "./client.js";
import {
  align, applyTarget, createHistory, distribute, finalRect, gripNames, hitTest, nudge, resizeByKey, setRect, snapStep,
} from "./layoutgeom.js";
import { buildToolbar, drawInspector, drawPalette, endDropZones } from "./panels.js";
import { adoptSvgPage, patchSvgPage, readSvgPage } from "./preview.js";
import { createPause, now, onFrame } from "./scheduler.js";
import { layoutDirection } from "./secondlang.js";
import { translate } from "./text.js";
import { showToast } from "./widgets.js";

export const redrawPauseMs = 150;
const toastGapMs = 2000;
const clickTravelPx = 3;
// Remembered for as long as the page is loaded, across editors.
let lastLayoutToast = -Infinity;

function el(tag, className) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  return element;
}

// containers: {canvas, palette, toolbar, inspector}; slot: {saving, saved,
// message, failed}; record: () => the working DocType; setLayout(layout);
// save(): a promise of the queued save of the working record; onCommit():
// refreshes the cards that show the layout; importMark(kind, path).
export function createLayoutEditor({ typeId, containers, slot, record, setLayout, save, onCommit, importMark }) {
  const history = createHistory();
  let preview = null;
  // The SVG texts of the last answer, and per page the drawing read from it
  // that is still to be shown (null once shown, or when the text did not
  // change).
  let drawingTexts = [];
  let unshown = [];
  let selection = new Set();
  let focused = null;
  // A block added from the palette takes focus once its handle is drawn.
  let focusWhenDrawn = null;
  let shiftHeld = false;
  // The redraw waits for a pause in the changes.
  const redrawPause = createPause(redrawPauseMs, () => {
    ask().catch((error) => {
      if (!ended) slot.failed(translate("type.renderFailed", { error: String(error) }));
    });
  });
  let toolbar = null;
  let ended = false;
  let asked = 0;
  let lastWidth = -1;
  // Cancels the redraw a new width asked for the next frame; null when none.
  let cancelFrame = null;
  let observer = null;
  let drag = null;

  // What is on the canvas lives as long as the editor: a redraw moves the
  // handles whose rectangles moved and a new answer's drawing is patched
  // into the page's SVG element, keeping the groups the two drawings share,
  // so the browser reads, cleans and lays out again only what changed.
  let pagesBox = null;
  const pageBoxes = [];
  const pageSvgs = [];
  let handles = new Map();
  // The handles sit in a box of their own over the first page: the page's
  // sibling rules make the browser restyle every sibling after an element
  // put in or taken out, and the drawing must not be one of them.
  let handleLayer = null;
  // The first page's drawn width in px, read again only when it may change.
  let pageWidth = null;

  const layout = () => record().layout;

  const onShift = (event) => {
    shiftHeld = event.shiftKey;
  };

  // ---------------------------------------------------------- drawing

  function handleRect(rect, scale) {
    return { x: rect.x * scale, y: rect.y * scale, w: rect.w * scale, h: rect.h * scale };
  }

  function place(handle, r) {
    handle.style.left = `${r.x}px`;
    handle.style.top = `${r.y}px`;
    handle.style.width = `${r.w}px`;
    handle.style.height = `${r.h}px`;
  }

  function placeEntry(entry, r) {
    const at = entry.placed;
    if (at && at.x === r.x && at.y === r.y && at.w === r.w && at.h === r.h) return;
    entry.placed = r;
    place(entry.el, r);
  }

  function drawPages(canvas) {
    pagesBox ??= el("div", "editor-pages");
    if (pagesBox.parentNode !== canvas || canvas.childNodes.length !== 1) {
      canvas.replaceChildren(pagesBox);
      pageWidth = null;
    }
    drawingTexts.forEach((_, index) => {
      if (!pageBoxes[index]) {
        const page = el("div", "editor-page");
        page.dataset.page = String(index + 1);
        pagesBox.append(page);
        pageBoxes[index] = page;
      }
      const drawing = unshown[index];
      if (!drawing) return;
      unshown[index] = null;
      if (!pageSvgs[index]) {
        pageSvgs[index] = adoptSvgPage(drawing);
        pageBoxes[index].prepend(pageSvgs[index]);
        if (index === 0) pageWidth = null;
      } else if (patchSvgPage(pageSvgs[index], drawing) && index === 0) {
        pageWidth = null;
      }
      // The drawing's hundreds of shapes say nothing to a screen reader; the
      // block handles over it carry its meaning.
      pageSvgs[index].setAttribute("aria-hidden", "true");
    });
    while (pageBoxes.length > drawingTexts.length) {
      pageBoxes.pop().remove();
      pageSvgs.pop();
    }
  }

  function makeHandle(page) {
    const entry = { el: el("div", "block-handle"), rect: null, scale: 0, live: false, placed: null };
    // A toggle button: Enter or Space selects the block (Shift adds it).
    entry.el.setAttribute("role", "button");
    for (const grip of gripNames) entry.el.append(el("div", `grip grip-${grip}`));
    wireHandle(entry, page);
    return entry;
  }

  function draw() {
    const canvas = containers.canvas;
    const dir = layoutDirection(layout());
    if (canvas.dir !== dir) canvas.dir = dir;
    drawPages(canvas);
    const first = pageBoxes[0];
    if (!first) {
      handles = new Map();
      return;
    }
    if (pageWidth === null) pageWidth = (pageSvgs[0] ?? first).getBoundingClientRect().width;
    const scale = preview.page_w_pt > 0 ? pageWidth / preview.page_w_pt : 0;
    const blocks = new Map((layout().blocks ?? []).map((b) => [b.id, b]));
    // The line table's box is the page's whole text area, and the blocks that
    // follow it lie inside it: its handle goes in first, under every other,
    // so that theirs stay within reach.
    const underneath = (rect) => (blocks.get(rect.block_id)?.kind === "line_table" ? 0 : 1);
    const rects = (preview.block_rects ?? []).filter((r) => r.page === 1).sort((a, b) => underneath(a) - underneath(b));
    const kept = new Map();
    const seen = new Map();
    const placed = rects.map((rect) => {
      // A block id may come twice (a damaged layout); each keeps its own handle.
      const n = seen.get(rect.block_id) ?? 0;
      seen.set(rect.block_id, n + 1);
      const key = `${n}:${rect.block_id}`;
      const entry = handles.get(key) ?? makeHandle(first);
      handles.delete(key);
      kept.set(key, entry);
      return [rect, entry];
    });
    // The handles of gone blocks leave first: one left standing in the order
    // would make every handle after it be taken out and put back in.
    for (const gone of handles.values()) gone.el.remove();
    handles = kept;
    if (!handleLayer) {
      handleLayer = el("div", "editor-handles");
      handleLayer.setAttribute("role", "group");
      handleLayer.addEventListener("keydown", handleKey);
    }
    const groupName = translate("editor.pageLayout");
    if (handleLayer.getAttribute("aria-label") !== groupName) handleLayer.setAttribute("aria-label", groupName);
    if (handleLayer.parentNode !== first) first.append(handleLayer);
    const names = handleNames(blocks);
    let before = null;
    for (const [rect, entry] of placed) {
      entry.rect = rect;
      entry.scale = scale;
      entry.live = blocks.has(rect.block_id);
      if (entry.el.dataset.blockId !== rect.block_id) entry.el.dataset.blockId = rect.block_id;
      if (entry.el.classList.contains("is-inert") === entry.live) entry.el.classList.toggle("is-inert", !entry.live);
      describeHandle(entry, names.get(rect.block_id));
      // The handle under the pointer stays where the drag put it.
      if (drag?.handle !== entry.el) placeEntry(entry, handleRect(rect, scale));
      const slot = before ? before.nextSibling : handleLayer.firstChild;
      if (slot !== entry.el) handleLayer.insertBefore(entry.el, slot);
      before = entry.el;
    }
    if (focusWhenDrawn) {
      const wanted = [...handles.values()].find((entry) => entry.live && entry.el.dataset.blockId === focusWhenDrawn);
      if (wanted) {
        focusWhenDrawn = null;
        wanted.el.focus();
      }
    }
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

  function describeHandle(entry, name) {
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
    const pressed = String(selection.has(handle.dataset.blockId));
    if (handle.getAttribute("aria-pressed") !== pressed) handle.setAttribute("aria-pressed", pressed);
  }

  function markSelection() {
    for (const entry of handles.values()) {
      if (!entry.live) continue;
      const pressed = String(selection.has(entry.el.dataset.blockId));
      if (entry.el.getAttribute("aria-pressed") !== pressed) entry.el.setAttribute("aria-pressed", pressed);
    }
  }

  function handleKey(event) {
    const handle = event.target instanceof Element ? event.target.closest(".block-handle") : null;
    if (!handle || handle.classList.contains("is-inert")) return;
    if (event.key !== "Enter" && event.key !== " ") return;
    if (event.ctrlKey || event.altKey || event.metaKey || event.repeat) return;
    event.preventDefault();
    select(handle.dataset.blockId, event.shiftKey);
  }

  // A preview that fails to read keeps the old drawing, like a failed render.
  // Each answer's pages are read once, against the drawing shown in their
  // place (draw patches them in right after, so the groups cut from the text
  // are still there), and a page whose SVG text did not change keeps the
  // drawing it has.
  function update(next) {
    const texts = Array.isArray(next?.svg_pages) ? next.svg_pages : [];
    let read;
    try {
      read = texts.map((svg, index) => (drawingTexts[index] === svg && pageSvgs[index] ? null : readSvgPage(svg, pageSvgs[index])));
    } catch (error) {
      slot.failed(translate("type.renderFailed", { error: error.message ?? String(error) }));
      return;
    }
    preview = next;
    unshown = read;
    drawingTexts = [...texts];
    draw();
  }

  async function ask() {
    const ticket = ++asked;
    const answer = await renderPreview(typeId, null, layout(), "first");
    // An older layout's rectangles never draw over a newer one's.
    if (ticket !== asked || ended) return false;
    update(answer);
    return true;
  }

  function scheduleRedraw() {
    redrawPause.schedule();
  }

  // ---------------------------------------------------------- dragging

  function wireHandle(entry, page) {
    const handle = entry.el;
    handle.addEventListener("pointerdown", (event) => {
      if (!entry.live) return;
      const { rect, scale } = entry;
      const box = page.getBoundingClientRect();
      const px = event.clientX - box.left - page.clientLeft;
      const py = event.clientY - box.top - page.clientTop;
      const target = hitTest(handleRect(rect, scale), px, py);
      if (!target) return;
      const block = (layout().blocks ?? []).find((b) => b.id === rect.block_id);
      if (!block) return;
      // The press does not move the focus (its default is prevented), so a
      // field that had it lets go: the arrow keys then move the block.
      const active = document.activeElement;
      if (active && active !== document.body && !handle.contains(active)) active.blur?.();
      event.preventDefault();
      // Capture keeps the drag when the pointer leaves the handle; a pointer
      // the browser does not know (a synthetic one) drags without it.
      try {
        handle.setPointerCapture(event.pointerId);
      } catch {
        // no capture for this pointer
      }
      drag = {
        entry, handle, target, pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, scale, rect,
        start: { x: block.x, y: block.y, w: block.w, h: block.h },
        offset: { x: rect.x - block.x, y: rect.y - block.y },
        id: block.id,
      };
      select(block.id, shiftHeld || event.shiftKey);
    });
    handle.addEventListener("pointermove", (event) => {
      if (!drag || drag.handle !== handle || event.pointerId !== drag.pointerId) return;
      const dx = drag.scale > 0 ? (event.clientX - drag.startX) / drag.scale : 0;
      const dy = drag.scale > 0 ? (event.clientY - drag.startY) / drag.scale : 0;
      const moved = applyTarget(drag.target, drag.start, dx, dy);
      placeEntry(entry, handleRect({ ...moved, x: moved.x + drag.offset.x, y: moved.y + drag.offset.y }, drag.scale));
    });
    const finish = (event) => {
      if (!drag || drag.handle !== handle || event.pointerId !== drag.pointerId) return;
      const current = drag;
      drag = null;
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
      const dx = current.scale > 0 ? (event.clientX - current.startX) / current.scale : 0;
      const dy = current.scale > 0 ? (event.clientY - current.startY) / current.scale : 0;
      const final = finalRect(current.target, current.start, dx, dy, {
        step: snapStep(layout().grid_mm),
        page: { w: preview.page_w_pt, h: preview.page_h_pt },
        offset: current.offset,
      });
      placeEntry(entry, handleRect({ ...final, x: final.x + current.offset.x, y: final.y + current.offset.y }, current.scale));
      commitLayoutChange(setRect(layout(), current.id, final));
    };
    handle.addEventListener("pointerup", finish);
    handle.addEventListener("pointercancel", finish);
  }

  // ---------------------------------------------------------- selection and panels

  function select(id, add) {
    if (add) selection.add(id);
    else selection = new Set([id]);
    focused = id;
    renderPanels();
  }

  function clearSelection() {
    selection = new Set();
    focused = null;
  }

  const toolbarState = () => ({ selectionCount: selection.size, canUndo: history.canUndo(), canRedo: history.canRedo() });

  function renderPanels() {
    if (ended) return;
    drawInspector(containers.inspector, layout(), focused, {
      change: (next) => commitLayoutChange(next),
      cleared: () => {
        clearSelection();
        renderPanels();
      },
      importMark,
    });
    drawPalette(containers.palette, layout(), (next, id) => {
      selection = new Set([id]);
      focused = id;
      focusWhenDrawn = id;
      commitLayoutChange(next);
    });
    toolbar?.update(toolbarState());
    markSelection();
  }

  // ---------------------------------------------------------- the commit

  function commitLayoutChange(next, { recordHistory = true, savedMessage } = {}) {
    if (ended) return Promise.resolve();
    if (recordHistory) history.record(layout());
    setLayout(next);
    renderPanels();
    onCommit?.();
    slot.saving();
    const saved = save().then(
      () => {
        if (savedMessage) {
          slot.message(savedMessage);
          showToast(savedMessage);
        } else {
          slot.saved();
          const at = now();
          if (at - lastLayoutToast >= toastGapMs) {
            lastLayoutToast = at;
            showToast(translate("type.layoutSaved"));
          }
        }
      },
      (error) => {
        slot.failed(translate("type.layoutSaveFailed", { error: String(error) }));
        showToast(translate("type.layoutSaveFailedToast", { error: String(error) }), "error");
      },
    );
    scheduleRedraw();
    return saved;
  }

  const selected = () => [...selection];
  const operations = {
    align: (mode) => commitLayoutChange(align(layout(), selected(), mode)),
    distribute: (axis) => commitLayoutChange(distribute(layout(), selected(), axis)),
    nudge: (dx, dy) => {
      const next = nudge(layout(), selected(), dx, dy);
      if (next !== layout()) commitLayoutChange(next);
    },
    // Each selected block's end edge, snapped and clamped as a pointer
    // resize is.
    resize: (dx, dy) => {
      const current = layout();
      const rects = new Map((preview?.block_rects ?? []).filter((r) => r.page === 1).map((r) => [r.block_id, r]));
      const geometry = { step: snapStep(current.grid_mm), page: { w: preview?.page_w_pt ?? 0, h: preview?.page_h_pt ?? 0 } };
      let next = current;
      for (const block of current.blocks ?? []) {
        if (!selection.has(block.id)) continue;
        const placed = rects.get(block.id);
        const offset = placed ? { x: placed.x - block.x, y: placed.y - block.y } : { x: 0, y: 0 };
        const rect = resizeByKey(block, dx !== 0 ? "x" : "y", dx !== 0 ? dx : dy, { ...geometry, offset });
        next = setRect(next, block.id, rect);
      }
      if (next !== current) commitLayoutChange(next);
    },
    undo: () => {
      const back = history.undo(layout());
      if (back) commitLayoutChange(back, { recordHistory: false });
    },
    redo: () => {
      const again = history.redo(layout());
      if (again) commitLayoutChange(again, { recordHistory: false });
    },
  };

  // The observer reads the width the browser has just laid out, so watching
  // it forces no layout of its own.
  function watchWidth() {
    observer = new ResizeObserver((entries) => {
      const canvas = containers.canvas;
      if (!canvas.isConnected) {
        observer.disconnect();
        return;
      }
      const width = entries[entries.length - 1].contentRect.width;
      if (width === lastWidth) return;
      const first = lastWidth < 0;
      lastWidth = width;
      if (first || cancelFrame || !preview) return;
      cancelFrame = onFrame(() => {
        cancelFrame = null;
        pageWidth = null;
        if (!ended) draw();
      });
    });
    observer.observe(containers.canvas);
  }

  return {
    async start() {
      const answer = await renderPreview(typeId, null, layout(), "first");
      if (ended) return;
      document.addEventListener("pointerdown", onShift, true);
      update(answer);
      renderPanels();
      toolbar = buildToolbar(containers.toolbar, toolbarState(), operations);
      watchWidth();
    },
    commitLayoutChange,
    clearSelection() {
      clearSelection();
      renderPanels();
    },
    redraw: () => draw(),
    // Refreshes the first page without touching the layout (a mark imported).
    refreshPreview: () => ask(),
    operations,
    history,
    state: () => ({ selection: selected(), focused, preview }),
    end() {
      ended = true;
      redrawPause.cancel();
      cancelFrame?.();
      cancelFrame = null;
      toolbar?.destroy();
      endDropZones();
      observer?.disconnect();
      document.removeEventListener("pointerdown", onShift, true);
    },
  };
}
