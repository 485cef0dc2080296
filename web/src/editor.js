// The layout editor: the typeset first page with a handle over each block,
// dragging and resizing by pointer, the selection, the undo history and the
// one commit through which every layout change passes (saved at once,
// redrawn after a pause).

import { renderPreview } from "./client.js";
import {
  align, applyTarget, createHistory, distribute, finalRect, gripNames, hitTest, nudge, setRect, snapStep,
} from "./layoutgeom.js";
import { buildToolbar, drawInspector, drawPalette, endDropZones } from "./panels.js";
import { importSvgPage } from "./preview.js";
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
  let drawings = [];
  let selection = new Set();
  let focused = null;
  let shiftHeld = false;
  let timer = null;
  let toolbar = null;
  let ended = false;
  let asked = 0;
  let lastWidth = -1;
  let redrawPending = false;
  let observer = null;
  let drag = null;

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

  function draw() {
    const canvas = containers.canvas;
    canvas.dir = layoutDirection(layout());
    canvas.replaceChildren();
    lastWidth = canvas.clientWidth;
    const pages = el("div", "editor-pages");
    drawings.forEach((drawing, index) => {
      const page = el("div", "editor-page");
      page.dataset.page = String(index + 1);
      page.append(drawing);
      pages.append(page);
    });
    canvas.append(pages);
    const first = pages.querySelector(".editor-page");
    if (!first) return;
    const svg = first.querySelector("svg");
    const width = (svg ?? first).getBoundingClientRect().width;
    const scale = preview.page_w_pt > 0 ? width / preview.page_w_pt : 0;
    for (const old of first.querySelectorAll(".block-handle")) old.remove();
    const blocks = new Map((layout().blocks ?? []).map((b) => [b.id, b]));
    // The line table's box is the page's whole text area, and the blocks that
    // follow it lie inside it: its handle goes in first, under every other,
    // so that theirs stay within reach.
    const underneath = (rect) => (blocks.get(rect.block_id)?.kind === "line_table" ? 0 : 1);
    const rects = [...(preview.block_rects ?? [])].sort((a, b) => underneath(a) - underneath(b));
    for (const rect of rects) {
      if (rect.page !== 1) continue;
      const handle = el("div", "block-handle");
      handle.dataset.blockId = rect.block_id;
      place(handle, handleRect(rect, scale));
      for (const grip of gripNames) handle.append(el("div", `grip grip-${grip}`));
      const block = blocks.get(rect.block_id);
      if (block) wireHandle(handle, first, rect, scale);
      else handle.classList.add("is-inert");
      first.append(handle);
    }
  }

  // A preview that fails to read keeps the old drawing, like a failed render.
  // Each answer's pages are read once; a redraw (a resize) moves the same
  // drawings into the new page elements.
  function update(next) {
    let made;
    try {
      made = (Array.isArray(next?.svg_pages) ? next.svg_pages : []).map((svg) => importSvgPage(svg));
    } catch (error) {
      slot.failed(translate("type.renderFailed", { error: error.message ?? String(error) }));
      return;
    }
    preview = next;
    drawings = made;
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
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      ask().catch((error) => {
        if (!ended) slot.failed(translate("type.renderFailed", { error: String(error) }));
      });
    }, redrawPauseMs);
  }

  // ---------------------------------------------------------- dragging

  function wireHandle(handle, page, rect, scale) {
    handle.addEventListener("pointerdown", (event) => {
      const box = page.getBoundingClientRect();
      const px = event.clientX - box.left - page.clientLeft;
      const py = event.clientY - box.top - page.clientTop;
      const target = hitTest(handleRect(rect, scale), px, py);
      if (!target) return;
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
      const block = (layout().blocks ?? []).find((b) => b.id === rect.block_id);
      drag = {
        handle, target, pointerId: event.pointerId, startX: event.clientX, startY: event.clientY, scale, rect,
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
      place(handle, handleRect({ ...moved, x: moved.x + drag.offset.x, y: moved.y + drag.offset.y }, drag.scale));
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
        place(handle, handleRect(current.rect, current.scale));
        return;
      }
      const dx = current.scale > 0 ? (event.clientX - current.startX) / current.scale : 0;
      const dy = current.scale > 0 ? (event.clientY - current.startY) / current.scale : 0;
      const final = finalRect(current.target, current.start, dx, dy, {
        step: snapStep(layout().grid_mm),
        page: { w: preview.page_w_pt, h: preview.page_h_pt },
        offset: current.offset,
      });
      place(handle, handleRect({ ...final, x: final.x + current.offset.x, y: final.y + current.offset.y }, current.scale));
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
      commitLayoutChange(next);
    });
    toolbar?.update(toolbarState());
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
          const now = performance.now();
          if (now - lastLayoutToast >= toastGapMs) {
            lastLayoutToast = now;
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
    undo: () => {
      const back = history.undo(layout());
      if (back) commitLayoutChange(back, { recordHistory: false });
    },
    redo: () => {
      const again = history.redo(layout());
      if (again) commitLayoutChange(again, { recordHistory: false });
    },
  };

  function watchWidth() {
    observer = new ResizeObserver(() => {
      const canvas = containers.canvas;
      if (!canvas.isConnected) {
        observer.disconnect();
        return;
      }
      if (canvas.clientWidth === lastWidth || redrawPending || !preview) return;
      redrawPending = true;
      requestAnimationFrame(() => {
        redrawPending = false;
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
      if (timer) clearTimeout(timer);
      timer = null;
      toolbar?.destroy();
      endDropZones();
      observer?.disconnect();
      document.removeEventListener("pointerdown", onShift, true);
    },
  };
}
