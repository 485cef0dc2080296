// The settings screen's rules that need no page: what makes a PIN, the
// close choices, and the sentence a failed save shows.

import { pinProblem } from "../../core/pin.js";
import { fileErrorText } from "../../core/text.js";

// Offered here too, where the settings screen has always found it.
export { pinProblem };

export const errorText = (error) => fileErrorText(String(error?.message ?? error));

export const closeChoices = ["ask", "tray", "close"];

export const closeKeys = { ask: "settings.closeAsk", tray: "settings.closeTray", close: "settings.closeClose" };

