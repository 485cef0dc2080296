// The settings screen's PIN card: whether a PIN is set, the two boxes that
// set or change it, the button that removes it, and the biometric switch
// where this system has one. The card is drawn anew whenever the security
// state changes.

import { clearPin, securityState, setBiometric, setPin } from "../../core/client.js";
import { listenCard } from "./settingscards.js";
import { newPinBoxes } from "../../widgets/pinboxes.js";
import { errorText } from "./settingsrules.js";
import { translate } from "../../core/text.js";
import { makeCard, makeCheckField, setStatusQuietly, showStatus, showToast, withBusy } from "../../widgets/widgets.js";
import { button, el } from "../../core/dom.js";

function pinButtons(security) {
  const row = el("div", "button-row");
  const setButton = button(translate(security.has_pin ? "pin.change" : "pin.set"), "primary");
  setButton.title = translate(security.has_pin ? "pin.changeTip" : "pin.setTip");
  setButton.dataset.action = "setPin";
  row.append(setButton);
  if (security.has_pin) {
    const clearButton = button(translate("pin.clear"));
    clearButton.title = translate("pin.clearTip");
    clearButton.dataset.action = "clearPin";
    row.append(clearButton);
  }
  return row;
}

// Draws the card into `element` from `ctx.state.security`; `ctx.slot` is
// the screen's autosave slot and `ctx.update(changes)` changes the
// screen's state. `update` draws the card anew after a change of the
// security state.
export function mountPinCard(element, ctx) {
  const area = el("div", "pin-area");
  const parts = {};

  function draw() {
    const security = ctx.state.security;
    const label = security.biometric_label ?? "";
    const card = makeCard(translate("pin.title"));
    card.classList.add("pin-control");
    card.append(el("p", "note", translate("pin.disclosure")));
    // Where this system has no biometric unlock, the switch is not offered
    // and the way back from a forgotten PIN is the one that works here.
    if (!security.biometric_available) card.append(el("p", "note", translate("lock.forgotHere")));
    const stateLine = el("p");
    setStatusQuietly(stateLine, translate(security.has_pin ? "pin.isSet" : "pin.notSet"), "info");
    card.append(stateLine);
    parts.pins = newPinBoxes(translate("pin.newPlaceholder"), translate("pin.confirmPlaceholder"));
    const boxes = el("div", "toolbar-row");
    boxes.append(...parts.pins.labels);
    parts.message = el("p", "pin-message");
    card.append(boxes, parts.message, pinButtons(security));
    if (security.has_pin && security.biometric_available) {
      const bio = el("input");
      const field = makeCheckField(translate("pin.useBiometric", { label }), bio);
      bio.checked = Boolean(security.biometric_enabled);
      bio.dataset.setting = "biometric";
      card.append(field);
    }
    area.replaceChildren(card);
  }

  async function redraw() {
    ctx.slot.saved();
    let security;
    try {
      security = await securityState();
    } catch {
      return;
    }
    ctx.update({ security: security ?? {} });
  }

  // Runs `save` with `target` busy and answers whether it went through; a
  // failure is told in the card's message and a toast.
  async function tried(target, save, toastKey) {
    return withBusy(target, async () => {
      try {
        await save();
        return true;
      } catch (error) {
        showStatus(parts.message, errorText(error), "error");
        showToast(translate(toastKey, { message: errorText(error) }), "error");
        return false;
      }
    });
  }

  const onAction = {
    async setPin(setButton) {
      const { pins, message } = parts;
      const problem = pins.problem();
      if (problem) {
        showStatus(message, problem, "error");
        showToast(translate("pin.sameBoth", { error: problem }), "error");
        return;
      }
      const changing = Boolean(ctx.state.security.has_pin);
      if (!(await tried(setButton, () => setPin({ pin: pins.pin }), "pin.saveFailedToast"))) return;
      pins.clear();
      showStatus(message, "");
      showToast(translate(changing ? "pin.changedToast" : "pin.setToast"));
      await redraw();
    },
    async clearPin(clearButton) {
      if (!(await tried(clearButton, () => clearPin(), "pin.removeFailedToast"))) return;
      showToast(translate("pin.removedToast"));
      await redraw();
    },
  };

  const onChange = {
    async biometric(box) {
      const wanted = box.checked;
      const label = ctx.state.security.biometric_label ?? "";
      try {
        await setBiometric({ enabled: wanted });
      } catch (error) {
        box.checked = !wanted;
        showStatus(parts.message, errorText(error), "error");
        showToast(translate("pin.settingKept", { message: errorText(error) }), "error");
        return;
      }
      showToast(translate(wanted ? "pin.biometricOn" : "pin.biometricOff", { label }));
      await redraw();
    },
  };

  draw();
  listenCard(area, onChange, onAction);
  element.append(area);
  return {
    update(changes) {
      if ("security" in changes) draw();
    },
  };
}
