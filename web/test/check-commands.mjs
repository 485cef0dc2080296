// Holds the fake bridge's contract (contract.js), and through the client's
// own test the client (src/client.js), to the program's command table as the
// build prints it (print_command_table, command-table.json in the build
// folder):
//
//   node web/test/check-commands.mjs --table build/release/command-table.json
//
// Every command of the program is in the contract, or in its reviewed list
// of commands the page never calls; every contract command is the program's;
// each one takes the same keys in the same order, and null where the program
// takes null, a difference only where the contract lists it. The fake's
// refusals are the frame's own texts for a command it does not know and an
// empty argument object, and name the same key and command as the frame's
// for the first key sent as null. A command added, renamed or
// given another key on one side fails here until the other side follows.
// Exit status 1 on any difference, 2 on a bad command line or table.

import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

import { commandContract, contractRefusal, notCalledByPage, nullNeverSent } from "./contract.js";

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// The differences between the program's table and the contract, as lines.
// The contract's side defaults to contract.js; a test hands in its own.
export function commandDifferences(table, page = {}) {
  const {
    contract = commandContract,
    refuse = contractRefusal,
    notCalled = notCalledByPage,
    nullsUnsent = nullNeverSent,
  } = page;
  const out = [];
  const program = new Map(table.commands.map((command) => [command.name, command]));
  for (const name of notCalled) {
    if (!program.has(name)) out.push(`${name}: listed as never called by the page, but the program has no such command`);
    if (Object.hasOwn(contract, name)) out.push(`${name}: listed as never called by the page, but it is in the contract`);
  }
  for (const name of Object.keys(nullsUnsent)) {
    if (!Object.hasOwn(contract, name)) out.push(`${name}: has nulls listed as never sent, but is not in the contract`);
  }
  for (const command of table.commands) {
    if (!Object.hasOwn(contract, command.name) && !notCalled.includes(command.name)) {
      out.push(`${command.name}: the program's command is not in the contract (nor listed as never called by the page)`);
    }
  }
  for (const [name, spec] of Object.entries(contract)) {
    const command = program.get(name);
    if (!command) {
      out.push(`${name}: in the contract, but the program has no such command`);
      continue;
    }
    const keys = command.args.map((arg) => arg.key);
    if (!same(spec.keys, keys)) {
      out.push(`${name}: the contract's keys ${JSON.stringify(spec.keys)}, the program's ${JSON.stringify(keys)}`);
      continue;
    }
    const programNulls = command.args.filter((arg) => arg.nullable).map((arg) => arg.key);
    for (const key of spec.nullable) {
      if (!programNulls.includes(key)) out.push(`${name}: the contract takes null for \`${key}\`, the program refuses it`);
    }
    const unsent = programNulls.filter((key) => !spec.nullable.includes(key));
    if (!same(unsent, nullsUnsent[name] ?? [])) {
      out.push(
        `${name}: the program takes null for ${JSON.stringify(unsent)} beyond the contract, ` +
          `the contract lists ${JSON.stringify(nullsUnsent[name] ?? [])} as never sent`,
      );
    }
    // The frame takes an empty object where every argument may be left out;
    // the page never leaves one out, so the fake refusing it is the contract.
    const emptyRefused = refuse(name, {});
    if (command.missing !== null ? emptyRefused !== command.missing : emptyRefused !== null && keys.length === 0) {
      out.push(`${name}: refuses {} with ${JSON.stringify(emptyRefused)}, the frame with ${JSON.stringify(command.missing)}`);
    }
    // After the key and the command, the frame's reason for a null names the
    // argument's type as its decoder sees it ("expected a string", "expected
    // struct Profile"); the fake, which knows no types, says "expected a
    // value". Both must refuse, naming the same key and command.
    if (command.nullFirst !== null) {
      const nullRefused = refuse(name, { [keys[0]]: null });
      const envelope = `invalid args \`${keys[0]}\` for command \`${name}\`: `;
      if (!command.nullFirst.startsWith(envelope) || !nullRefused?.startsWith(envelope)) {
        out.push(
          `${name}: refuses a null \`${keys[0]}\` with ${JSON.stringify(nullRefused)}, ` +
            `the frame with ${JSON.stringify(command.nullFirst)}`,
        );
      }
    }
  }
  const unknown = refuse("no_such_command", {});
  if (unknown !== table.notFound) {
    out.push(`an unknown command: refused with ${JSON.stringify(unknown)}, the frame says ${JSON.stringify(table.notFound)}`);
  }
  return out;
}

function main(argv) {
  const at = argv.indexOf("--table");
  if (at < 0 || !argv[at + 1]) {
    process.stderr.write("usage: node check-commands.mjs --table <command-table.json>\n");
    return 2;
  }
  let table;
  try {
    table = JSON.parse(readFileSync(argv[at + 1], "utf8"));
  } catch (error) {
    process.stderr.write(`check-commands: cannot read the command table: ${error.message}\n`);
    return 2;
  }
  if (!Array.isArray(table?.commands) || table.commands.length === 0) {
    process.stderr.write("check-commands: the command table lists no commands\n");
    return 2;
  }
  const differences = commandDifferences(table);
  for (const line of differences) process.stdout.write(`${line}\n`);
  process.stdout.write(
    differences.length === 0
      ? `the contract agrees with the program's ${table.commands.length} commands\n`
      : `${differences.length} difference(s) between the contract and the program's command table\n`,
  );
  return differences.length === 0 ? 0 : 1;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) process.exitCode = main(process.argv.slice(2));
