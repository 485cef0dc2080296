// Which rows of the lines grid are far from the view.

import { onFrame } from "../../core/scheduler.js";

// Rows far from the view are laid out but not painted (the style sheet
// clips a row marked far): a browser draws the rows within one and a half
// views of the view, content-visibility's own margin, and each key press
// hands every row it drew to the compositor again. A far row stays in the
// page, its tab order and what a screen reader reads; it is drawn again
// once it comes within a quarter of a view of the page's scrolling column
// (a scroll has to pass that in about two frames to show a row not yet
// drawn), and while it holds the focus. The marks are set again when the
// column scrolls or changes size and when the rows do, never on a key
// press: an observer of every row's place would be asked in every frame,
// a key press's too.
const nearMargin = 0.25;

// The first index of `rows` from which `after(row)` holds (it holds for
// every row after one it holds for), or rows.length.
function firstWhere(rows, after) {
  let low = 0;
  let high = rows.length;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (after(rows[mid])) high = mid;
    else low = mid + 1;
  }
  return low;
}

function markFarRows(rows, view) {
  const { top, bottom, height } = view.getBoundingClientRect();
  const margin = height * nearMargin;
  const first = firstWhere(rows, (row) => row.tr.getBoundingClientRect().bottom >= top - margin);
  const end = firstWhere(rows, (row) => row.tr.getBoundingClientRect().top > bottom + margin);
  rows.forEach((row, index) => row.tr.classList.toggle("lines-far", index < first || index >= end));
}

export function paintWindow(grid) {
  const view = document.getElementById("content");
  if (!view || typeof ResizeObserver !== "function") return;
  let asked = false;
  const sizes = new ResizeObserver(() => ask());
  const mark = () => {
    asked = false;
    // The screen that made the grid is gone.
    if (!grid.body.isConnected) {
      view.removeEventListener("scroll", ask);
      sizes.disconnect();
      return;
    }
    markFarRows(grid.rows, view);
  };
  function ask() {
    if (asked) return;
    asked = true;
    onFrame(mark);
  }
  view.addEventListener("scroll", ask, { passive: true });
  sizes.observe(view);
  sizes.observe(grid.body);
}
