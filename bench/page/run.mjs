// The page's figures, each beside its goal or baseline from the same run:
// the size of the built script against the 735,082 bytes the page is known
// to reach (goal: at most that), and the time from the script's start to
// the filled skeleton in chromium (goal 100 ms), against the fake back end
// and the real one (bench/page/back_end.mjs), the loads of the two taking
// turns. The short run CI gives every benchmark loads each page once.
//
//   node bench/page/run.mjs [--loads N] [--back-end fake|real|both] [--qv-invoke PATH]

import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { buildPage } from "../../web/scripts/build.mjs";
import { inTurn, median, openSides, option, smokeRun } from "./back_end.mjs";

const scriptBaselineBytes = 735082;
const startGoalMs = 100;
const loads = Number(option("--loads", smokeRun() ? 1 : 7));

async function scriptSize() {
  const dir = await mkdtemp(join(tmpdir(), "qv-page-bench-"));
  try {
    const built = await buildPage({ outDir: dir });
    return (await stat(join(dir, built.script))).size;
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// A profile that has seen its first run, so that the page starts to home.
async function seedReal(backEnd) {
  const fixture = JSON.parse(await readFile(new URL("../../web/test/fixtures/document.json", import.meta.url), "utf8"));
  const profile = fixture.setup.find((entry) => entry.cmd === "save_profile");
  await backEnd.ask("save_profile", profile.args);
  await backEnd.ask("mark_first_run_seen");
}

async function startTime(browser, served) {
  const context = await browser.newContext();
  try {
    const tab = await context.newPage();
    await served.prepare(tab);
    await tab.goto(served.url);
    await tab.waitForFunction(() => performance.getEntriesByName("qv-skeleton-filled").length > 0);
    return await tab.evaluate(() => performance.measure("start", "qv-script-start", "qv-skeleton-filled").duration);
  } finally {
    await context.close();
  }
}

const size = await scriptSize();
console.log(`page script: ${size} bytes; baseline ${scriptBaselineBytes} bytes; ratio ${(size / scriptBaselineBytes).toFixed(3)} (goal at most 1)`);

const { sides, served, browser, close } = await openSides(seedReal);
try {
  const times = Object.fromEntries(sides.map((side) => [side, []]));
  for (let i = 0; i < loads; i += 1) {
    for (const side of inTurn(sides, i)) times[side].push(await startTime(browser, served[side]));
  }
  for (const side of sides) {
    const ms = median(times[side]);
    console.log(`script start to filled skeleton, ${side} back end (median of ${loads} loads): ${ms.toFixed(1)} ms; goal ${startGoalMs} ms; ratio ${(ms / startGoalMs).toFixed(3)}`);
  }
} finally {
  await close();
}
