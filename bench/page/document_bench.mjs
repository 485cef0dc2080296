// The document screen's figures with a draft of N lines, each beside its
// goal or its baseline (the same with a draft of one line) from the same
// run, against the fake back end and the real one (bench/page/back_end.mjs):
// - opening the draft (from the route change to the drawn screen);
// - a key press in a line's quantity box: to the next frame (goal 16 ms),
//   and to the end of that frame's rendering (style, layout, paint and the
//   hand-over to the compositor), timed from the key event's own time stamp
//   (goal: at most 1.3 times the same with one line), and the page's
//   main-thread CPU time per key press (tracked);
// - the autosave the key presses start (collecting the draft, then
//   parse_line_amounts and save_draft), from the autosave line saying it
//   saves to it saying it saved.
// The rounds take turns (one line and N lines, fake and real, the order
// turned round every other round), so a change in the machine's load falls
// on both sides of each ratio; each figure is the median of the rounds.
// The short run CI gives every benchmark draws 20 lines once.
//
//   node bench/page/document_bench.mjs [--lines N] [--runs N] [--keys N]
//        [--back-end fake|real|both] [--qv-invoke PATH] [--benchmark_min_time=S]

import { readFile } from "node:fs/promises";

import { inTurn, median, openSides, option, smokeRun } from "./back_end.mjs";

const short = smokeRun();
const lineCount = Number(option("--lines", short ? 20 : 200));
const runs = Number(option("--runs", short ? 1 : 7));
const keys = Number(option("--keys", short ? 6 : 20));
const frameGoalMs = 16;
const renderedGoal = 1.3;

const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const DRAFT = "d1000000-0000-4000-8000-000000000001";
const fixture = JSON.parse(await readFile(new URL("../../web/test/fixtures/document.json", import.meta.url), "utf8"));
const draft = fixture.answers.find((entry) => entry.cmd === "get_document" && entry.args.id === DRAFT).result;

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
const textsOf = (lines) => lines.map((line) => ({ qty: String(line.qty / 100), unit_price: "1.25", tax_rate: "20", discount: null }));

function fakeAnswers(count) {
  const lines = linesOf(count);
  return {
    get_document: { ...draft, lines },
    format_line_amounts: textsOf(lines),
    parse_line_amounts: { lines: lines.map((line) => ({ qty: line.qty, unit_price: line.unit_price, tax_rate: line.tax_rate })), errors: [] },
    save_draft: null,
  };
}

// The fixture's profile, types and party, and a draft of each size stored
// through the commands; answers the drafts' ids by size.
async function seedReal(backEnd, counts) {
  for (const { cmd, args } of fixture.setup) await backEnd.ask(cmd, args ?? {});
  const types = await backEnd.ask("list_types", { profileId: P, includeArchived: false });
  const invoice = types.find((type) => type.purpose === "sales");
  const ids = {};
  for (const count of counts) {
    const doc = await backEnd.ask("new_document", { profileId: P, typeId: invoice.id });
    const parsed = await backEnd.ask("parse_line_amounts", { currency: doc.currency, lines: textsOf(linesOf(count)) });
    const lines = parsed.lines.map((amounts, i) => ({ ...linesOf(count)[i], ...amounts }));
    await backEnd.ask("save_draft", { document: { ...doc, party: { name: "Globex" }, lines }, partyId: null });
    ids[count] = doc.id;
  }
  return ids;
}

// One tab of one side with a draft of `count` lines: its figures.
async function measureTab(browser, served, count, documentId) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 900 } });
  try {
    const tab = await context.newPage();
    await served.prepare(tab, fakeAnswers(count));
    await tab.goto(served.url);
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    const open = await tab.evaluate(async ({ id, profileId }) => {
      const started = performance.now();
      location.hash = `#/document/${id}/${profileId}`;
      await new Promise((resolve) => {
        const poll = () => (document.querySelector(".document-screen .lines-grid tbody tr") ? resolve() : requestAnimationFrame(poll));
        poll();
      });
      return performance.now() - started;
    }, { id: documentId, profileId: P });

    const box = `.lines-grid tbody tr:nth-child(${Math.floor(count / 2) + 1}) input`;
    await tab.focus(box);
    await tab.evaluate((selector) => {
      window.__keyTimes = { next: [], rendered: [], counting: false };
      document.querySelector(selector).addEventListener("keydown", (event) => {
        if (!window.__keyTimes.counting) return;
        const pressed = event.timeStamp;
        requestAnimationFrame(() => {
          window.__keyTimes.next.push(performance.now() - pressed);
          // A task posted from the frame's callback runs once the frame's
          // rendering that follows the callbacks is done.
          const channel = new MessageChannel();
          channel.port1.onmessage = () => window.__keyTimes.rendered.push(performance.now() - pressed);
          channel.port2.postMessage(null);
        });
      });
      // The autosave the presses start: from "Saving…" to "Saved at …".
      const line = document.querySelector(".autosave-slot p");
      window.__saved = new Promise((resolve) => {
        let started = null;
        new MutationObserver(() => {
          if (line.textContent === "Saving…") started = performance.now();
          else if (started !== null && line.textContent.startsWith("Saved at")) resolve(performance.now() - started);
        }).observe(line, { childList: true, characterData: true, subtree: true });
      });
    }, box);
    // A few presses first, so that the measured ones find the row drawn.
    for (let i = 0; i < 4; i += 1) await tab.keyboard.press(i % 2 ? "Backspace" : "5");
    await tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await tab.evaluate(() => {
      window.__keyTimes.counting = true;
    });
    const cdp = await context.newCDPSession(tab);
    await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
    const threadMs = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "ThreadTime").value * 1000;
    const before = await threadMs();
    for (let i = 0; i < keys; i += 1) await tab.keyboard.press(i % 2 ? "Backspace" : "5");
    await tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const cpu = ((await threadMs()) - before) / keys;
    const { next, rendered } = await tab.evaluate(() => window.__keyTimes);
    const save = await tab.evaluate(() => window.__saved);
    return { open, next: median(next), rendered: median(rendered), cpu, save };
  } finally {
    await context.close();
  }
}

const counts = [1, lineCount];
const { sides, seeded: realIds, served, browser, close } = await openSides((backEnd) => seedReal(backEnd, counts));
try {
  const figures = {};
  for (let round = 0; round < runs; round += 1) {
    for (const side of inTurn(sides, round)) {
      for (const count of round % 2 ? [...counts].reverse() : counts) {
        const id = side === "real" ? realIds[count] : DRAFT;
        const measured = await measureTab(browser, served[side], count, id);
        for (const [name, value] of Object.entries(measured)) ((figures[side] ??= {})[`${name}${count}`] ??= []).push(value);
      }
    }
  }
  for (const side of sides) {
    const f = Object.fromEntries(Object.entries(figures[side]).map(([name, values]) => [name, median(values)]));
    const one = (name) => f[`${name}1`];
    const many = (name) => f[`${name}${lineCount}`];
    const at = `${lineCount} lines, ${side} back end (median of ${runs})`;
    console.log(`opening a draft of ${at}: ${many("open").toFixed(1)} ms; baseline one line ${one("open").toFixed(1)} ms; ratio ${(many("open") / one("open")).toFixed(3)} (tracked)`);
    console.log(`key press to next frame with ${at}: ${many("next").toFixed(1)} ms; goal ${frameGoalMs} ms; ratio ${(many("next") / frameGoalMs).toFixed(3)} (one line: ${one("next").toFixed(1)} ms)`);
    console.log(`key press to that frame rendered with ${at}: ${many("rendered").toFixed(1)} ms; baseline one line ${one("rendered").toFixed(1)} ms; ratio ${(many("rendered") / one("rendered")).toFixed(3)} (goal at most ${renderedGoal})`);
    console.log(`main-thread CPU time of a key press with ${at}, its frame's rendering included: ${many("cpu").toFixed(2)} ms; baseline one line ${one("cpu").toFixed(2)} ms; ratio ${(many("cpu") / one("cpu")).toFixed(3)} (tracked: the work the rendered time above waits for, which the machine's load does not stretch)`);
    console.log(`autosave of ${at} (collect, parse_line_amounts, save_draft): ${many("save").toFixed(1)} ms; baseline one line ${one("save").toFixed(1)} ms; ratio ${(many("save") / one("save")).toFixed(3)} (tracked)`);
  }
} finally {
  await close();
}
