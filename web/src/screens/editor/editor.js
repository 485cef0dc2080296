// The layout editor: the typeset first page with a handle over each block
// (the canvas card, editorcanvas.js), the palette, inspector and toolbar
// (panels.js), the selection, the undo history and the one commit through
// which every layout change passes (saved at once, redrawn after a pause).

import { renderPreview } from "../../core/client.js";
import { mountEditorCanvas } from "./editorcanvas.js";
import { buildToolbar } from "./editortoolbar.js";
import { afterTableFindings, deleteBlocks } from "./blockops.js";
import { layoutWarningText } from "../../widgets/previewrules.js";
import { align, createHistory, distribute, nudge, resizeByKey, setRect, snapStep } from "./layoutgeom.js";
import { pageState } from "../../core/pagestate.js";
import { drawInspector, drawPalette, endDropZones } from "./panels.js";
import { createPause, now } from "../../core/scheduler.js";
import { translate } from "../../core/text.js";
import { showToast } from "../../widgets/widgets.js";

export const redrawPauseMs = 150;
const toastGapMs = 2000;

// containers: {canvas, palette, toolbar, inspector}; slot: {saving, saved,
// message, failed}; record: () => the working DocType; setLayout(layout);
// save(): a promise of the queued save of the working record; onCommit():
// refreshes the cards that show the layout; importMark(kind, path).
export function createLayoutEditor(options) {
  const editor = new LayoutEditor(options);
  return {
    start: () => editor.start(),
    commitLayoutChange: (next, how) => editor.commitLayoutChange(next, how),
    clearSelection() {
      editor.clearSelection();
      editor.renderPanels();
    },
    redraw: () => editor.canvas.draw(),
    // Refreshes the first page without touching the layout (a mark imported).
    refreshPreview: () => editor.ask(),
    operations: editor.operations,
    history: editor.history,
    state: () => ({ selection: [...editor.selection], focused: editor.focused, preview: editor.canvas.preview }),
    end: () => editor.end(),
  };
}

class LayoutEditor {
  constructor({ typeId, containers, slot, record, setLayout, save, onCommit, importMark }) {
    // Constant after construction.
    this.typeId = typeId;
    this.containers = containers;
    this.slot = slot;
    this.record = record;
    this.setLayout = setLayout;
    this.save = save;
    this.onCommit = onCommit;
    this.importMark = importMark;
    this.history = createHistory();
    this.selection = new Set();
    this.focused = null;
    this.shiftHeld = false;
    this.toolbar = null;
    this.ended = false;
    this.asked = 0;
    this.onShift = (event) => {
      this.shiftHeld = event.shiftKey;
    };
    // The redraw waits for a pause in the changes.
    this.redrawPause = createPause(redrawPauseMs, () => {
      this.ask().catch((error) => {
        if (!this.ended) slot.failed(translate("type.renderFailed", { error: String(error) }));
      });
    });
    this.canvas = mountEditorCanvas(containers.canvas, {
      layout: () => this.layout(),
      isSelected: (id) => this.selection.has(id),
      select: (id, add) => this.select(id, add),
      commit: (next) => this.commitLayoutChange(next),
      failed: (text) => slot.failed(text),
      shiftHeld: () => this.shiftHeld,
      ended: () => this.ended,
    });
    this.operations = editOperations(this);
  }

  layout() {
    return this.record().layout;
  }

  async start() {
    const answer = await renderPreview({ typeId: this.typeId, documentId: null, layoutOverride: this.layout(), pages: "first" });
    if (this.ended) return;
    document.addEventListener("pointerdown", this.onShift, true);
    this.canvas.update(answer);
    this.renderPanels();
    this.toolbar = buildToolbar(this.containers.toolbar, this.toolbarState(), this.operations);
    this.canvas.watchWidth();
  }

  async ask() {
    const ticket = ++this.asked;
    const answer = await renderPreview({ typeId: this.typeId, documentId: null, layoutOverride: this.layout(), pages: "first" });
    // An older layout's rectangles never draw over a newer one's.
    if (ticket !== this.asked || this.ended) return false;
    this.canvas.update(answer);
    return true;
  }

  // ---------------------------------------------------------- selection and panels

  select(id, add) {
    if (add) this.selection.add(id);
    else this.selection = new Set([id]);
    this.focused = id;
    this.renderPanels();
  }

  clearSelection() {
    this.selection = new Set();
    this.focused = null;
  }

  // Lets go of the selection. Focus that was in the inspector, which now
  // has nothing to show, goes to the handle of the block it showed.
  deselect() {
    const { focused } = this;
    const inInspector = this.containers.inspector.contains(document.activeElement);
    this.clearSelection();
    this.renderPanels();
    if (inInspector && focused) this.canvas.handleOf(focused)?.focus();
  }

  // Deletes the blocks, in one change and so one undo step. Focus goes to
  // the next block's handle, or to the palette when no block is left, not
  // to the page's body with the handle or the button that had it.
  deleteBlocks(ids) {
    const present = new Set((this.layout().blocks ?? []).map((b) => b.id));
    const gone = new Set([...ids].filter((id) => present.has(id)));
    if (gone.size === 0) return;
    const next = this.canvas.handleAfter(gone);
    this.clearSelection();
    const after = deleteBlocks(this.layout(), gone);
    // A delete that leaves blocks undrawn (the line table, with the totals
    // set to follow it) says which, in place of "Layout saved.".
    const findings = afterTableFindings(after).filter((finding) => !afterTableFindings(this.layout()).some((had) => had.block_id === finding.block_id));
    const savedMessage = findings.length ? findings.map((finding) => layoutWarningText(finding, after.blocks)).join(" ") : translate("type.layoutSaved");
    this.commitLayoutChange(after, { savedMessage, savedKind: findings.length ? "info" : "ok", urgent: true });
    (next ?? this.containers.palette.querySelector("button:not(:disabled)"))?.focus();
  }

  // Whether `element` is the editor's: inside one of its cards, or nowhere
  // (the page's body, after a click on the page's drawing).
  holdsFocus(element) {
    if (!element || element === document.body) return true;
    return Object.values(this.containers).some((container) => (container.closest(".card") ?? container).contains(element));
  }

  toolbarState() {
    return { selectionCount: this.selection.size, canUndo: this.history.canUndo(), canRedo: this.history.canRedo() };
  }

  renderPanels() {
    if (this.ended) return;
    const { containers } = this;
    drawInspector(containers.inspector, this.layout(), this.focused, {
      change: (next) => this.commitLayoutChange(next),
      remove: (id) => this.deleteBlocks([id]),
      importMark: this.importMark,
    });
    drawPalette(containers.palette, this.layout(), (next, id) => {
      this.selection = new Set([id]);
      this.focused = id;
      this.canvas.focusWhenDrawn = id;
      this.commitLayoutChange(next);
    });
    this.toolbar?.update(this.toolbarState());
    this.canvas.markSelection();
  }

  // ---------------------------------------------------------- the commit

  // `urgent` says the saved message at once: it answers the user's own
  // delete, and it is the user's only word of what the delete left undrawn.
  /**
   * @param {*} next
   * @param {{ recordHistory?: boolean, savedMessage?: string, savedKind?: string, urgent?: boolean }} [options]
   */
  commitLayoutChange(next, { recordHistory = true, savedMessage, savedKind = "ok", urgent = false } = {}) {
    if (this.ended) return Promise.resolve();
    const { slot } = this;
    if (recordHistory) this.history.record(this.layout());
    this.setLayout(next);
    this.renderPanels();
    this.onCommit?.();
    slot.saving();
    const saved = this.save().then(
      () => {
        if (savedMessage) {
          slot.message(savedMessage);
          showToast(savedMessage, savedKind, urgent ? { politeness: "assertive" } : {});
        } else {
          slot.saved();
          // The gap between toasts holds across editors, for as long as the
          // page is loaded.
          const at = now();
          if (at - pageState.lastLayoutToast >= toastGapMs) {
            pageState.lastLayoutToast = at;
            showToast(translate("type.layoutSaved"));
          }
        }
      },
      (error) => {
        slot.failed(translate("type.layoutSaveFailed", { error: String(error) }));
        showToast(translate("type.layoutSaveFailedToast", { error: String(error) }), "error");
      },
    );
    this.redrawPause.schedule();
    return saved;
  }

  end() {
    this.ended = true;
    this.redrawPause.cancel();
    this.canvas.end();
    this.toolbar?.destroy();
    endDropZones();
    document.removeEventListener("pointerdown", this.onShift, true);
  }
}

// What the toolbar and the arrange keys do to the selected blocks, each a
// commit when it changes the layout.
function editOperations(editor) {
  const layout = () => editor.layout();
  const commit = (next, how) => editor.commitLayoutChange(next, how);
  const selected = () => [...editor.selection];
  return {
    deleteSelected: () => editor.deleteBlocks(selected()),
    deselect: () => editor.deselect(),
    holdsFocus: (element) => editor.holdsFocus(element),
    align: (mode) => commit(align(layout(), selected(), mode)),
    distribute: (axis) => commit(distribute(layout(), selected(), axis)),
    nudge: (dx, dy) => {
      const next = nudge(layout(), selected(), dx, dy);
      if (next !== layout()) commit(next);
    },
    // Each selected block's end edge, snapped and clamped as a pointer
    // resize is.
    resize: (dx, dy) => {
      const current = layout();
      const preview = editor.canvas.preview;
      const rects = new Map((preview?.block_rects ?? []).filter((r) => r.page === 1).map((r) => [r.block_id, r]));
      const geometry = { step: snapStep(current.grid_mm), page: { w: preview?.page_w_pt ?? 0, h: preview?.page_h_pt ?? 0 } };
      let next = current;
      for (const block of current.blocks ?? []) {
        if (!editor.selection.has(block.id)) continue;
        const placed = rects.get(block.id);
        const offset = placed ? { x: placed.x - block.x, y: placed.y - block.y } : { x: 0, y: 0 };
        const rect = resizeByKey(block, dx !== 0 ? "x" : "y", dx !== 0 ? dx : dy, { ...geometry, offset });
        next = setRect(next, block.id, rect);
      }
      if (next !== current) commit(next);
    },
    undo: () => {
      const back = editor.history.undo(layout());
      if (back) commit(back, { recordHistory: false });
    },
    redo: () => {
      const again = editor.history.redo(layout());
      if (again) commit(again, { recordHistory: false });
    },
  };
}
