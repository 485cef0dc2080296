// The type screen: the type form (saved with "Save type") above the layout
// editor (saved at every change). Both write the whole record, and all of
// their saves go through one queue, so they land in the order they were made
// and the stored type always ends as the latest state. The form is a card of
// its own (typeform.js), as are the layout cards (typelayout.js) and the two
// language cards between them; the rules are in typerules.js.

import { retitle } from "../../core/a11y.js";
import { getProfile, getType, saveType } from "../../core/client.js";
import { dateBoxProblem } from "../../widgets/datebox.js";
import { labelLanguageCard } from "./labellang.js";
import { secondLanguageCard } from "./secondlang.js";
import { translate } from "../../core/text.js";
import { mountTypeForm } from "./typeform.js";
import { mountTypeLayout } from "./typelayout.js";
import { adoptSaved, createSaveQueue, recordFromForm } from "./typerules.js";
import { createFormActions, introTexts, makeScreenIntro, showToast } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

// The type screen as a card: `mount` loads the type and draws the form and
// the layout editor; the record being edited is `state.working`, and
// `update` takes a changed record and redraws what follows the stored one
// (the lowered-number note). The form's controls answer through one input
// and one change listener on the form, the layout card's button through one
// click listener on that card.
export function typeScreenCard(typeId, onSaved) {
  const state = { working: null };
  const redraws = [];
  function update(changes) {
    Object.assign(state, changes);
    for (const redraw of redraws) redraw();
  }
  return { state, update, mount: (view) => mountTypeScreen(view, typeId, onSaved, state, redraws, update) };
}

export async function drawTypeScreen(view, typeId, onSaved) {
  const card = typeScreenCard(typeId, onSaved);
  return { ...(await card.mount(view)), card };
}

// "Save type": the form's record goes through the queue after the layout
// saves before it; a next run date that names no day is not saved as the
// old one.
async function saveForm(controller, { typeForm, queue, state, update, onSaved }) {
  const runProblem = typeForm.interval.value === "none" ? "" : dateBoxProblem(typeForm.nextRun);
  if (runProblem) {
    controller.setStatus(translate("type.saveFailed", { error: runProblem }), "error");
    showToast(translate("type.saveFailedToast", { error: runProblem }), "error");
    typeForm.nextRun.focus();
    return false;
  }
  let sent;
  try {
    await queue(() => {
      sent = recordFromForm(state.working, typeForm.read());
      return sent;
    });
  } catch (error) {
    controller.setStatus(translate("type.saveFailed", { error: String(error) }), "error");
    showToast(translate("type.saveFailedToast", { error: String(error) }), "error");
    return false;
  }
  update({ working: adoptSaved(state.working, sent) });
  controller.setStatus(translate("common.saved"), "ok");
  showToast(translate("type.saved"));
  onSaved?.(sent);
  return true;
}

async function mountTypeScreen(view, typeId, onSaved, state, redraws, update) {
  const stored = await getType({ id: typeId });
  // The next run date reads as the type's profile writes dates.
  const dateStyle = await getProfile({ id: stored.profile_id }).then((profile) => profile?.date_style, () => undefined);
  state.working = stored;
  view.replaceChildren();
  let heading = el("h2", undefined, translate("type.editTitle", { name: stored.name }));
  view.append(heading, makeScreenIntro(introTexts.type));

  const form = el("form", "type-form");
  form.addEventListener("submit", (event) => event.preventDefault());
  const queue = createSaveQueue((docType) => saveType({ docType }));
  // The language cards stand in the form; they change the layout through
  // the editor, which the layout cards make below.
  /** @type {ReturnType<typeof labelLanguageCard>} */
  let labelCard;
  /** @type {ReturnType<typeof secondLanguageCard>} */
  let secondCard;
  let layout;
  const languageCards = () => {
    labelCard = labelLanguageCard({
      workingRecord: () => state.working,
      apply: (changed, newName, message) => {
        if (newName !== state.working.name) {
          typeForm.name.value = newName;
          update({ working: { ...state.working, name: newName } });
          heading = retitle(heading, translate("type.editTitle", { name: newName }));
        }
        typeForm.footerText.value = changed.footer?.text ?? "";
        layout?.editor.clearSelection();
        layout?.editor.commitLayoutChange(changed, { savedMessage: message });
        labelCard.refresh();
        secondCard.refresh();
      },
    });
    secondCard = secondLanguageCard({
      workingLayout: () => state.working.layout,
      apply: (changed, message) => layout?.editor.commitLayoutChange(changed, { savedMessage: message }),
    });
    return [labelCard.card, secondCard.card];
  };
  const typeForm = mountTypeForm(form, { stored, dateStyle, working: () => state.working, between: languageCards });

  const actions = createFormActions({
    saveLabel: translate("type.saveButton"),
    saveHint: translate("type.saveTip"),
    thing: translate("type.thing", { name: stored.name }),
    watch: form,
    save: (controller) => saveForm(controller, { typeForm, queue, state, update, onSaved }),
    discard: () => drawTypeScreen(view, typeId, onSaved),
  });
  redraws.push(() => typeForm.update());

  const layoutCards = document.createDocumentFragment();
  layout = mountTypeLayout(layoutCards, {
    typeId,
    stored,
    working: () => state.working,
    setLayout: (changed) => {
      state.working = { ...state.working, layout: changed };
    },
    save: () => queue(() => state.working),
    onCommit: () => secondCard.refresh(),
  });
  const { editor } = layout;

  view.append(actions.top, form, layoutCards, actions.bottom);
  typeForm.placeHints();

  // The editor ends with the screen: when the view is filled by another.
  const watcher = new MutationObserver(() => {
    if (!view.contains(form)) {
      watcher.disconnect();
      editor.end();
      actions.dispose();
    }
  });
  watcher.observe(view, { childList: true });

  try {
    await editor.start();
    labelCard.enable();
    secondCard.enable();
  } catch (error) {
    layout.failed(error);
  }
  return { editor, working: () => state.working };
}
