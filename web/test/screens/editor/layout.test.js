import assert from "node:assert/strict";
import test from "node:test";

import {
  addBlock, addColumn, deleteBlocks, duplicateBlock, moveColumn, removeColumn, setColumnWidth, shiftOrder,
} from "../../../src/screens/editor/blockops.js";
import {
  align, applyTarget, clampToPage, createHistory, distribute, finalRect, hitTest, nudge, snap, snapStep,
} from "../../../src/screens/editor/layoutgeom.js";
import { editorKeyAction } from "../../../src/screens/editor/editortoolbar.js";
import { installTables, setCurrentLanguage } from "../../../src/core/text.js";
import { interfaceTables } from "../../tables.js";

installTables(interfaceTables);
setCurrentLanguage("en");

const near = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-9, `${what}: ${a} is not ${b}`);
const a4 = { w: 595.28, h: 841.89 };

test("the grid snaps in points, halves upwards, and 0 means no snapping", () => {
  const step = snapStep(5);
  near(step, 14.173228346456693, "5 mm");
  near(snap(40, step), 42.51968503937008, "40 pt");
  assert.equal(snapStep(0), 0);
  assert.equal(snapStep(-2), 0);
  assert.equal(snap(40.3, 0), 40.3);
  assert.equal(snap(5, 10), 10);
  assert.equal(snap(-5, 10), -0);
});

test("a drag moves or resizes by its target and never leaves the page", () => {
  const block = { x: 10, y: 10, w: 100, h: 50 };
  const page = { step: 0, page: a4, offset: { x: 0, y: 0 } };
  const cases = [
    ["move to x -30", "move", { ...block, x: 0 }, -30, 0, { x: 0, y: 10, w: 100, h: 50 }],
    ["move to x 550", "move", { ...block, x: 0 }, 550, 0, { x: 495.28, y: 10, w: 100, h: 50 }],
    ["w grip by -30", "w", block, -30, 0, { x: 0, y: 10, w: 110, h: 50 }],
    ["e grip far left", "e", block, -5000, 0, { x: 10, y: 10, w: 1, h: 50 }],
    ["n grip down past the bottom", "n", block, 0, 400, { x: 10, y: 410, w: 100, h: 1 }],
    ["se grip off the corner", "se", block, 9000, 9000, { x: 10, y: 10, w: 585.28, h: 831.89 }],
    ["nw grip", "nw", block, 5, 5, { x: 15, y: 15, w: 95, h: 45 }],
  ];
  for (const [what, target, start, dx, dy, expected] of cases) {
    const got = finalRect(target, start, dx, dy, page);
    for (const key of ["x", "y", "w", "h"]) near(got[key], expected[key], `${what} ${key}`);
  }
  // The flow offset shifts the limits so the placed box stays on the page.
  const shifted = clampToPage("move", { x: 0, y: 800, w: 100, h: 50 }, a4, { x: 0, y: 40 });
  near(shifted.y, 841.89 - 40 - 50, "offset bottom");
  // Snapping happens before the clamp, and the clamp is not snapped again.
  const snapped = finalRect("move", { x: 0, y: 0, w: 100, h: 50 }, 40, 0, { step: snapStep(5), page: a4, offset: { x: 0, y: 0 } });
  near(snapped.x, 42.51968503937008, "snapped x");
  assert.deepEqual(applyTarget("s", block, 0, -80), { x: 10, y: 10, w: 100, h: 1 });
});

test("the hit test tries corner grips before edges, then the box", () => {
  const r = { x: 100, y: 100, w: 200, h: 100 };
  assert.equal(hitTest(r, 100, 100), "nw");
  assert.equal(hitTest(r, 96, 104), "nw");
  assert.equal(hitTest(r, 304, 200), "se");
  assert.equal(hitTest(r, 200, 97), "n");
  assert.equal(hitTest(r, 300, 150), "e");
  assert.equal(hitTest(r, 150, 150), "move");
  assert.equal(hitTest(r, 95, 150), null);
  assert.equal(hitTest({ x: 0, y: 0, w: 6, h: 6 }, 6, 0), "ne", "on a tiny box the corner wins over the edge");
});

const layoutOf = (...blocks) => ({ blocks: blocks.map(([id, x, y, w, h, z = 10]) => ({ id, kind: "custom", x, y, w, h, z })) });
const xs = (layout) => layout.blocks.map((b) => b.x);

test("align and distribute need two and three blocks, and skip ids that are gone", () => {
  const layout = layoutOf(["a", 0, 0, 50, 10], ["b", 100, 20, 50, 30], ["c", 400, 5, 100, 10]);
  assert.deepEqual(xs(distribute(layout, ["c", "a", "b", "gone"], "horizontal")), [0, 200, 400]);
  assert.equal(distribute(layout, ["a", "b", "gone"], "horizontal"), layout);
  assert.equal(align(layout, ["a", "gone"], "left"), layout);
  assert.deepEqual(xs(align(layout, ["a", "c"], "right")), [450, 100, 400]);
  assert.deepEqual(align(layout, ["a", "b"], "bottom").blocks.map((b) => b.y), [40, 20, 5]);
  assert.deepEqual(xs(align(layout, ["a", "b"], "center-x")), [50, 50, 400]);
  assert.deepEqual(nudge(layout, ["b"], -10, 1).blocks[1], { ...layout.blocks[1], x: 90, y: 21 });
  assert.equal(nudge(layout, [], 1, 1), layout);
  assert.equal(layout.blocks[0].x, 0, "the input is never changed");
});

test("the history keeps 100 steps and a new change empties redo", () => {
  const history = createHistory();
  let current = 0;
  for (let n = 1; n <= 101; n += 1) {
    history.record(current);
    current = n;
  }
  for (let n = 0; n < 100; n += 1) current = history.undo(current);
  assert.equal(current, 1, "back to the layout after the first change");
  assert.equal(history.undo(current), undefined);
  current = history.redo(current);
  assert.equal(current, 2);
  assert.ok(history.canRedo());
  history.record(current);
  assert.ok(!history.canRedo());
  assert.equal(history.redo(3), undefined);
});

test("the palette numbers, places and stacks new blocks", () => {
  let layout = { blocks: [] };
  const added = [];
  for (let n = 0; n < 4; n += 1) {
    const made = addBlock(layout, "custom");
    layout = made.layout;
    added.push(layout.blocks.at(-1));
  }
  assert.deepEqual(added.map((b) => [b.id, b.x, b.y, b.z]), [["b1", 36, 36, 10], ["b2", 50, 50, 11], ["b3", 64, 64, 12], ["b4", 78, 78, 13]]);
  assert.deepEqual(added[0].props, { text: "", size_pt: 9, dir: "auto", labels: {} });
  assert.equal(addBlock(deleteBlocks(layout, ["b2"]), "rule").id, "b2");
  const ten = { blocks: Array.from({ length: 10 }, (_, i) => ({ id: `x${i}`, kind: "spacer", z: 3 })) };
  const eleventh = addBlock(ten, "notes").layout.blocks.at(-1);
  assert.deepEqual([eleventh.x, eleventh.y, eleventh.z], [36, 36, 4]);
  const table = addBlock({ blocks: [] }, "line_table").layout;
  assert.equal(addBlock(table, "line_table"), undefined, "one visible line table");
  table.blocks[0].hidden = true;
  assert.equal(addBlock(table, "line_table").layout.blocks.length, 2, "a hidden one does not count");
});

test("duplicates take free ids, and the drawing order swaps only with a neighbour", () => {
  let layout = layoutOf(["b1", 5, 5, 10, 10, 3]);
  layout = duplicateBlock(duplicateBlock(layout, "b1"), "b1");
  assert.deepEqual(layout.blocks.map((b) => [b.id, b.x, b.y, b.z]), [["b1", 5, 5, 3], ["b1-copy", 15, 15, 3], ["b1-copy-2", 15, 15, 3]]);
  const stack = layoutOf(["a", 0, 0, 1, 1, 1], ["b", 0, 0, 1, 1, 5], ["c", 0, 0, 1, 1, 3], ["d", 0, 0, 1, 1, 5]);
  const zs = (l) => l.blocks.map((b) => b.z);
  assert.deepEqual(zs(shiftOrder(stack, "a", true)), [3, 5, 1, 5]);
  assert.deepEqual(zs(shiftOrder(stack, "c", true)), [1, 3, 5, 5], "the first of equal z in layout order");
  assert.deepEqual(zs(shiftOrder(stack, "b", true)), [1, 5, 3, 5], "equal z never swaps");
  assert.deepEqual(zs(shiftOrder(stack, "b", false)), [1, 3, 5, 5]);
  assert.deepEqual(zs(shiftOrder(stack, "a", false)), [1, 5, 3, 5]);
});

test("columns and their widths move, go and come back together", () => {
  const props = { columns: ["description", "qty", "unit", "unit_price", "discount", "tax_rate", "amount"], widths: ["1fr", "auto", "auto", "auto", "auto", "auto", "auto"] };
  const without = removeColumn(props, 1);
  assert.deepEqual(without.columns, ["description", "unit", "unit_price", "discount", "tax_rate", "amount"]);
  assert.equal(without.widths.length, 6);
  assert.deepEqual(addColumn(without, "qty").columns.at(-1), "qty");
  assert.deepEqual(addColumn(without, "qty").widths.at(-1), "auto");
  const short = { columns: ["description", "unit", "qty"], widths: ["2fr"] };
  assert.deepEqual(moveColumn(short, 0, 1), { columns: ["unit", "description", "qty"], widths: ["auto", "2fr", "auto"] });
  assert.deepEqual(setColumnWidth(short, 2, "30pt").widths, ["2fr", "auto", "30pt"]);
  assert.deepEqual(setColumnWidth({}, 0, "3fr").columns.length, 7, "absent columns mean all seven");
});

test("the editor's keys", () => {
  const key = (k, mods = {}) => editorKeyAction({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });
  assert.deepEqual(key("z", { ctrlKey: true }), { kind: "undo" });
  assert.deepEqual(key("Z", { metaKey: true, shiftKey: true }), { kind: "redo" });
  assert.deepEqual(key("Y", { ctrlKey: true }), { kind: "redo" });
  assert.deepEqual(key("ArrowUp"), { kind: "nudge", dx: 0, dy: -1 });
  assert.deepEqual(key("ArrowLeft", { shiftKey: true }), { kind: "nudge", dx: -10, dy: 0 });
  assert.deepEqual(key("Delete"), { kind: "delete" });
  assert.deepEqual(key("Escape"), { kind: "deselect" });
  assert.equal(key("Delete", { ctrlKey: true }), undefined);
  assert.equal(key("z"), undefined);
  assert.equal(key("a", { ctrlKey: true }), undefined);
});

test("a layout without a visible line table finds each visible block set to follow one, and nothing while a table stands", async () => {
  const { afterTableFindings } = await import("../../../src/screens/editor/blockops.js");
  const blocks = [
    { id: "t", kind: "line_table", hidden: false },
    { id: "tot", kind: "totals", anchor: "after_table", hidden: false },
    { id: "tax", kind: "tax_breakdown", anchor: "after_table", hidden: false },
    { id: "off", kind: "payment_note", anchor: "after_table", hidden: true },
    { id: "free", kind: "notes", hidden: false },
  ];
  const cases = [
    [blocks, []],
    [blocks.filter((b) => b.id !== "t"), ["tot", "tax"]],
    [blocks.map((b) => (b.id === "t" ? { ...b, hidden: true } : b)), ["tot", "tax"]],
    [deleteBlocks({ blocks }, ["t", "tot"]).blocks, ["tax"]],
  ];
  for (const [list, ids] of cases) {
    const found = afterTableFindings({ blocks: list });
    assert.deepEqual(found.map((f) => f.block_id), ids);
    assert.ok(found.every((f) => f.code === "after_table_without_table"));
  }
});
