// The layout editor's toolbar: aligning and spacing the selected blocks,
// undo and redo, and the editor's keyboard (the arrows move or resize the
// selection, Ctrl+Z and Ctrl+Y undo and redo) wherever focus is not in a
// field; Delete removes the selection and Escape lets go of it while focus
// is in the editor.

import { pageState } from "../../core/pagestate.js";
import { translate } from "../../core/text.js";
import { button, el } from "../../core/dom.js";

const alignModes = [
  ["left", "toolbar.alignLeft"], ["right", "toolbar.alignRight"], ["top", "toolbar.alignTop"],
  ["bottom", "toolbar.alignBottom"], ["center-x", "toolbar.centreH"], ["center-y", "toolbar.centreV"],
];
const axes = [["horizontal", "toolbar.distributeH"], ["vertical", "toolbar.distributeV"]];

const typingTags = new Set(["INPUT", "TEXTAREA", "SELECT"]);

export function editorKeyAction(event) {
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  const command = event.ctrlKey || event.metaKey;
  if (command && key === "z" && !event.shiftKey) return { kind: "undo" };
  if (command && (key === "y" || (key === "z" && event.shiftKey))) return { kind: "redo" };
  const plain = !command && !event.altKey && !event.shiftKey;
  if (plain && key === "Delete") return { kind: "delete" };
  if (plain && key === "Escape") return { kind: "deselect" };
  const arrows = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  if (!command && Object.hasOwn(arrows, key)) {
    const step = event.shiftKey ? 10 : 1;
    // Alt resizes, by the end edge; it is taken only on a block's handle, so
    // Alt+Left elsewhere still goes back.
    if (event.altKey) {
      return event.target instanceof Element && event.target.matches(".block-handle")
        ? { kind: "resize", dx: arrows[key][0] * step, dy: arrows[key][1] * step }
        : undefined;
    }
    return { kind: "nudge", dx: arrows[key][0] * step, dy: arrows[key][1] * step };
  }
  return undefined;
}

export function buildToolbar(container, state, actions) {
  container.classList.add("editor-toolbar");
  const group = (name) => {
    const g = el("div", `toolbar-group toolbar-${name}`);
    g.setAttribute("role", "group");
    return g;
  };
  const alignGroup = group("align");
  const distributeGroup = group("distribute");
  const historyGroup = group("history");
  const alignButtons = alignModes.map(([mode, key]) => {
    const b = button(translate(key));
    b.dataset.mode = mode;
    alignGroup.append(b);
    return [b, mode];
  });
  const distributeButtons = axes.map(([axis, key]) => {
    const b = button(translate(key));
    b.dataset.axis = axis;
    distributeGroup.append(b);
    return [b, axis];
  });
  const undo = button(translate("toolbar.undo"));
  const redo = button(translate("toolbar.redo"));
  historyGroup.append(undo, redo);
  container.replaceChildren(alignGroup, distributeGroup, historyGroup);
  // One listener for the toolbar's buttons, which the container keeps for
  // as long as the editor: a toolbar made again for the next editor takes
  // over from this one.
  const onClick = (event) => {
    const pressed = event.target instanceof Element ? event.target.closest("button") : null;
    if (!pressed || pressed.disabled || !container.contains(pressed)) return;
    if (pressed === undo) actions.undo();
    else if (pressed === redo) actions.redo();
    else if (pressed.dataset.mode) actions.align(pressed.dataset.mode);
    else if (pressed.dataset.axis) actions.distribute(pressed.dataset.axis);
  };
  container.addEventListener("click", onClick);

  const update = (next) => {
    for (const [b, mode] of alignButtons) {
      b.disabled = next.selectionCount < 2;
      b.title = b.disabled ? translate("toolbar.selectTwo") : translate(`toolbar.tip.${mode}`);
    }
    for (const [b, axis] of distributeButtons) {
      b.disabled = next.selectionCount < 3;
      b.title = b.disabled ? translate("toolbar.selectThree") : translate(`toolbar.tip.${axis}`);
    }
    undo.disabled = !next.canUndo;
    undo.title = translate(next.canUndo ? "toolbar.undoTip" : "toolbar.nothingUndo");
    redo.disabled = !next.canRedo;
    redo.title = translate(next.canRedo ? "toolbar.redoTip" : "toolbar.nothingRedo");
  };

  const onKey = (event) => {
    const active = document.activeElement;
    if (active && typingTags.has(active.tagName)) return;
    const action = editorKeyAction(event);
    if (!action) return;
    // Delete and Escape belong to whatever else holds the focus (a quick
    // link, a dialog) outside the editor.
    const local = action.kind === "delete" || action.kind === "deselect";
    if (local && !actions.holdsFocus(active)) return;
    event.preventDefault();
    if (action.kind === "delete") actions.deleteSelected();
    else if (action.kind === "deselect") actions.deselect();
    else if (action.kind === "undo") actions.undo();
    else if (action.kind === "redo") actions.redo();
    else if (action.kind === "resize") actions.resize(action.dx, action.dy);
    else actions.nudge(action.dx, action.dy);
  };
  if (pageState.editorKeys) document.removeEventListener("keydown", pageState.editorKeys);
  pageState.editorKeys = onKey;
  document.addEventListener("keydown", onKey);
  update(state);
  return {
    update,
    destroy() {
      container.removeEventListener("click", onClick);
      document.removeEventListener("keydown", onKey);
      if (pageState.editorKeys === onKey) pageState.editorKeys = null;
    },
  };
}
