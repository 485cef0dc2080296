// The geometry of the layout editor: points, the grid, the drag targets,
// clamping to the page, align, distribute, nudge and the undo history.
// Every operation answers a new layout and leaves the given one alone.

export const ptPerMm = 72 / 25.4;
export const historyLimit = 100;

export function snapStep(gridMm) {
  const step = Number(gridMm) * ptPerMm;
  return Number.isFinite(step) && step > 0 ? step : 0;
}

// Halves go upwards, negative values too (Math.round does just that).
export function snap(value, step) {
  return step > 0 ? Math.round(value / step) * step : value;
}

export const gripNames = ["nw", "ne", "se", "sw", "n", "e", "s", "w"];
const gripSize = 8;

function gripCentre(name, r) {
  const cx = name.includes("w") ? r.x : name.includes("e") ? r.x + r.w : r.x + r.w / 2;
  const cy = name.includes("n") ? r.y : name.includes("s") ? r.y + r.h : r.y + r.h / 2;
  return [cx, cy];
}

// r in pixels of the page element; the point too.
export function hitTest(r, px, py) {
  const half = gripSize / 2;
  for (const name of gripNames) {
    const [cx, cy] = gripCentre(name, r);
    if (px >= cx - half && px <= cx + half && py >= cy - half && py <= cy + half) return name;
  }
  if (px >= r.x && px <= r.x + r.w && py >= r.y && py <= r.y + r.h) return "move";
  return null;
}

export function applyTarget(target, rect, dx, dy) {
  let { x, y, w, h } = rect;
  if (target === "move") {
    x += dx;
    y += dy;
  } else {
    if (target.includes("n")) {
      y += dy;
      h -= dy;
    }
    if (target.includes("s")) h += dy;
    if (target.includes("e")) w += dx;
    if (target.includes("w")) {
      x += dx;
      w -= dx;
    }
  }
  return { x, y, w: Math.max(w, 1), h: Math.max(h, 1) };
}

// The placed rectangle (the layout's plus the flow's offset) stays on the page.
export function clampToPage(target, rect, page, offset = { x: 0, y: 0 }) {
  const left = -offset.x;
  const top = -offset.y;
  const right = page.w - offset.x;
  const bottom = page.h - offset.y;
  let { x, y, w, h } = rect;
  w = Math.min(w, page.w);
  h = Math.min(h, page.h);
  if (target === "move") {
    x = Math.min(Math.max(x, left), right - w);
    y = Math.min(Math.max(y, top), bottom - h);
    return { x, y, w, h };
  }
  if (x < left) {
    w -= left - x;
    x = left;
  }
  if (y < top) {
    h -= top - y;
    y = top;
  }
  if (x + w > right) w = right - x;
  if (y + h > bottom) h = bottom - y;
  return { x, y, w: Math.max(w, 1), h: Math.max(h, 1) };
}

// The end of a drag: travel by the target, snapped to the grid, kept on the page.
export function finalRect(target, rect, dx, dy, { step, page, offset }) {
  const moved = applyTarget(target, rect, dx, dy);
  const snapped = {
    x: snap(moved.x, step),
    y: snap(moved.y, step),
    w: Math.max(snap(moved.w, step), 1),
    h: Math.max(snap(moved.h, step), 1),
  };
  return clampToPage(target, snapped, page, offset);
}

// A resize by keyboard moves the end edge (right or bottom) by `d` pt,
// snapped and clamped as a pointer resize is. Where the grid would snap the
// edge back to where it stood, it goes on to the next grid line, so that
// every press changes the size.
export function resizeByKey(rect, axis, d, { step, page, offset }) {
  const target = axis === "x" ? "e" : "s";
  const size = axis === "x" ? "w" : "h";
  const resized = (by) => finalRect(target, rect, axis === "x" ? by : 0, axis === "x" ? 0 : by, { step, page, offset });
  const next = resized(d);
  if (step > 0 && d !== 0 && next[size] === Math.max(snap(rect[size], step), 1)) return resized(d + Math.sign(d) * step);
  return next;
}

function withBlocks(layout, change) {
  return { ...layout, blocks: (layout.blocks ?? []).map((block) => change(block) ?? block) };
}

export function setRect(layout, id, rect) {
  if (!(layout.blocks ?? []).some((b) => b.id === id)) return layout;
  return withBlocks(layout, (b) => (b.id === id ? { ...b, x: rect.x, y: rect.y, w: rect.w, h: rect.h } : undefined));
}

function chosen(layout, ids) {
  const wanted = new Set(ids);
  return (layout.blocks ?? []).filter((b) => wanted.has(b.id));
}

export function align(layout, ids, mode) {
  const picked = chosen(layout, ids);
  if (picked.length < 2) return layout;
  const minX = Math.min(...picked.map((b) => b.x));
  const maxRight = Math.max(...picked.map((b) => b.x + b.w));
  const minY = Math.min(...picked.map((b) => b.y));
  const maxBottom = Math.max(...picked.map((b) => b.y + b.h));
  const place = {
    left: (b) => ({ x: minX }),
    right: (b) => ({ x: maxRight - b.w }),
    top: (b) => ({ y: minY }),
    bottom: (b) => ({ y: maxBottom - b.h }),
    "center-x": (b) => ({ x: (minX + maxRight) / 2 - b.w / 2 }),
    "center-y": (b) => ({ y: (minY + maxBottom) / 2 - b.h / 2 }),
  }[mode];
  if (!place) return layout;
  const set = new Set(picked.map((b) => b.id));
  return withBlocks(layout, (b) => (set.has(b.id) ? { ...b, ...place(b) } : undefined));
}

export function distribute(layout, ids, axis) {
  const picked = chosen(layout, ids);
  if (picked.length < 3) return layout;
  const [start, size] = axis === "vertical" ? ["y", "h"] : ["x", "w"];
  const sorted = picked.map((b, at) => ({ b, at })).sort((p, q) => p.b[start] - q.b[start] || p.at - q.at).map((p) => p.b);
  const first = sorted[0];
  const last = sorted[sorted.length - 1];
  const total = sorted.reduce((sum, b) => sum + b[size], 0);
  const gap = (last[start] + last[size] - first[start] - total) / (sorted.length - 1);
  const starts = new Map();
  let running = first[start];
  for (const b of sorted) {
    starts.set(b.id, running);
    running += b[size] + gap;
  }
  return withBlocks(layout, (b) => (starts.has(b.id) ? { ...b, [start]: starts.get(b.id) } : undefined));
}

export function nudge(layout, ids, dx, dy) {
  const set = new Set(ids);
  if (!(layout.blocks ?? []).some((b) => set.has(b.id))) return layout;
  return withBlocks(layout, (b) => (set.has(b.id) ? { ...b, x: b.x + dx, y: b.y + dy } : undefined));
}

export function createHistory(limit = historyLimit) {
  const past = [];
  const future = [];
  return {
    past,
    future,
    record(before) {
      past.push(before);
      if (past.length > limit) past.splice(0, past.length - limit);
      future.length = 0;
    },
    undo(current) {
      if (!past.length) return undefined;
      future.unshift(current);
      return past.pop();
    },
    redo(current) {
      if (!future.length) return undefined;
      past.push(current);
      return future.shift();
    },
    canUndo: () => past.length > 0,
    canRedo: () => future.length > 0,
  };
}
