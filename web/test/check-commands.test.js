import assert from "node:assert/strict";
import test from "node:test";

import { commandDifferences } from "./check-commands.mjs";
import { commandContract, contractRefusal, notCalledByPage, nullNeverSent } from "./contract.js";

// The table the program would print if it agreed with the contract in every
// point the check looks at.
function agreeingTable() {
  const commands = Object.entries(commandContract).map(([name, spec]) => {
    const nulls = [...spec.nullable, ...(nullNeverSent[name] ?? [])];
    const first = spec.keys[0];
    return {
      name,
      args: spec.keys.map((key) => ({ key, nullable: nulls.includes(key) })),
      lock: "frame",
      runs: "task",
      whileLocked: false,
      missing: contractRefusal(name, {}),
      nullFirst: first === undefined || nulls.includes(first) ? null : contractRefusal(name, { [first]: null }),
    };
  });
  for (const name of notCalledByPage) {
    commands.push({ name, args: [], lock: "frame", runs: "task", whileLocked: false, missing: null, nullFirst: null });
  }
  return { commands, notFound: contractRefusal("no_such_command", {}) };
}

const named = (table, name) => table.commands.find((command) => command.name === name);

test("the check passes an agreeing table and names each kind of drift", () => {
  assert.deepEqual(commandDifferences(agreeingTable()), []);
  const drifts = [
    ["a command only the program has", (t) => t.commands.push({ ...named(t, "clear_pin"), name: "dummy_command" }),
      /^dummy_command: the program's command is not in the contract/],
    ["a command only the contract has", (t) => { t.commands = t.commands.filter((c) => c.name !== "get_document"); },
      /^get_document: in the contract, but the program has no such command$/],
    ["a renamed key", (t) => { named(t, "get_document").args[0].key = "documentId"; },
      /^get_document: the contract's keys \["id"\], the program's \["documentId"\]$/],
    ["keys in another order", (t) => named(t, "set_ui_setting").args.reverse(),
      /^set_ui_setting: the contract's keys \["key","value"\], the program's \["value","key"\]$/],
    ["a null the program refuses", (t) => { named(t, "save_draft").args[1].nullable = false; },
      /^save_draft: the contract takes null for `partyId`, the program refuses it$/],
    ["a null the program takes beyond the contract", (t) => { named(t, "get_document").args[0].nullable = true; },
      /^get_document: the program takes null for \["id"\] beyond the contract/],
    ["a reviewed null the program no longer takes", (t) => { named(t, "preset_layout").args[2].nullable = false; },
      /^preset_layout: the program takes null for \[\] beyond the contract, the contract lists \["lang"\]/],
    ["another missing-key text", (t) => { named(t, "get_document").missing = "missing id"; },
      /^get_document: refuses \{\} with .*, the frame with "missing id"$/],
    ["another null text", (t) => { named(t, "get_document").nullFirst = "null id"; },
      /^get_document: refuses a null `id` with .*, the frame with "null id"$/],
    ["a command without arguments the frame refuses", (t) => { named(t, "clear_pin").missing = "no"; },
      /^clear_pin: refuses \{\} with null, the frame with "no"$/],
    ["another unknown-command text", (t) => { t.notFound = "unknown command"; },
      /^an unknown command: refused with/],
    ["a reviewed command the program dropped", (t) => { t.commands = t.commands.filter((c) => c.name !== "list_parties"); },
      /^list_parties: listed as never called by the page, but the program has no such command$/],
  ];
  for (const [what, drift, line] of drifts) {
    const table = agreeingTable();
    drift(table);
    const differences = commandDifferences(table);
    assert.equal(differences.length, 1, `${what}: ${differences.join("; ")}`);
    assert.match(differences[0], line, what);
  }
});

test("a command both in the contract and in the never-called list is a difference", () => {
  const contract = { ...commandContract, list_parties: commandContract.list_catalog };
  const lines = commandDifferences(agreeingTable(), { contract });
  assert.ok(lines.includes("list_parties: listed as never called by the page, but it is in the contract"), lines.join("; "));
});
