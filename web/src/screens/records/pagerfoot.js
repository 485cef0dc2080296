// The records pager stands over the foot of the column while the table is
// in view (the sheet keeps it there), so that a long list's own scroll box
// never leaves it below the fold. The window's engine brings a focused row
// into view without a thought for it: a row that focus reaches under the
// pager is scrolled up above it.

const gapPx = 8;

function scrollingAncestor(element) {
  for (let at = element.parentElement; at; at = at.parentElement) {
    if (/(auto|scroll)/.test(getComputedStyle(at).overflowY) && at.scrollHeight > at.clientHeight) return at;
  }
  return null;
}

export function keepFocusAbovePager(table, pager) {
  table.addEventListener("focusin", (event) => {
    if (pager.hidden) return;
    const under = event.target.getBoundingClientRect().bottom + gapPx - pager.getBoundingClientRect().top;
    if (under > 0) scrollingAncestor(pager)?.scrollBy({ top: under });
  });
}
