// What makes a new PIN: six digits, typed the same twice. The PIN card
// and the lock screen's forgotten-PIN form both ask it.

import { translate } from "./text.js";

// Only the digits 0 to 9 make a PIN: other scripts' digits are refused
// rather than read as something the lock screen would not accept.
export function pinProblem(pin, confirmation) {
  if (!/^[0-9]{6}$/.test(pin)) return translate("pin.enter6");
  if (pin !== confirmation) return translate("pin.mismatch");
  return null;
}
