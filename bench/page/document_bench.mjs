// The document screen's three figures, each beside its baseline from the
// same run:
// - opening a draft of N lines in chromium with the fake bridge, against
//   opening a draft of one line;
// - the time from a key press in a line input to the next frame with N
//   lines, against the 16 ms goal (a key costs the timer's restart only),
//   and to the end of that frame's rendering (style, layout, paint and the
//   hand-over to the compositor), against the same with one line;
// - the autosave of N lines against the real back end (collecting the
//   draft in the page, then parse_line_amounts and save_draft through
//   qv-invoke), against the autosave of one line.
//
//   node bench/page/document_bench.mjs [--lines N] [--runs N] [--qv-invoke PATH]

import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createInterface } from "node:readline";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { buildTestPage, launchBrowser } from "../../web/test/harness/page.js";
import { servePage } from "../../web/test/harness/server.js";

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const lineCount = Number(option("--lines", 200));
const runs = Number(option("--runs", 7));
const qvInvoke = option("--qv-invoke", fileURLToPath(new URL("../../build/release/tests/commands/qv-invoke", import.meta.url)));
const frameGoalMs = 16;

const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const DRAFT = "d1000000-0000-4000-8000-000000000001";
const fixture = JSON.parse(await readFile(new URL("../../web/test/fixtures/document.json", import.meta.url), "utf8"));
const fixed = (cmd, id) => fixture.answers.find((entry) => entry.cmd === cmd && (id === undefined || entry.args.id === id)).result;
const draft = fixed("get_document", DRAFT);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function linesOf(count) {
  return Array.from({ length: count }, (_, i) => ({
    id: `9a000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
    description: `Line ${i + 1}`,
    qty: 100 + i,
    unit: "h",
    unit_price: 1250000,
    tax_rate: 20000,
  }));
}

function fakeAnswers(count) {
  const lines = linesOf(count);
  return {
    get_document: { ...draft, lines },
    format_line_amounts: lines.map((line) => ({ qty: String(line.qty / 100), unit_price: "1.25", tax_rate: "20", discount: null })),
    parse_line_amounts: { lines: lines.map((line) => ({ qty: line.qty, unit_price: line.unit_price, tax_rate: line.tax_rate })), errors: [] },
    save_draft: null,
  };
}

// ------------------------------------------------------------ in chromium

async function pageFigures(count) {
  const page = await buildTestPage({ minify: true });
  const server = await servePage(page.dir);
  const browser = await launchBrowser();
  try {
    const opens = [];
    const keys = [];
    const painted = [];
    const collects = [];
    for (let run = 0; run < runs; run += 1) {
      const context = await browser.newContext({ viewport: { width: 1100, height: 900 } });
      const tab = await context.newPage();
      await tab.addInitScript((answer) => {
        window.__fakeSetup = { answer };
      }, fakeAnswers(count));
      await tab.goto(server.url);
      await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
      opens.push(
        await tab.evaluate(async ({ id, profileId }) => {
          const started = performance.now();
          location.hash = `#/document/${id}/${profileId}`;
          await new Promise((resolve) => {
            const poll = () => (document.querySelector(".document-screen .lines-grid") ? resolve() : requestAnimationFrame(poll));
            poll();
          });
          return performance.now() - started;
        }, { id: DRAFT, profileId: P }),
      );
      await tab.evaluate(() => {
        window.__keyTimes = [];
        window.__paintTimes = [];
      });
      const row = Math.floor(count / 2) + 1;
      await tab.focus(`.lines-grid tbody tr:nth-child(${row}) input`);
      await tab.evaluate((r) => {
        const input = document.querySelector(`.lines-grid tbody tr:nth-child(${r}) input`);
        input.addEventListener("keydown", () => {
          const pressed = performance.now();
          requestAnimationFrame(() => {
            window.__keyTimes.push(performance.now() - pressed);
            // A task posted from the frame's callback runs once the frame's
            // rendering that follows the callbacks is done.
            const channel = new MessageChannel();
            channel.port1.onmessage = () => window.__paintTimes.push(performance.now() - pressed);
            channel.port2.postMessage(null);
          });
        });
      }, row);
      for (let i = 0; i < 10; i += 1) await tab.keyboard.press("x");
      await tab.waitForTimeout(50);
      keys.push(median(await tab.evaluate(() => window.__keyTimes)));
      painted.push(median(await tab.evaluate(() => window.__paintTimes)));
      collects.push(
        await tab.evaluate(async ({ id, profileId }) => {
          const { renderDocumentScreen } = await window.__page.loadDocumentScreen();
          const holder = document.createElement("div");
          const screen = await renderDocumentScreen(holder, { documentId: id, profileId });
          const started = performance.now();
          await screen.collectDraft();
          return performance.now() - started;
        }, { id: DRAFT, profileId: P }),
      );
      await context.close();
    }
    return { open: median(opens), key: median(keys), painted: median(painted), collect: median(collects) };
  } finally {
    await browser.close();
    await server.close();
    await page.remove();
  }
}

// ------------------------------------------------------------ the back end

async function backEndSave(count) {
  const work = await mkdtemp(join(tmpdir(), "qv-document-bench-"));
  const child = spawn(qvInvoke, ["--data", join(work, "data"), "--docs", join(work, "docs"), "--today", "2026-01-15"], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  const answers = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const ask = async (cmd, args = {}) => {
    child.stdin.write(`${JSON.stringify({ cmd, args })}\n`);
    const { value } = await answers.next();
    const answer = JSON.parse(value);
    if (!answer.ok) throw new Error(`${cmd}: ${answer.error}`);
    return answer.result;
  };
  try {
    const profile = fixed("get_profile");
    await ask("save_profile", { profile });
    const types = await ask("list_types", { profileId: P, includeArchived: false });
    const doc = await ask("new_document", { profileId: P, typeId: types.find((type) => type.purpose === "sales").id });
    const texts = linesOf(count).map((line) => ({ qty: String(line.qty / 100), unit_price: "1.25", tax_rate: "20", discount: null }));
    const times = [];
    for (let run = 0; run < runs; run += 1) {
      const started = performance.now();
      const parsed = await ask("parse_line_amounts", { currency: "EUR", lines: texts });
      const lines = parsed.lines.map((amounts, i) => ({ id: linesOf(count)[i].id, description: `Line ${i + 1}`, ...amounts }));
      await ask("save_draft", { document: { ...doc, party: { name: "Globex" }, lines }, partyId: null });
      times.push(performance.now() - started);
    }
    return median(times);
  } finally {
    child.stdin.end();
    await new Promise((resolve) => child.on("close", resolve));
    await rm(work, { recursive: true, force: true });
  }
}

const one = await pageFigures(1);
const many = await pageFigures(lineCount);
console.log(`opening a draft of ${lineCount} lines (median of ${runs}): ${many.open.toFixed(1)} ms; baseline one line ${one.open.toFixed(1)} ms; ratio ${(many.open / one.open).toFixed(3)}`);
console.log(`key press to next frame with ${lineCount} lines (median): ${many.key.toFixed(1)} ms; goal ${frameGoalMs} ms; ratio ${(many.key / frameGoalMs).toFixed(3)} (one line: ${one.key.toFixed(1)} ms)`);
console.log(`key press to that frame rendered with ${lineCount} lines (median): ${many.painted.toFixed(1)} ms; baseline one line ${one.painted.toFixed(1)} ms; ratio ${(many.painted / one.painted).toFixed(3)}`);
const saveMany = many.collect + (await backEndSave(lineCount));
const saveOne = one.collect + (await backEndSave(1));
console.log(`autosave of ${lineCount} lines (collect, parse_line_amounts, save_draft; median of ${runs}): ${saveMany.toFixed(1)} ms; baseline one line ${saveOne.toFixed(1)} ms; ratio ${(saveMany / saveOne).toFixed(3)}`);
