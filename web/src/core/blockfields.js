// The text tokens, block fields and label keys the typesetter knows, as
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

const frozenLists = (byKind) =>
  Object.freeze(Object.fromEntries(Object.entries(byKind).map(([kind, names]) => [kind, Object.freeze([...names])])));

export function installBlockFields(vocabulary) {
  textTokens = Object.freeze([...vocabulary.tokens]);
  fieldChoices = frozenLists(vocabulary.fields);
  labelKeys = frozenLists(vocabulary.labels);
  columnKeys = labelKeys.line_table ?? Object.freeze([]);
}
