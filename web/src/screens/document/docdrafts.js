// Drafts this page has open or had open, by id: the current screen's queue
// and pending save, and a new draft's working copy until its first save.

import { registerSettler } from "../../widgets/widgets.js";

export const liveDrafts = new Map();

export function liveDraft(id) {
  return liveDrafts.get(id);
}

// Sends every draft's waiting autosave now and waits for all of them;
// false when a save that was waiting or last made failed. The outcome is
// told once: a later call does not report the same failure again.
export async function settleDrafts() {
  let ok = true;
  for (const entry of [...liveDrafts.values()]) {
    entry.flush?.();
    const last = entry.lastSave;
    entry.lastSave = null;
    if (last && !(await last)) ok = false;
    await entry.queue?.idle();
  }
  return ok;
}
registerSettler(settleDrafts);
