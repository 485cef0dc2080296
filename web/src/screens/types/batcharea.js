// The place where issuing from a list plugs into the types list, so that the
// list does not depend on the batch card's module: the screen table hands the
// types screen the batch card's entry (`batchArea` of batchcard.js).
//
// Contract. An entry `{ rowAction, area }`:
// - `rowAction(type, ctx)` answers an element (a button) for the actions
//   cell of the type's row, or nothing to add none;
// - `area(container, ctx)` fills the container drawn below the types table
//   (it starts empty and is dropped with the screen).
// ctx = { profileId, types, refresh }: the profile whose types are listed,
// the listed `DocType` records, and `refresh()`, which fetches the types again
// and redraws the "Next" column (numbers move when documents are issued).
// Without an entry the types list draws neither.

export function batchRowAction(entry, type, ctx) {
  return typeof entry?.rowAction === "function" ? entry.rowAction(type, ctx) ?? null : null;
}

export function hasBatchArea(entry) {
  return typeof entry?.area === "function";
}

export function drawBatchArea(entry, container, ctx) {
  if (hasBatchArea(entry)) entry.area(container, ctx);
}
