// The document screen's figures with a draft of N lines, each beside its
// goal or its baseline (the same with a draft of one line) from the same
// run, against the fake back end and the real one (bench/page/back_end.mjs):
// - opening the draft (from the route change to the drawn screen);
// - a key press in a line's quantity box: to the next frame (goal 16 ms),
//   and to the frame that shows it presented on screen (style, layout,
//   paint, the compositor's work and the draw), as Chromium's own input
//   latency trace times each key from the event's creation (goal: at most
//   1.3 times the same with one line), and the page's main-thread CPU time
//   per key press (tracked);
// - the autosave the key presses start (collecting the draft, then
//   save_draft, which reads the typed amounts), from the autosave line saying it
//   saves to it saying it saved.
// Chromium runs with frames not held to the display's rate: a frame starts
// as soon as there is something to draw, so a key's time is the work it
// makes, not that work rounded up to the next 16.7 ms. Each round opens a
// tab of one line and one of N lines for each side (the sides and the
// tabs' order turned round every other round) and presses keys in them in
// turns of a few keys each, so that a change in the machine's load falls on
// both sides of each ratio; each figure is the median over all the rounds'
// key presses (the opening and the autosave: over the rounds). The short run
// CI gives every benchmark draws 20 lines once.
//
//   node bench/page/document_bench.mjs [--lines N] [--runs N] [--keys N]
//        [--back-end fake|real|both] [--qv-invoke PATH] [--benchmark_min_time=S]

import { readFile } from "node:fs/promises";

import { inTurn, median, openSides, option, smokeRun } from "./back_end.mjs";

const short = smokeRun();
const lineCount = Number(option("--lines", short ? 20 : 200));
const runs = Number(option("--runs", short ? 1 : 7));
// Key presses per tab and round, pressed in turns of `turnKeys`.
const keys = Number(option("--keys", short ? 6 : 60));
const turnKeys = short ? 3 : 10;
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
    save_draft: lines.map((line) => ({ qty: line.qty, unit_price: line.unit_price, tax_rate: line.tax_rate })),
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
    const lines = linesOf(count);
    await backEnd.ask("save_draft", { document: { ...doc, party: { name: "Globex" }, lines }, partyId: null, lineTexts: textsOf(lines) });
    ids[count] = doc.id;
  }
  return ids;
}

// A tab of one side with a draft of `count` lines opened, its quantity box
// halfway down focused and typed in a little, so that the measured presses
// find the row drawn; answers the tab and its opening time.
async function openTab(browser, served, count, documentId) {
  const context = await browser.newContext({ viewport: { width: 1100, height: 900 } });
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
    window.__keyTimes = { next: [], counting: false };
    document.querySelector(selector).addEventListener("keydown", (event) => {
      if (!window.__keyTimes.counting) return;
      const pressed = event.timeStamp;
      requestAnimationFrame(() => window.__keyTimes.next.push(performance.now() - pressed));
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
  for (let i = 0; i < 4; i += 1) await tab.keyboard.press(i % 2 ? "Backspace" : "5");
  await settle(tab);
  await tab.evaluate(() => {
    window.__keyTimes.counting = true;
  });
  const cdp = await context.newCDPSession(tab);
  await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
  return { context, tab, cdp, open, presented: [], cpu: 0, pressed: 0 };
}

const settle = (tab) => tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

// Each key's time from its creation to the frame showing it presented: the
// spans of Chromium's "EventLatency" trace events of the key presses (the
// key releases change nothing drawn), in milliseconds. The trace is the
// whole browser's: a key of another tab reported late is left out, as its
// renderer is not the one that most of the keys went to.
function keyLatencies(events) {
  const begun = new Map();
  const spans = new Map();
  for (const event of events.filter((e) => e.name === "EventLatency").sort((a, b) => a.ts - b.ts)) {
    const key = `${event.pid}:${event.id2?.local ?? event.id}`;
    if (event.ph === "b") begun.set(key, event);
    else if (event.ph === "e" && begun.has(key)) {
      const start = begun.get(key);
      begun.delete(key);
      if (start.args?.event_latency?.event_type === "KEY_PRESSED") (spans.get(start.pid) ?? spans.set(start.pid, []).get(start.pid)).push((event.ts - start.ts) / 1000);
    }
  }
  return [...spans.values()].sort((a, b) => b.length - a.length)[0] ?? [];
}

// `count` key presses in an opened tab, traced: adds their presented times
// and main-thread CPU time to the tab's.
async function pressTurn(opened, count) {
  const { tab, cdp } = opened;
  const events = [];
  const collect = ({ value }) => events.push(...value);
  cdp.on("Tracing.dataCollected", collect);
  const complete = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", { traceConfig: { includedCategories: ["cc", "benchmark", "input"] } });
  const threadMs = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "ThreadTime").value * 1000;
  const before = await threadMs();
  for (let i = 0; i < count; i += 1) await tab.keyboard.press((opened.pressed + i) % 2 ? "Backspace" : "5");
  await settle(tab);
  opened.cpu += (await threadMs()) - before;
  // The last key's presentation is reported after its frame.
  await tab.waitForTimeout(50);
  await cdp.send("Tracing.end");
  await complete;
  cdp.off("Tracing.dataCollected", collect);
  const spans = keyLatencies(events);
  if (spans.length !== count) throw new Error(`the trace holds ${spans.length} key presses of ${count}`);
  opened.presented.push(...spans);
  opened.pressed += count;
}

// One round of one side: a tab of each size, pressed in turns; their
// figures by size.
async function measureRound(browser, served, sizes, ids) {
  const tabs = [];
  try {
    for (const count of sizes) tabs.push(await openTab(browser, served, count, ids[count]));
    for (let done = 0; done < keys; done += turnKeys) {
      for (const opened of tabs) await pressTurn(opened, Math.min(turnKeys, keys - done));
    }
    const figures = {};
    for (const [i, opened] of tabs.entries()) {
      const { next } = await opened.tab.evaluate(() => window.__keyTimes);
      figures[sizes[i]] = { open: [opened.open], next, presented: opened.presented, cpu: [opened.cpu / opened.pressed], save: [await opened.tab.evaluate(() => window.__saved)] };
    }
    return figures;
  } finally {
    for (const opened of tabs) await opened.context.close();
  }
}

const counts = [1, lineCount];
const { sides, seeded: realIds, served, browser, close } = await openSides((backEnd) => seedReal(backEnd, counts), {
  browserArgs: ["--disable-gpu-vsync", "--disable-frame-rate-limit"],
});
try {
  const figures = {};
  for (let round = 0; round < runs; round += 1) {
    for (const side of inTurn(sides, round)) {
      const ids = side === "real" ? realIds : { 1: DRAFT, [lineCount]: DRAFT };
      const measured = await measureRound(browser, served[side], inTurn(counts, round), ids);
      for (const [count, values] of Object.entries(measured)) {
        for (const [name, list] of Object.entries(values)) ((figures[side] ??= {})[`${name}${count}`] ??= []).push(...list);
      }
    }
  }
  for (const side of sides) {
    const f = Object.fromEntries(Object.entries(figures[side]).map(([name, values]) => [name, median(values)]));
    const one = (name) => f[`${name}1`];
    const many = (name) => f[`${name}${lineCount}`];
    const at = `${lineCount} lines, ${side} back end (median of ${runs} rounds)`;
    const pressesAt = `${lineCount} lines, ${side} back end (median of ${runs * keys} presses)`;
    console.log(`opening a draft of ${at}: ${many("open").toFixed(1)} ms; baseline one line ${one("open").toFixed(1)} ms; ratio ${(many("open") / one("open")).toFixed(3)} (tracked)`);
    console.log(`key press to next frame with ${pressesAt}: ${many("next").toFixed(1)} ms; goal ${frameGoalMs} ms; ratio ${(many("next") / frameGoalMs).toFixed(3)} (one line: ${one("next").toFixed(1)} ms)`);
    console.log(`key press to its frame presented with ${pressesAt}: ${many("presented").toFixed(2)} ms; baseline one line ${one("presented").toFixed(2)} ms; ratio ${(many("presented") / one("presented")).toFixed(3)} (goal at most ${renderedGoal})`);
    // The grid draws the rows near the view with their own controls, so
    // that a screen reader finds every field; what that takes over the goal
    // is printed, never traded away.
    if (many("presented") / one("presented") > renderedGoal) {
      console.log(`cost of access with ${pressesAt}: ${(many("presented") - one("presented") * renderedGoal).toFixed(2)} ms a key press over the goal, for every row's fields in the accessibility tree`);
    }
    console.log(`main-thread CPU time of a key press with ${at}, its frame's rendering included: ${many("cpu").toFixed(2)} ms; baseline one line ${one("cpu").toFixed(2)} ms; ratio ${(many("cpu") / one("cpu")).toFixed(3)} (tracked: the work the presented time above waits for)`);
    console.log(`autosave of ${at} (collect, save_draft): ${many("save").toFixed(1)} ms; baseline one line ${one("save").toFixed(1)} ms; ratio ${(many("save") / one("save")).toFixed(3)} (tracked)`);
  }
} finally {
  await close();
}
