// After a kill, the start may have many issued documents' files to put in
// place: the window works meanwhile, and a note on every screen says how far
// it has got, shown while the back end reports progress (it does so only
// once the work takes more than a second) and removed when it ends.

import { listen } from "../core/bridge.js";
import { events } from "../core/client.js";
import { pageState } from "../core/pagestate.js";
import { percentDone, progressNote } from "../widgets/packprogress.js";
import { translate } from "../core/text.js";

// The share done, or null when the payload tells none.
export function startMovesFraction(payload) {
  const done = Number(payload?.done ?? 0);
  const total = Number(payload?.total ?? 0);
  if (!(total > 0)) return null;
  return Math.min(1, Math.max(0, done / total));
}

// Whether the payload says the work has ended: everything done, or nothing
// to do.
export function startMovesEnded(payload) {
  const fraction = startMovesFraction(payload);
  return fraction === null || fraction >= 1;
}

export function startMovesText(payload) {
  const fraction = startMovesFraction(payload);
  if (fraction === null) return translate("start.moves.running");
  return translate("start.moves.progress", { percent: percentDone(fraction) });
}

// The note shown is the page state's (pageState.startMovesNote, written
// here alone): it stands on every screen until the work ends.
function show(payload) {
  if (startMovesEnded(payload)) {
    pageState.startMovesNote?.note.remove();
    pageState.startMovesNote = null;
    return;
  }
  if (!pageState.startMovesNote) {
    pageState.startMovesNote = progressNote("start-moves", translate("start.moves.note"));
    document.body.append(pageState.startMovesNote.note);
  }
  const shown = pageState.startMovesNote;
  shown.text.textContent = startMovesText(payload);
  shown.bar.value = startMovesFraction(payload);
}

// Listens from the page's start on; answers the listening promise.
export function watchStartMoves() {
  return listen(events.startMoves, show);
}
