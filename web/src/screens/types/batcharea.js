// The place where issuing from a list plugs into the types list, so that the
// list does not depend on the batch card's module.
//
// Contract. `registerBatchArea({ rowAction, area })`, called once by the
// batch module when it loads (a later call replaces the earlier one):
// - `rowAction(type, ctx)` answers an element (a button) for the actions
//   cell of the type's row, or nothing to add none;
// - `area(container, ctx)` fills the container drawn below the types table
//   (it starts empty and is dropped with the screen).
// ctx = { profileId, types, refresh }: the profile whose types are listed,
// the listed `DocType` records, and `refresh()`, which fetches the types again
// and redraws the "Next" column (numbers move when documents are issued).
// With nothing registered the types list draws neither.

let registered = null;

export function registerBatchArea(entry) {
  registered = entry && typeof entry === "object" ? entry : null;
}

export function batchRowAction(type, ctx) {
  return typeof registered?.rowAction === "function" ? registered.rowAction(type, ctx) ?? null : null;
}

export function hasBatchArea() {
  return typeof registered?.area === "function";
}

export function drawBatchArea(container, ctx) {
  if (hasBatchArea()) registered.area(container, ctx);
}
