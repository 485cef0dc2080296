// While a pack is exported, read or imported, a note on every screen says
// how far it has got and that other work waits until it ends: the program
// holds the database for the whole of it, so any other command the user
// starts meanwhile answers only afterwards.

import { listen } from "../core/bridge.js";
import { keptSubscription, pageState } from "../core/pagestate.js";
import { events } from "../core/client.js";
import { currentLanguage, translate } from "../core/text.js";
import { el } from "../core/dom.js";

const operationKeys = { export: "pack.progress.export", inspect: "pack.progress.inspect", import: "pack.progress.import" };

// The percentage done, or null while the phase cannot tell. Reading and
// writing of an import each count for half.
export function progressFraction(payload) {
  const done = Number(payload?.done ?? 0);
  const total = Number(payload?.total ?? 0);
  if (!(total > 0)) return null;
  const part = Math.min(1, Math.max(0, done / total));
  if (payload.operation === "import") return payload.phase === "writing" ? 0.5 + part / 2 : part / 2;
  return part;
}

// A share done as a whole percentage in the current language, never
// rounded up to a 100 % not reached.
export function percentDone(fraction) {
  return new Intl.NumberFormat(currentLanguage(), { style: "percent", maximumFractionDigits: 0 })
    .format(Math.floor(fraction * 100) / 100);
}

export function progressText(operation, payload) {
  const name = translate(operationKeys[operation] ?? operationKeys.export);
  const fraction = payload ? progressFraction(payload) : null;
  if (fraction === null) return translate("pack.progress.running", { operation: name });
  return translate("pack.progress.percent", { operation: name, percent: percentDone(fraction) });
}

// A note of work under way, shown on every screen: its text, its bar and a
// line under them, `className` added to the note's own.
export function progressNote(className, underText) {
  const note = el("div", className ? `pack-progress ${className}` : "pack-progress");
  note.setAttribute("role", "status");
  const text = el("p", "pack-progress-text");
  const bar = el("progress", "pack-progress-bar");
  bar.max = 1;
  note.append(text, bar, el("p", "pack-progress-wait", underText));
  return { note, text, bar };
}

// The operation whose note is shown is the page state's
// (pageState.packRunning, written here alone): its note stands on the page's
// body, outside every screen.
function draw() {
  const running = pageState.packRunning;
  if (!running) return;
  running.text.textContent = progressText(running.operation, running.last);
  const fraction = running.last ? progressFraction(running.last) : null;
  if (fraction === null) running.bar.removeAttribute("value");
  else running.bar.value = fraction;
}

// Listened to from the first pack operation on, not when the module loads:
// the bridge may still be loading then (pageState.packListener).
function listenOnce() {
  if (pageState.packListener) return;
  pageState.packListener = keptSubscription(() => listen(events.packProgress, (payload) => {
    const running = pageState.packRunning;
    if (!running || payload?.operation !== running.operation) return;
    running.last = payload;
    draw();
  }));
}

// Runs `work` (a function answering a promise) with the note shown for
// `operation` ("export", "inspect" or "import"); answers what `work` does.
export async function withPackProgress(operation, work) {
  listenOnce();
  const { note, text, bar } = progressNote(null, translate("pack.progress.wait"));
  const mine = { operation, note, text, bar, last: null };
  pageState.packRunning = mine;
  draw();
  document.body.append(note);
  try {
    return await work();
  } finally {
    note.remove();
    if (pageState.packRunning === mine) pageState.packRunning = null;
  }
}
