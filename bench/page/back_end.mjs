// The two back ends a page benchmark measures the page against, in the
// same chromium:
//
// - "fake": the test build, whose bridge answers from the fixtures at once;
// - "real": the page as the program ships it (its own bridge module), with
//   qv-invoke behind it: the headless host over the program's command
//   table, on a data folder of its own (real SQLite file, the real engine,
//   warmed as the window warms it). The window's script message handler is
//   played by a channel installed before the page runs, which sends each
//   command over a WebSocket to the page's server; the server hands it to
//   qv-invoke and sends its answer back. The shell's own operations ("builtin:") answer
//   null here, as nothing stands behind them.
//
// Chromium rather than the real window: the fake and the real figures then
// differ by the back end alone, the browser's trace and input are the same
// on both sides, and a data folder is made in a moment through the commands
// (or copied in SQL for a large book) instead of through a window's start.

import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { createInterface } from "node:readline";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { buildPage } from "../../web/scripts/build.mjs";
import { buildTestPage, launchBrowser } from "../../web/test/harness/page.js";
import { servePage } from "../../web/test/harness/server.js";

export const defaultQvInvoke = fileURLToPath(new URL("../../build/release/tests/commands/qv-invoke", import.meta.url));

// The value of `--name VALUE` on the command line, or `fallback`.
export function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}

// The back ends asked for with `--back-end fake|real|both` (both unless
// told).
export function sidesAsked() {
  const asked = option("--back-end", "both");
  if (!["fake", "real", "both"].includes(asked)) throw new Error(`--back-end takes fake, real or both, not ${asked}`);
  return asked === "both" ? ["fake", "real"] : [asked];
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// qv-invoke on a new data folder. Requests are written as they come and
// answered in their order, so the page's calls made together wait for each
// other as they would on the host's one command thread.
export async function startBackEnd({ qvInvoke = option("--qv-invoke", defaultQvInvoke), today = "2026-01-15" } = {}) {
  const work = await mkdtemp(join(tmpdir(), "qv-page-back-end-"));
  const child = spawn(
    qvInvoke,
    ["--data", join(work, "data"), "--docs", join(work, "docs"), "--system-locale", "en_GB", "--today", today],
    { stdio: ["pipe", "pipe", "inherit"], cwd: work },
  );
  const waiting = [];
  let ended = null;
  child.on("error", (error) => {
    ended = error;
    for (const w of waiting.splice(0)) w.reject(error);
  });
  child.on("exit", (code) => {
    ended = new Error(`qv-invoke ended with status ${code}`);
    for (const w of waiting.splice(0)) w.reject(ended);
  });
  createInterface({ input: child.stdout }).on("line", (line) => waiting.shift()?.resolve(line));
  const send = (request) => new Promise((resolve, reject) => {
    if (ended) {
      reject(ended);
      return;
    }
    waiting.push({ resolve, reject });
    child.stdin.write(`${JSON.stringify(request)}\n`);
  });
  const result = async (request, what) => {
    const answer = JSON.parse(await send(request));
    if (!answer.ok) throw new Error(`${what}: ${answer.error}`);
    return answer.result;
  };
  return {
    // One command's answer line, as qv-invoke prints it.
    line: (cmd, args = {}) => send({ cmd, args }),
    ask: (cmd, args = {}) => result({ cmd, args }, cmd),
    // Closes the host, runs `text` on its database and opens it again.
    sql: (text) => result({ sql: text }, "sql"),
    async close() {
      child.stdin.end();
      if (!ended) await new Promise((resolve) => child.on("exit", resolve));
      await rm(work, { recursive: true, force: true });
    },
  };
}

// Runs a fixture's set-up requests (web/test/fixtures), which make its
// sample data through the commands.
export async function replaySetup(backEnd, fixture) {
  for (const { cmd, args } of fixture.setup ?? []) await backEnd.ask(cmd, args ?? {});
}

// Stands in for the window's script message handler: a command goes to the
// server over a WebSocket and comes back as the program answers it, its
// result's JSON text or its failure frame {error, kind}. `window.__channel` keeps the calls
// made ({name, args}, as the fake bridge keeps them) and the answers the
// next file dialogs give (null when none is left).
function installChannel() {
  const channel = { calls: [], dialogAnswers: [] };
  window.__channel = channel;
  const socket = new WebSocket(`ws://${location.host}/invoke`);
  const opened = new Promise((resolve) => socket.addEventListener("open", resolve, { once: true }));
  const waiting = new Map();
  let next = 0;
  socket.addEventListener("message", ({ data }) => {
    const { id, answer } = JSON.parse(data);
    waiting.get(id)(answer);
    waiting.delete(id);
  });
  const postMessage = async ({ cmd, args }) => {
    channel.calls.push({ name: cmd, args });
    if (cmd === "builtin:dialog.open" || cmd === "builtin:dialog.save") return JSON.stringify(channel.dialogAnswers.shift() ?? null);
    if (cmd.startsWith("builtin:")) return "null";
    await opened;
    const id = next++;
    const answer = await new Promise((resolve) => {
      waiting.set(id, resolve);
      socket.send(JSON.stringify({ id, request: { cmd, args } }));
    });
    // A failure goes back as the window's frame does: {error, kind, detail?}.
    if (!answer.ok) {
      const frame = { error: answer.error, kind: answer.kind ?? null };
      return answer.detail ? { ...frame, detail: answer.detail } : frame;
    }
    return JSON.stringify(answer.result);
  };
  globalThis.webkit = { messageHandlers: { quorvane: { postMessage } } };
}

const sqlText = (value) => `'${String(value).replaceAll("'", "''")}'`;

// SQL that copies the row of `table` whose `key` column is `seed` `count`
// times, setting `assignments` (SQL over the copy's number k, from 0) in
// each copy; every other column is the seed's, whatever columns the table
// has, and the table's triggers run for each copy as for any stored row.
export function copyRows(table, seed, count, assignments, { key = "id" } = {}) {
  return [
    "CREATE TEMP TABLE copies AS WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k + 1 < " +
      `${Number(count)}) SELECT t.*, n.k AS k FROM ${table} t, n WHERE t.${key} = ${sqlText(seed)};`,
    `UPDATE copies SET ${assignments};`,
    "ALTER TABLE copies DROP COLUMN k;",
    `INSERT INTO ${table} SELECT * FROM copies;`,
    "DROP TABLE copies;",
  ].join("\n");
}

// SQL that copies the stored document `seed` `count` times, as a large book
// is made without issuing each document: copy k gets the id `${prefix}-k`,
// the number k + 1 written `${numberPrefix}` and seven digits, an issue date
// a day further on from 2000-01-01 every 50 copies, a due date 14 days after
// it, and the party name `${party} (k % parties)`; `also` sets further
// columns. The kept figures and the search index follow through the
// tables' triggers. Their PDFs stay out: no list reads them.
export function copiesOf(seed, count, { prefix, numberPrefix, party = "Customer", parties = 97, also = "" }) {
  return copyRows("documents", seed, count, [
    `id = ${sqlText(prefix)} || '-' || k`, "number = k + 1", `number_text = ${sqlText(numberPrefix)} || printf('%07d', k + 1)`,
    "issue_date = date('2000-01-01', '+' || (k / 50) || ' days')", "due_date = date('2000-01-01', '+' || (k / 50 + 14) || ' days')",
    `party_json = json_set(party_json, '$.name', ${sqlText(party)} || ' ' || (k % ${Number(parties)}))`, ...(also ? [also] : []),
  ].join(", "));
}

// A served page for one side: its address, what a tab needs before the page
// runs (`prepare(tab, answers)`, the answers being the fake's overrides,
// which the real side ignores), and `close`. The real side answers through
// its `backEnd`, which a benchmark may change between tabs (one data
// folder for each size it measures).
export async function servedSide(side, { backEnd, minify = true } = {}) {
  if (side === "fake") {
    const page = await buildTestPage({ minify });
    const server = await servePage(page.dir);
    return {
      side,
      url: server.url,
      prepare: (tab, answer) => tab.addInitScript((setup) => {
        window.__fakeSetup = setup;
      }, { answer: answer ?? {} }),
      async close() {
        await server.close();
        await page.remove();
      },
    };
  }
  const dir = await mkdtemp(join(tmpdir(), "qv-page-real-"));
  await buildPage({ outDir: dir, minify });
  const served = {
    side,
    backEnd,
    prepare: (tab) => tab.addInitScript(installChannel),
    async close() {
      await server.close();
      await rm(dir, { recursive: true, force: true });
    },
  };
  const server = await servePage(dir, { invoke: ({ cmd, args }) => served.backEnd.line(cmd, args) });
  served.url = server.url;
  return served;
}

// The sides asked for, each served, with one back end for the real side
// (its data made by `seed(backEnd)`, whose answer comes back as `seeded`),
// and the browser; `close` ends them all.
export async function openSides(seed, { browserArgs = [] } = {}) {
  const sides = sidesAsked();
  const backEnd = sides.includes("real") ? await startBackEnd() : null;
  const seeded = backEnd ? await seed(backEnd) : null;
  const served = {};
  for (const side of sides) served[side] = await servedSide(side, { backEnd });
  const browser = await launchBrowser({ args: browserArgs });
  return {
    sides, backEnd, seeded, served, browser,
    async close() {
      await browser.close();
      for (const side of sides) await served[side].close();
      await backEnd?.close();
    },
  };
}

// The sides in their order for round `i`, turned round every other round, so
// that a change in the machine's load falls on both.
export const inTurn = (sides, i) => (i % 2 ? [...sides].reverse() : sides);

// The short run CI gives every benchmark (--benchmark_min_time below 0.1 s).
export function smokeRun() {
  const given = process.argv.map((arg) => /^--benchmark_min_time=([\d.]+)/.exec(arg)).find(Boolean);
  return given !== undefined && Number(given[1]) < 0.1;
}
