// Replays every fixture of the fake bridge through the real back end
// (qv-invoke, on a new data folder made by the fixture's own set-up
// requests) and checks that each fixture answer has the real answer's keys
// and kinds, so the fixtures the screen tests stand on cannot drift from
// what the program answers.
//
//   node web/test/check-fixtures.mjs --qv-invoke build/release/tests/commands/qv-invoke
//
// A command the back end does not have yet is listed as not built yet and
// not compared. A fixture whose answers come from outside the program (the
// release server of the update commands) says so in "notReplayed" and is
// left out: its real answers are checked where that server can be stood up,
// in the updater's own tests. Exit status 1 on any drift, 2 on a bad command line.

import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { printedFieldsOf } from "./fake-bridge.js";
import { documentPageOf } from "./fake-pages.js";
// The fake reads the values typed in a box from the typesetter's
// vocabulary, installed here as the page installs it.
import "./tables.js";

const fixturesDir = fileURLToPath(new URL("./fixtures/", import.meta.url));

function kindOf(value) {
  if (value === null) return "null";
  if (Array.isArray(value)) return "list";
  return typeof value;
}

// Null stands for an optional value on either side, so it matches any kind.
export function shapeDifferences(fixture, real, where = "result") {
  const a = kindOf(fixture);
  const b = kindOf(real);
  if (a === "null" || b === "null") return [];
  if (a !== b) return [`${where}: the fixture has a ${a}, the back end a ${b}`];
  if (a === "list") {
    return fixture.length && real.length ? shapeDifferences(fixture[0], real[0], `${where}[0]`) : [];
  }
  if (a !== "object") return [];
  const out = [];
  for (const key of Object.keys(real)) {
    if (!Object.hasOwn(fixture, key)) out.push(`${where}.${key}: missing from the fixture`);
    else out.push(...shapeDifferences(fixture[key], real[key], `${where}.${key}`));
  }
  for (const key of Object.keys(fixture)) {
    if (!Object.hasOwn(real, key)) out.push(`${where}.${key}: the back end does not answer it`);
  }
  return out;
}

// Every layout a fixture's set-up or answers hold with the purpose of the
// record that holds it (a type or a document), each once.
export function fixtureLayouts(fixture) {
  const found = new Map();
  const visit = (value) => {
    if (Array.isArray(value)) return value.forEach(visit);
    if (value === null || typeof value !== "object") return;
    if (Array.isArray(value.layout?.blocks) && typeof value.purpose === "string") {
      found.set(JSON.stringify([value.layout, value.purpose]), { layout: value.layout, purpose: value.purpose });
    }
    Object.values(value).forEach(visit);
  };
  for (const entry of [...(fixture.setup ?? []), ...fixture.answers]) visit([entry.args, entry.result]);
  return [...found.values()];
}

// The fake answers `printed_fields` by its own reading of a layout; here
// that reading meets the program's answer for every layout of the fixture.
export function printedFieldsDrift(qvInvoke, fixture) {
  const layouts = fixtureLayouts(fixture);
  if (layouts.length === 0) return [];
  const answers = replay(qvInvoke, { answers: layouts.map((args) => ({ cmd: "printed_fields", args })) });
  return layouts.flatMap(({ layout, purpose }, i) => {
    const real = answers[i];
    const fake = printedFieldsOf(layout, purpose);
    if (!real.ok) return [`${fixture.name}: printed_fields of a ${purpose} layout is refused: ${real.error}`];
    return sameShapeAndValue(fake, real.result)
      ? []
      : [`${fixture.name}: printed_fields of a ${purpose} layout: the fake says ${JSON.stringify(fake)}, the back end ${JSON.stringify(real.result)}`];
  });
}

const sameShapeAndValue = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// The pages of the records list the fake cuts from a whole list
// (fake-pages.js), each asked of the program too, over the documents a
// fixture's set-up makes: every column each way, from the start, from an
// offset and from the end, and the chips' filters.
const pageColumns = ["number", "type", "party", "issue", "due", "valid", "signer", "total", "status"];
export function documentPageAsks() {
  const stretches = [{ offset: 0, limit: 2 }, { offset: 1, limit: 3 }, { offset: 0, limit: 2, fromEnd: true }];
  const asks = [{ offset: 0, limit: 50 }, { offset: 0, limit: 50, issuedOnly: true },
    { offset: 0, limit: 50, expiringUntil: "2026-02-14" }];
  for (const sort of pageColumns) {
    for (const direction of ["asc", "desc"]) {
      for (const stretch of stretches) asks.push({ sort, direction, draftNumber: "Draft", ...stretch });
    }
  }
  return asks;
}

export function documentPageDrift(qvInvoke, fixture) {
  const profileId = (fixture.setup ?? []).find((entry) => entry.cmd === "save_profile")?.args.profile.id;
  if (!profileId || !(fixture.setup ?? []).some((entry) => entry.cmd === "save_draft")) return [];
  const asks = documentPageAsks();
  const answers = replay(qvInvoke, {
    setup: fixture.setup,
    answers: [
      { cmd: "list_document_rows", args: { profileId, filter: {}, limit: null } },
      { cmd: "list_types", args: { profileId, includeArchived: true } },
      { cmd: "list_signers", args: { profileId } },
      ...asks.map((page) => ({ cmd: "list_document_page", args: { profileId, page } })),
    ],
  });
  const refused = answers.find((answer) => !answer.ok);
  if (refused) return [`${fixture.name}: a records page is refused: ${refused.error}`];
  const [whole, types, signers, ...pages] = answers.map((answer) => answer.result);
  const shown = { typeNames: new Map(types.map((type) => [type.id, type.name])), signers };
  const idsOf = ({ total, first, page }) => ({ total, first, ids: page.rows.map((row) => row[0]) });
  return asks.flatMap((page, i) => {
    const fake = idsOf(documentPageOf(whole, page, shown, "2026-01-15"));
    const real = idsOf(pages[i]);
    return sameShapeAndValue(fake, real)
      ? []
      : [`${fixture.name}: records page ${JSON.stringify(page)}: the fake says ${JSON.stringify(fake)}, the back end ${JSON.stringify(real)}`];
  });
}

export function replay(qvInvoke, fixture) {
  const work = mkdtempSync(join(tmpdir(), "qv-fixture-"));
  try {
    // A step {sql} changes the database as no command would (qv-invoke
    // restarts on the changed file).
    const requests = [...(fixture.setup ?? []), ...fixture.answers].map((entry) =>
      JSON.stringify(entry.sql === undefined ? { cmd: entry.cmd, args: entry.args ?? {} } : { sql: entry.sql }),
    );
    const run = spawnSync(
      qvInvoke,
      ["--data", join(work, "data"), "--docs", join(work, "docs"), "--system-locale", "en_GB", "--today", "2026-01-15",
        "--engine-on-first-use"],
      { input: requests.join("\n") + "\n", encoding: "utf8", cwd: work },
    );
    if (run.error) throw new Error(`cannot run ${qvInvoke}: ${run.error.message}`);
    if (run.status !== 0) throw new Error(`qv-invoke exited with ${run.status}: ${run.stderr}`);
    const answers = run.stdout.trim().split("\n").map((line) => JSON.parse(line));
    if (answers.length !== requests.length) {
      throw new Error(`qv-invoke answered ${answers.length} of ${requests.length} requests: ${run.stderr}`);
    }
    return answers.slice((fixture.setup ?? []).length);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

export function checkFixture(qvInvoke, fixture) {
  const drift = [];
  const notBuilt = new Set();
  const setupCount = (fixture.setup ?? []).length;
  const answers = replay(qvInvoke, fixture);
  fixture.answers.forEach((entry, i) => {
    const real = answers[i];
    const label = `${fixture.name} #${i + 1} ${entry.cmd}`;
    if (!real.ok && real.error === `command \`${entry.cmd}\` not found`) {
      notBuilt.add(entry.cmd);
      return;
    }
    if (Object.hasOwn(entry, "error")) {
      if (real.ok) drift.push(`${label}: the fixture fails, the back end answers`);
      else if ((entry.kind ?? null) !== (real.kind ?? null)) {
        drift.push(`${label}: the fixture fails as ${entry.kind ?? "no kind"}, the back end as ${real.kind ?? "no kind"}`);
      }
      return;
    }
    if (!real.ok) {
      drift.push(`${label}: the back end refuses: ${real.error}`);
      return;
    }
    for (const difference of shapeDifferences(entry.result, real.result)) drift.push(`${label}: ${difference}`);
  });
  return { drift, notBuilt: [...notBuilt], setupCount };
}

async function main(argv) {
  const at = argv.indexOf("--qv-invoke");
  if (at < 0 || !argv[at + 1]) {
    console.error("usage: check-fixtures.mjs --qv-invoke PATH");
    return 2;
  }
  const qvInvoke = resolve(argv[at + 1]);
  let failed = false;
  for (const file of readdirSync(fixturesDir).filter((name) => name.endsWith(".json")).sort()) {
    const fixture = JSON.parse(readFileSync(join(fixturesDir, file), "utf8"));
    if (typeof fixture.notReplayed === "string") {
      console.log(`${file}: not replayed (${fixture.notReplayed})`);
      continue;
    }
    const { drift, notBuilt } = checkFixture(qvInvoke, fixture);
    drift.push(...printedFieldsDrift(qvInvoke, fixture), ...documentPageDrift(qvInvoke, fixture));
    for (const line of drift) console.error(`drift: ${line}`);
    const compared = fixture.answers.filter((entry) => !notBuilt.includes(entry.cmd)).length;
    console.log(`${file}: ${compared} answers compared${notBuilt.length ? `; not built yet in the back end: ${notBuilt.join(", ")}` : ""}`);
    failed ||= drift.length > 0;
  }
  return failed ? 1 : 0;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  process.exitCode = await main(process.argv.slice(2));
}
