// The two screens the start-up shows instead of the routes: the welcome
// card of the first run and the PIN lock.

import { announce } from "../core/a11y.js";
import { backoffText, unlockFailureText } from "./appcommands.js";
import { forgotPin, loadSampleLetterhead, markFirstRunSeen, unlockBiometric, unlockPin } from "../core/client.js";
import { newPinBoxes } from "../widgets/pinboxes.js";
import { translate } from "../core/text.js";
import { makeCard, pinField, showStatus, showToast, withBusy } from "../widgets/widgets.js";
import { button, el } from "../core/dom.js";

// The welcome and the lock card stand alone under the page's title, so
// their titles are the screen's headings, one level below it.
function screenCard(title) {
  const card = makeCard(title);
  const cardTitle = card.querySelector(".card-title");
  const heading = el("h2", "card-title", title);
  heading.id = cardTitle.id;
  cardTitle.replaceWith(heading);
  return card;
}

export function welcomeScreen(view, onContinue, onSample) {
  view.replaceChildren();
  const card = screenCard(translate("firstrun.welcome"));
  card.classList.add("first-run", "first-run-paper");
  const sheet = el("div", "letterhead-sheet");
  sheet.setAttribute("aria-hidden", "true");
  sheet.append(el("span", "sheet-head"));
  for (let i = 0; i < 4; i++) sheet.append(el("span", "sheet-line"));
  sheet.append(el("span", "sheet-stamp", "#1"));
  // What to do first comes first; the warning about uninstalling waits
  // until the choice is in view.
  card.append(sheet, el("p", undefined, translate("firstrun.lead")));
  const row = el("div", "button-row");
  const sample = button(translate("firstrun.sample"), "primary sample-letterhead");
  sample.title = translate("firstrun.sampleHint");
  const next = button(translate("firstrun.continue"));
  row.append(sample, next);
  card.append(row, el("p", "note", translate("firstrun.sampleHint")), el("p", "note", translate("firstrun.uninstall")));
  view.append(card);
  next.addEventListener("click", () => onContinue());
  sample.addEventListener("click", async () => {
    sample.disabled = true;
    let done = false;
    try {
      done = await onSample();
    } finally {
      if (!done) sample.disabled = false;
    }
  });
  sample.focus();
}

// Loads the sample, leaves its route in the address for the ready state to
// draw, and marks the first run seen. Answers whether it succeeded.
export async function sampleLetterheadFlow(navigate) {
  try {
    const result = await loadSampleLetterhead();
    if (result.certificate_document_id) {
      navigate({ name: "document", id: result.certificate_document_id, profileId: result.profile_id });
    } else {
      navigate({ name: "type", id: result.type_id });
    }
    await markFirstRunSeen();
    const lead = translate(result.created ? "sample.loaded" : "sample.opened");
    const next = translate(result.certificate_document_id ? "sample.certificateReady" : "sample.invoiceNext");
    showToast(`${lead} ${next}`, "ok");
    return true;
  } catch (error) {
    showToast(translate("sample.failed", { error }), "error");
    return false;
  }
}

const sixDigits = /^\d{6}$/;

export function lockScreen(view, onUnlocked, backoffSecs, biometricEnabled, biometricAvailable, biometricLabel) {
  view.replaceChildren();
  const label = biometricLabel ?? "";
  const card = screenCard(translate("lock.title"));
  card.classList.add("lock-screen");
  const { label: pinLabel, input: pin } = pinField(translate("lock.pinPlaceholder"));
  const message = el("p", "error");
  const unlock = button(translate("lock.unlock"), "primary");
  card.append(el("p", "note", translate("pin.disclosure")), pinLabel, message, unlock);

  if (biometricEnabled && biometricAvailable) {
    const bio = button(translate("lock.useBiometric", { label }));
    bio.addEventListener("click", () => {
      showStatus(message, "");
      return withBusy(bio, async () => {
        try {
          await unlockBiometric();
        } catch (error) {
          showStatus(message, String(error), "error");
          return;
        }
        await onUnlocked();
      });
    });
    card.append(bio);
  }

  const forgot = button(translate("lock.forgot"), "link");
  const form = el("div", "forgot-pin");
  form.hidden = true;
  if (biometricAvailable) {
    const pins = newPinBoxes(translate("lock.newPinPlaceholder"), translate("lock.confirmNewPlaceholder"));
    const reset = button(translate("lock.authenticate"));
    reset.addEventListener("click", () => {
      const problem = pins.problem();
      if (problem) {
        showStatus(message, problem, "error");
        return undefined;
      }
      showStatus(message, "");
      return withBusy(reset, async () => {
        try {
          await forgotPin({ newPin: pins.pin });
        } catch (error) {
          pins.clear();
          showStatus(message, String(error), "error");
          return;
        }
        await onUnlocked();
      });
    });
    form.append(...pins.labels, reset);
  } else {
    // Without a biometric unlock here, the PIN is removed by hand with the
    // program closed, as its README tells.
    form.append(el("p", "note", translate("lock.forgotHere")));
  }
  forgot.addEventListener("click", () => {
    form.hidden = !form.hidden;
    showStatus(message, "");
  });
  card.append(forgot, form);
  view.append(card);

  // Focus lands in the PIN field, whose name alone would not tell the
  // screen reader's user that the program is locked.
  announce(translate("lock.title"), "assertive");
  if (backoffSecs > 0) showStatus(message, backoffText(backoffSecs), "error");

  async function tryUnlock() {
    if (!sixDigits.test(pin.value)) {
      showStatus(message, translate("lock.enter6"), "error");
      return;
    }
    await withBusy(unlock, async () => {
      try {
        await unlockPin({ pin: pin.value });
      } catch (error) {
        showStatus(message, unlockFailureText(error), "error");
        pin.value = "";
        pin.focus();
        return;
      }
      await onUnlocked();
    });
  }
  unlock.addEventListener("click", () => tryUnlock());
  pin.addEventListener("keydown", (event) => {
    if (event.key === "Enter") {
      event.preventDefault();
      tryUnlock();
    }
  });
  pin.focus();
}
