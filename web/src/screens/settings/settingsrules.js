// The settings screen's rules that need no page: what makes a PIN, the
// close choices, and the sentence a failed save shows.

import { fileErrorText, translate } from "../../core/text.js";

export const errorText = (error) => fileErrorText(String(error?.message ?? error));

export const closeChoices = ["ask", "tray", "close"];

export const closeKeys = { ask: "settings.closeAsk", tray: "settings.closeTray", close: "settings.closeClose" };

// Only the digits 0 to 9 make a PIN: other scripts' digits are refused
// rather than read as something the lock screen would not accept.
export function pinProblem(pin, confirmation) {
  if (!/^[0-9]{6}$/.test(pin)) return translate("pin.enter6");
  if (pin !== confirmation) return translate("pin.mismatch");
  return null;
}
