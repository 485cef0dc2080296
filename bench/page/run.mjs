// The page's two figures, each beside its baseline from the same run:
// the size of the built script against the 735,082 bytes the page is known
// to reach, and the time from the script's start to the filled skeleton in
// chromium with the fake bridge against a goal of 100 ms.
//
//   node bench/page/run.mjs [--loads N]

import { mkdtemp, readdir, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { buildPage } from "../../web/scripts/build.mjs";
import { buildTestPage, launchBrowser } from "../../web/test/harness/page.js";
import { servePage } from "../../web/test/harness/server.js";

const scriptBaselineBytes = 735082;
const startGoalMs = 100;

const loadsAt = process.argv.indexOf("--loads");
const loads = loadsAt > 0 ? Number(process.argv[loadsAt + 1]) : 7;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

async function scriptSize() {
  const dir = await mkdtemp(join(tmpdir(), "qv-page-bench-"));
  try {
    const built = await buildPage({ outDir: dir });
    return (await stat(join(dir, built.script))).size;
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

async function startTimes() {
  const page = await buildTestPage({ minify: true });
  const server = await servePage(page.dir);
  const browser = await launchBrowser();
  try {
    const times = [];
    for (let i = 0; i < loads; i += 1) {
      const context = await browser.newContext();
      const tab = await context.newPage();
      await tab.goto(server.url);
      await tab.waitForFunction(() => performance.getEntriesByName("qv-skeleton-filled").length > 0);
      times.push(await tab.evaluate(() => performance.measure("start", "qv-script-start", "qv-skeleton-filled").duration));
      await context.close();
    }
    return times;
  } finally {
    await browser.close();
    await server.close();
    await page.remove();
  }
}

const size = await scriptSize();
console.log(`page script: ${size} bytes; baseline ${scriptBaselineBytes} bytes; ratio ${(size / scriptBaselineBytes).toFixed(3)}`);
const times = await startTimes();
const ms = median(times);
console.log(`script start to filled skeleton (median of ${times.length} loads): ${ms.toFixed(1)} ms; goal ${startGoalMs} ms; ratio ${(ms / startGoalMs).toFixed(3)}`);
