// What a layout prints of a document's own fields, as the program's
// `printed_fields` answers it, read alike by the draft form and the batch
// card.

import { valueBoxes } from "../core/blockfields.js";

/** @typedef {import("../core/commands.generated.js").PrintedFields} PrintedFields */

// What a layout prints when the program has not said: every value typed in
// a box and a signature, so that no box is hidden on a guess.
/** @returns {Readonly<PrintedFields>} */
export function printsEverything() {
  return Object.freeze({
    fields: Object.freeze(Object.fromEntries(valueBoxes.map(({ name }) => [name, true]))),
    signature: true,
  });
}
