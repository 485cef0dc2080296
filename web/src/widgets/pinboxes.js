// The two boxes that choose a new PIN, the PIN and its confirmation, with
// the check of the two together: the settings screen's PIN card sets or
// changes the PIN with them, the lock screen's forgotten-PIN form replaces
// it. The caller places the boxes and tells the problem in its own way.

import { pinProblem } from "../core/pin.js";
import { pinField } from "./widgets.js";

export function newPinBoxes(firstText, secondText) {
  const first = pinField(firstText);
  const second = pinField(secondText);
  return {
    labels: [first.label, second.label],
    // The PIN chosen (the first box).
    get pin() {
      return first.input.value;
    },
    // What keeps the two entries from making a PIN (six digits 0 to 9, the
    // same in both), or null.
    problem() {
      return pinProblem(first.input.value, second.input.value);
    },
    clear() {
      first.input.value = "";
      second.input.value = "";
    },
  };
}
