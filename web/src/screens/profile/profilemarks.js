// The profile editor's marks card: the logo and the stamp, each chosen from
// a picture file and stored at once, shown as small pictures with their true
// size. The pickers wait until the profile was saved once, and answer
// through one listener on their row, by their `data-mark` kind.

import { markAltText } from "../../core/a11y.js";
import { importImage, profileMarks } from "../../core/client.js";
import { chooseImagePath, errorText, imageSizeText } from "../../widgets/images.js";
import { translate } from "../../core/text.js";
import { makeCard, setStatusQuietly, showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

const markKinds = [
  { kind: "logo", button: "profile.chooseLogo", tip: "profile.hintLogo", label: "profile.markLogo", noun: "profile.nounLogo" },
  { kind: "stamp", button: "profile.chooseStamp", tip: "profile.hintStamp", label: "profile.markStamp", noun: "profile.nounStamp" },
];

// Draws the card; `ctx.state` is the editor's (the profile, whether it was
// ever saved, the stored marks) and `ctx.update(changes)` changes it.
// `update` redraws the pickers and the stored marks from changed state.
export function mountMarksCard(ctx) {
  const { state } = ctx;
  const views = new Map();
  const buttons = [];
  const card = makeCard(translate("profile.marks"));
  const note = el("p", "note", state.savedOnce ? "" : translate("profile.saveFirst"));
  const row = el("div", "marks-row");
  for (const mark of markKinds) {
    const picker = el("div", "mark-picker");
    const pick = el("button", undefined, translate(mark.button));
    pick.type = "button";
    pick.title = translate(mark.tip);
    pick.dataset.mark = mark.kind;
    const status = el("span", "mark-status");
    const thumb = el("img", "mark-thumb");
    thumb.hidden = true;
    picker.append(thumb, pick, status);
    row.append(picker);
    buttons.push(pick);
    views.set(mark.kind, { thumb, status });
  }

  // The stored logo and stamp as small pictures with their true size. A
  // failed read leaves the pickers as they are: the marks still print.
  async function readStoredMarks() {
    let stored;
    try {
      stored = await profileMarks({ profileId: state.profile.id });
    } catch {
      return;
    }
    ctx.update({ storedMarks: Array.isArray(stored) ? stored : [] });
  }

  function drawStoredMarks() {
    for (const entry of state.storedMarks) {
      const view = views.get(entry.kind);
      if (!view || typeof entry.thumbnail !== "string" || !entry.thumbnail.startsWith("data:image/")) continue;
      view.thumb.src = entry.thumbnail;
      view.thumb.alt = markAltText(entry.kind, state.profile.display_name);
      view.thumb.hidden = false;
      if (view.status.textContent === "") setStatusQuietly(view.status, imageSizeText(entry), "ok");
    }
  }

  function showMarks() {
    row.hidden = !state.savedOnce;
    for (const pick of buttons) pick.disabled = !state.savedOnce;
  }

  async function importMark(mark, pick) {
    const { status } = views.get(mark.kind);
    const path = await chooseImagePath();
    if (path === null) return;
    await withBusy(pick, async () => {
      try {
        const asset = await importImage({ profileId: state.profile.id, kind: mark.kind, path });
        showStatus(status, imageSizeText(asset), "ok");
        showToast(translate("profile.markAdded", { label: translate(mark.label) }));
        await readStoredMarks();
      } catch (error) {
        const text = errorText(error);
        showStatus(status, translate("profile.importFailed", { error: text }), "error");
        showToast(translate("profile.markFailed", { noun: translate(mark.noun), error: text }), "error");
      }
    });
  }

  row.addEventListener("click", (event) => {
    const pick = event.target instanceof Element ? event.target.closest("button[data-mark]") : null;
    const mark = markKinds.find((m) => m.kind === pick?.dataset.mark);
    if (mark && !pick.disabled) importMark(mark, pick);
  });
  if (state.savedOnce) readStoredMarks();
  const hint = el("small", "field-hint", translate("profile.marksHint"));
  card.append(note, hint, row);
  showMarks();

  return {
    card,
    update(changes) {
      if ("savedOnce" in changes) {
        showMarks();
        if (state.savedOnce) note.textContent = "";
      }
      if ("storedMarks" in changes) drawStoredMarks();
    },
  };
}
