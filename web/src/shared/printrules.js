// What a layout prints of a document's own fields, as the program's
// `printed_fields` answers it, read alike by the draft form and the batch
// card.

// What a layout prints when the program has not said: everything, so that
// no box is hidden on a guess.
/** @type {Readonly<import("../core/commands.generated.js").PrintedFields>} */
export const printsEverything = Object.freeze({
  supply_date: true, due_date: true, valid_until: true, reference: true, signature: true,
});
