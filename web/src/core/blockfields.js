// The text tokens, block fields and label keys the typesetter knows, and
// the document values the draft form types in a box, as
// src/tokens/block_fields.json gives them (the build writes that file from
// the native tables and fails when it differs). tables.js installs them
// before any screen is drawn; node's tests install them from disk. Read them
// when they are used, not when a module loads.

/** @type {readonly string[]} */
export let textTokens = Object.freeze([]);
// Block kind → the field keys its `fields` may list, in the order offered.
/** @type {Readonly<Record<string, readonly string[]>>} */
export let fieldChoices = Object.freeze({});
// Block kind → its label keys, in the order listed.
/** @type {Readonly<Record<string, readonly string[]>>} */
export let labelKeys = Object.freeze({});
// The line table's column keys: its label keys.
/** @type {readonly string[]} */
export let columnKeys = Object.freeze([]);
/**
 * A document value the user types in the draft form: its name (the
 * document's member and the key `printed_fields` answers it by) and the
 * kind of box it is typed in.
 * @typedef {{ name: string, format: "date" | "text" }} ValueBox
 */
// The document values typed in a box, in the form's order.
/** @type {readonly Readonly<ValueBox>[]} */
export let valueBoxes = Object.freeze([]);

const frozenLists = (byKind) =>
  Object.freeze(Object.fromEntries(Object.entries(byKind).map(([kind, names]) => [kind, Object.freeze([...names])])));

export function installBlockFields(vocabulary) {
  textTokens = Object.freeze([...vocabulary.tokens]);
  fieldChoices = frozenLists(vocabulary.fields);
  labelKeys = frozenLists(vocabulary.labels);
  columnKeys = labelKeys.line_table ?? Object.freeze([]);
  valueBoxes = Object.freeze((vocabulary.boxes ?? []).map(({ name, format }) => Object.freeze({ name, format })));
}
