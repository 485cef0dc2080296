// The parties screen's editor card, in which one party is made or changed.

import { nameByLabelText } from "../../core/a11y.js";
import { saveParty } from "../../core/client.js";
import { errorText } from "../../widgets/images.js";
import { buildParty, editorFields, startValue } from "./partyrules.js";
import { translate } from "../../core/text.js";
import { addFieldHint, createFormActions, dropLeaveGuard, makeCard, showToast } from "../../widgets/widgets.js";
import { el } from "../../core/dom.js";

function fieldBox(name) {
  if (name === "notes") {
    const control = el("textarea");
    control.rows = 3;
    return control;
  }
  const control = el("input");
  control.type = name === "default_due_terms" ? "number" : name === "email" ? "email" : "text";
  if (name === "default_due_terms") control.min = "0";
  if (name === "default_currency") control.placeholder = translate("party.currencyPlaceholder");
  return control;
}

// `update({ party, fresh })` draws the editor on `party` (a new one when
// `fresh`) and puts the focus in its name; `update({ party: null })` takes
// it away. `ctx.onSaved(party, wasNew)` is awaited after each save;
// `ctx.newParty()` gives the blank party a discarded new one starts over
// from.
export function mountPartyEditor(element, ctx) {
  function draw(start, fresh) {
    let party = start;
    let isNew = fresh;
    const form = el("form", "party-form");
    form.noValidate = true;
    form.addEventListener("submit", (event) => event.preventDefault());
    const card = makeCard(translate(isNew ? "party.newTitle" : "party.editTitle"), translate("party.formDescription"));
    const boxes = {};
    const fields = [];
    for (const [name, labelKey, hintKey] of editorFields) {
      const label = el("label", "field");
      const control = fieldBox(name);
      control.value = startValue(party, name);
      boxes[name] = control;
      const text = el("span", undefined, translate(labelKey));
      label.append(text, control);
      nameByLabelText(control, text);
      addFieldHint(control, translate(hintKey));
      fields.push(label);
    }
    const values = () => Object.fromEntries(Object.entries(boxes).map(([name, box]) => [name, box.value]));
    const actions = createFormActions({
      saveLabel: translate("party.saveButton"),
      saveHint: translate("party.saveTip"),
      thing: isNew ? translate("party.thingNew") : translate("party.thingEdit", { name: party.name }),
      watch: form,
      async save(controller) {
        const built = buildParty(party, values());
        if (built.name === "") {
          controller.setStatus(translate("party.nameRequired"), "error");
          showToast(translate("party.nameRequiredToast"), "error");
          return false;
        }
        try {
          await saveParty({ party: built });
        } catch (error) {
          const text = errorText(error);
          controller.setStatus(translate("party.saveFailed", { error: text }), "error");
          showToast(translate("party.saveFailedToast", { error: text }), "error");
          return false;
        }
        controller.setStatus(translate("common.saved"));
        showToast(translate("party.saved"));
        const wasNew = isNew;
        party = built;
        isNew = false;
        await ctx.onSaved(built, wasNew);
        return true;
      },
      discard: async () => {
        dropLeaveGuard();
        draw(isNew ? ctx.newParty() : party, isNew);
      },
    });
    card.append(actions.top, ...fields, actions.bottom);
    form.append(card);
    element.replaceChildren(form);
    boxes.name.focus();
  }

  /** @param {{ party: * | null, fresh?: boolean }} changes */
  function update({ party, fresh }) {
    if (party) draw(party, fresh);
    else element.replaceChildren();
  }

  return { update };
}
