// The page's start and a route change, each figure beside its goal from
// the same run:
//
// - process start to the first route drawn, in the real window (the window
//   test executable on a display of its own, a data folder past its first
//   run holding the sample letterhead), and the page's own share of it (its
//   marks "qv-script-start" to "qv-first-route"); goal for the share:
//   300 ms. The share is also given as a part of the whole, and the whole
//   split where it goes (program and WebKit up to the page's navigation,
//   skeleton and script, the first commands, the first route).
// - the same whole against a bare GTK window with a WebKit view loading the
//   same page from a scheme of its own until its load ends (bench/
//   bare_window.cc: no instance check, no database, no bridge), each start
//   of the one followed by a start of the other on the same display; the
//   ratio is the median of the pairs' ratios, tracked: the two sides end at
//   different points, so the start's goal against the bare window is
//   window_bench's, whose two sides end at the same painted frame.
// - a route change in chromium with the fake bridge: from the new address
//   to the route's screen in the view (home to the notices); goal: 50 ms.
//
//   node bench/page/start_bench.mjs --app PATH --bare BARE [--old OLD] [--starts N] [--changes N] [--benchmark_min_time=S]
//
// PATH is the window test executable (or $QV_WINDOW_TEST_APP), BARE the
// bare window (or $QV_BARE_WINDOW). OLD, another build's window test
// executable, is started in turns with PATH (the order swapped each round,
// the bare start between them), and the two compared start by start. The
// first start prepares the data folder through WebDriver and warms the disk
// cache; the measured starts are plain launches, read through the hook
// socket's "marks".
//
// The bare start's end is WebKit's own "load finished", which comes before
// the page's module script has run more often than not (its split shows a
// negative "loaded" then): the bare figure holds no script time at all.

import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { openHarness } from "../../web/test/harness/page.js";
import {
  hookRequest, hookWhenListening, privateFolders, startWindow, startXvfb, windowEnvironment,
} from "../../tests/shell/window_fixture.mjs";
import { smokeRun } from "./back_end.mjs";

const pageShareGoalMs = 300;
const routeChangeGoalMs = 50;

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
}
const app = option("--app", process.env.QV_WINDOW_TEST_APP);
const bare = option("--bare", process.env.QV_BARE_WINDOW);
const old = option("--old", null);
// The short run CI gives every benchmark starts once and changes the route once.
const short = smokeRun();
const starts = Number(option("--starts", short ? 1 : 3));
const changes = Number(option("--changes", short ? 1 : 9));
if (!app || !fs.existsSync(app)) {
  console.error("start_bench: --app names no window test executable");
  process.exit(2);
}
if (old !== null && !fs.existsSync(old)) {
  console.error("start_bench: --old names no window test executable");
  process.exit(2);
}
if (!bare || !fs.existsSync(bare)) {
  console.error("start_bench: --bare names no bare window executable");
  process.exit(2);
}
process.env.QV_WINDOW_TEST_APP = app;

// A part a start could not give (NaN) is left out of its median; the
// median is NaN when no start gave it (the bare page's script had not begun
// when its load ended, which a one-start run often meets).
function median(values) {
  const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.floor(sorted.length / 2)];
}

const wallNow = () => performance.timeOrigin + performance.now();

// A data folder past its first run with the sample letterhead's profile (so
// that the first route is home with its figures), whose close request ends
// the program.
async function prepare(dataHome) {
  const w = await startWindow({ env: { XDG_DATA_HOME: dataHome } });
  try {
    await w.pageAsync(`
      const { client } = await import(document.querySelector('script[type=module]').src);
      await client.loadSampleLetterhead();
      await client.markFirstRunSeen();
      await client.setUiSetting({ key: 'close_choice', value: 'close' });`);
  } finally {
    await w.stop();
  }
}

async function oneStart(env, exe = app) {
  const t0 = wallNow();
  const child = spawn(exe, [], { env, stdio: ["ignore", "ignore", "inherit"] });
  const ended = new Promise((resolve) => child.on("exit", resolve));
  try {
    const answer = await hookWhenListening(env.QV_TEST_HOOKS, { hook: "marks", until: "qv-first-route" });
    const { origin, marks, navigation } = answer;
    await hookRequest(env.QV_TEST_HOOKS, { hook: "close" });
    const gone = await Promise.race([ended.then(() => true), new Promise((r) => setTimeout(() => r(false), 10000))]);
    if (!gone) throw new Error("the program did not end on its close request");
    return {
      whole: origin + marks["qv-first-route"] - t0,
      page: marks["qv-first-route"] - marks["qv-script-start"],
      // Where the whole went: the program and WebKit's processes up to the
      // page's navigation, the skeleton and its script read and parsed, the
      // page's first commands up to the filled skeleton, the rest up to the
      // first route.
      parts: {
        toNavigation: origin - t0,
        toScript: marks["qv-script-start"],
        toModules: (marks["qv-modules-ready"] ?? NaN) - marks["qv-script-start"],
        toSkeleton: marks["qv-skeleton-filled"] - marks["qv-script-start"],
        toRoute: marks["qv-first-route"] - marks["qv-skeleton-filled"],
        skeletonResponse: navigation?.responseEnd ?? NaN,
      },
    };
  } finally {
    if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
    await ended;
  }
}

// The bare window's start to its page loaded, by the time it prints then,
// split the same way: up to the page's navigation, navigation to the
// page's script, script to the load's end.
async function oneBareStart(env) {
  const t0 = wallNow();
  const child = spawn(bare, ["--marks"], { env, stdio: ["ignore", "pipe", "inherit"] });
  let out = "";
  child.stdout.on("data", (chunk) => { out += chunk; });
  const code = await new Promise((resolve) => child.on("exit", resolve));
  const loaded = /^loaded ([0-9.]+)$/m.exec(out);
  const page = /^page (.*)$/m.exec(out);
  if (code !== 0 || !loaded || !page) throw new Error(`the bare window ended with ${code} and printed ${JSON.stringify(out)}`);
  const { origin, marks } = JSON.parse(page[1]);
  const end = Number(loaded[1]);
  return {
    whole: end - t0,
    parts: {
      toNavigation: origin - t0,
      // The web view may tell the load's end before the page's script has
      // begun: its own load event does not wait for the module script.
      toScript: marks["qv-script-start"] ?? NaN,
      toLoaded: end - origin - (marks["qv-script-start"] ?? NaN),
    },
  };
}

async function windowStarts() {
  const dataHome = fs.mkdtempSync(path.join(os.tmpdir(), "qv-start-bench-"));
  const folders = privateFolders();
  let xvfb = null;
  try {
    await prepare(dataHome);
    const display = await startXvfb();
    xvfb = display.xvfb;
    const env = windowEnvironment(folders, display.display, { XDG_DATA_HOME: dataHome });
    const runs = [];
    // One start of the bare window first, so that both find WebKit's files
    // in the disk cache (the preparation warmed the program's).
    await oneBareStart(env);
    const olds = [];
    for (let i = 0; i < starts; i += 1) {
      if (old !== null && i % 2 === 1) olds.push(await oneStart(env, old));
      runs.push({ ...(await oneStart(env)), bare: await oneBareStart(env) });
      if (old !== null && i % 2 === 0) olds.push(await oneStart(env, old));
    }
    for (const [i, r] of runs.entries()) {
      const p = r.parts;
      const b = r.bare.parts;
      console.log(`start ${i + 1}: whole ${r.whole.toFixed(0)} ms (navigation ${p.toNavigation.toFixed(0)}, script ` +
        `${p.toScript.toFixed(0)}, modules ${p.toModules.toFixed(0)}, skeleton ${p.toSkeleton.toFixed(0)}, route ` +
        `${p.toRoute.toFixed(0)}); bare ${r.bare.whole.toFixed(0)} ms (navigation ${b.toNavigation.toFixed(0)}, ` +
        `script ${b.toScript.toFixed(0)}, loaded ${b.toLoaded.toFixed(0)})` +
        (olds[i] ? `; old build ${olds[i].whole.toFixed(0)} ms (navigation ${olds[i].parts.toNavigation.toFixed(0)}, ` +
          `script ${olds[i].parts.toScript.toFixed(0)}, page's share ${olds[i].page.toFixed(0)})` : ""));
    }
    return { runs, olds };
  } finally {
    xvfb?.kill("SIGTERM");
    fs.rmSync(folders.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    fs.rmSync(dataHome, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
}

const bar = "-".repeat(40);
const licences = {
  fonts_text: "Copyright 2020 The Inter Project Authors.\n\nSIL Open Font License, Version 1.1.",
  font_families: ["Inter", "Noto Naskh Arabic"],
  libraries_text: `${bar}\nMIT License (MIT)\n${bar}\nUsed by:\n  - esbuild 0.28.2\n  - zlib 1.3\n\nPermission is hereby granted…\n`,
};

async function routeChanges() {
  const harness = await openHarness();
  try {
    const { tab, context } = await harness.newPage({ setup: { answer: { licences_text: licences } } });
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    const times = [];
    // One change first, so that the notices' code and texts are warm.
    for (let i = 0; i <= changes; i += 1) {
      const ms = await tab.evaluate(() => new Promise((resolve) => {
        const view = document.getElementById("view");
        const t0 = performance.now();
        const observer = new MutationObserver(() => {
          if (!view.querySelector(".licence-page")) return;
          observer.disconnect();
          resolve(performance.now() - t0);
        });
        observer.observe(view, { childList: true, subtree: true });
        location.hash = "#/licences";
      }));
      if (i > 0) times.push(ms);
      await tab.evaluate(() => { location.hash = "#/"; });
      await tab.waitForFunction(() => !document.querySelector("#view .licence-page"));
      // Whatever home still draws after it has replaced the notices.
      await tab.waitForTimeout(100);
    }
    await context.close();
    return times;
  } finally {
    await harness.close();
  }
}

const { runs, olds } = await windowStarts();
const whole = median(runs.map((r) => r.whole));
const share = median(runs.map((r) => r.page));
const bareWhole = median(runs.map((r) => r.bare.whole));
const part = (key) => median(runs.map((r) => r.parts[key])).toFixed(1);
const barePart = (key) => median(runs.map((r) => r.bare.parts[key])).toFixed(1);
console.log(`where the start goes (medians): program and WebKit to the page's navigation ${part("toNavigation")} ms; ` +
  `navigation to the page's script ${part("toScript")} ms (skeleton answered at ${part("skeletonResponse")} ms); ` +
  `script to skeleton filled ${part("toSkeleton")} ms (its modules evaluated at ${part("toModules")} ms); ` +
  `skeleton filled to first route ${part("toRoute")} ms`);
console.log(`the bare window's start (medians): to the page's navigation ${barePart("toNavigation")} ms; ` +
  `navigation to the page's script ${barePart("toScript")} ms; script to the load's end ${barePart("toLoaded")} ms`);
// The machine's load drifts from one start to the next far more than either
// program differs, so the ratio is the median of each start's ratio to the
// bare start right after it.
const pairRatio = median(runs.map((r) => r.whole / r.bare.whole));
console.log(`process start to first route drawn: ${whole.toFixed(1)} ms; bare GTK/WebKit window, start to the same ` +
  `page loaded: ${bareWhole.toFixed(1)} ms; ratio ${pairRatio.toFixed(3)} (median of each start against its bare ` +
  `start; tracked, the two ending at different points: window_bench compares them at the same painted frame)`);
console.log(`process start to first route drawn (median of ${runs.length} starts): ${whole.toFixed(1)} ms; ` +
  `page's share ${share.toFixed(1)} ms; ratio ${(share / whole).toFixed(3)}`);
console.log(`page's share, script start to first route drawn: ${share.toFixed(1)} ms; goal ${pageShareGoalMs} ms; ` +
  `ratio ${(share / pageShareGoalMs).toFixed(3)}`);
if (olds.length > 0) {
  const quartiles = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    return `${at(0.25).toFixed(3)}–${at(0.75).toFixed(3)}`;
  };
  const pairs = runs.map((r, i) => r.whole / olds[i].whole);
  const sharePairs = runs.map((r, i) => r.page / olds[i].page);
  console.log(`against the old build (${old}), start by start: whole ${median(olds.map((o) => o.whole)).toFixed(1)} → ` +
    `${whole.toFixed(1)} ms, new/old ${median(pairs).toFixed(3)} (quartiles ${quartiles(pairs)}); page's share ` +
    `${median(olds.map((o) => o.page)).toFixed(1)} → ${share.toFixed(1)} ms, new/old ${median(sharePairs).toFixed(3)} ` +
    `(quartiles ${quartiles(sharePairs)}); navigation to the page's script ` +
    `${median(olds.map((o) => o.parts.toScript)).toFixed(1)} → ${part("toScript")} ms; old build against the bare start ` +
    `${median(olds.map((o, i) => o.whole / runs[i].bare.whole)).toFixed(3)}`);
}
const times = await routeChanges();
const change = median(times);
console.log(`route change with the fake bridge, home to the notices (median of ${times.length}): ${change.toFixed(1)} ms; ` +
  `goal ${routeChangeGoalMs} ms; ratio ${(change / routeChangeGoalMs).toFixed(3)}`);
