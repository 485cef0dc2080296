// Three figures of the setup screens in chromium with the fake bridge, each
// beside its goal: the home screen's draw with many open documents in ten
// currencies (50 ms), the same with a profile waiting for 100,000 payments
// (300 ms; the first rows drawn from a first page, the rest of the list
// taken after it and drawn as it is scrolled to; the time until the whole
// list is in is printed beside that goal too), and the
// parties list redrawn for one keystroke of the search over many parties
// (50 ms). A smoke run (--benchmark_min_time below 0.1 s, as CI gives every
// benchmark) uses 50 and 1,000 documents and 200 parties.
//
//   node bench/page/home_bench.mjs [--benchmark_min_time=SECONDS]

import { buildTestPage, launchBrowser } from "../../web/test/harness/page.js";
import { servePage } from "../../web/test/harness/server.js";
import { openRowList } from "../../web/test/home-rows.js";

const goalMs = 50;
const minTime = process.argv.map((arg) => /^--benchmark_min_time=([\d.]+)/.exec(arg)).find(Boolean);
const smoke = minTime !== undefined && Number(minTime[1]) < 0.1;
const documents = smoke ? 50 : 500;
const manyDocuments = smoke ? 1000 : 100000;
const manyGoalMs = 300;
const parties = smoke ? 200 : 2000;
const rounds = smoke ? 3 : 9;

const pid = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const codes = ["EUR", "USD", "GBP", "JPY", "CHF", "SEK", "NOK", "DKK", "CAD", "AUD"];

// The answer of home_overview, whose open documents are short rows sharing
// their parties, dates and currencies.
function summary(count = documents) {
  const open = [];
  for (let i = 0; i < count; i += 1) {
    open.push({
      id: `D${i}`, number_text: `INV-${String(i + 1).padStart(6, "0")}`, party_name: `Customer ${i % 97}`,
      due_date: `2026-${String((i % 12) + 1).padStart(2, "0")}-15`, currency: codes[i % codes.length],
    });
  }
  const currencies = codes.map((code, at) => ({
    code, receivable_minor: 1234567 * (at + 1), overdue_minor: at % 2 ? 0 : 5000, paid_this_month_minor: 99 * at,
  }));
  return { currencies, open: openRowList(open), recurring_ready: [], last_export_days: 3 };
}

function partyList() {
  return Array.from({ length: parties }, (_, i) => ({
    id: `P${i}`, profile_id: pid, name: `Party ${String(i).padStart(5, "0")}`, address: {},
    email: `p${i}@example.com`, phone: `+1 555 ${i}`, archived: i % 10 === 0,
  }));
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const page = await buildTestPage({ minify: true });
const server = await servePage(page.dir);
const browser = await launchBrowser();
try {
  // The home screen's draws, from the route change to its first rows laid
  // out (a long list draws its first 100 at once).
  async function homeDraws(count) {
    const context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
    const tab = await context.newPage();
    await tab.addInitScript((setup) => { window.__fakeSetup = setup; },
      { answer: { home_overview: summary(count), currency_digits: 2, search_parties: partyList() } });
    await tab.goto(server.url);
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    const times = [];
    const wholeTimes = [];
    for (let i = 0; i < rounds; i += 1) {
      await tab.evaluate(() => { location.hash = "#/check"; });
      await tab.waitForFunction(() => !document.querySelector("section.home"));
      const { draw, whole } = await tab.evaluate((rows) => new Promise((resolve) => {
        const start = performance.now();
        let draw = null;
        const done = () => {
          const table = document.querySelector("section.home .data-table");
          if (draw === null && table && table.tBodies[0].rows.length === rows) {
            void document.body.offsetHeight;
            draw = performance.now() - start;
          }
          if (draw === null || table.hasAttribute("aria-busy")) return false;
          void document.body.offsetHeight;
          resolve({ draw, whole: performance.now() - start });
          return true;
        };
        const watch = new MutationObserver(() => { if (done()) watch.disconnect(); });
        watch.observe(document.getElementById("view"), { childList: true, subtree: true, attributes: true, attributeFilter: ["aria-busy"] });
        location.hash = "#/";
      }), Math.min(count, 100));
      times.push(draw);
      wholeTimes.push(whole);
    }
    return { context, tab, ms: median(times), whole: median(wholeTimes) };
  }

  const many = await homeDraws(manyDocuments);
  await many.context.close();
  const { context, tab, ms: home } = await homeDraws(documents);
  console.log(`home draw, ${documents} open documents in ${codes.length} currencies (median of ${rounds}): ${home.toFixed(1)} ms; goal ${goalMs} ms; ratio ${(home / goalMs).toFixed(3)}`);
  console.log(`home first draw, ${manyDocuments} open documents (median of ${rounds}): ${many.ms.toFixed(1)} ms; goal ${manyGoalMs} ms; ratio ${(many.ms / manyGoalMs).toFixed(3)}`);
  console.log(`home whole open list loaded (no goal of its own; beside the first draw's), ${manyDocuments} open documents (median of ${rounds}): ${many.whole.toFixed(1)} ms; goal ${manyGoalMs} ms; ratio ${(many.whole / manyGoalMs).toFixed(3)}`);

  await tab.evaluate((p) => { location.hash = `#/parties/${p}`; }, pid);
  await tab.waitForSelector(".party-table .data-table");
  const keyTimes = [];
  for (let i = 0; i < rounds; i += 1) {
    keyTimes.push(await tab.evaluate((i) => new Promise((resolve) => {
      const area = document.querySelector(".party-table");
      const before = area.firstElementChild;
      const box = document.querySelector(".party-toolbar input[type=search]");
      const start = performance.now();
      const watch = new MutationObserver(() => {
        if (area.firstElementChild && area.firstElementChild !== before) {
          watch.disconnect();
          resolve(performance.now() - start);
        }
      });
      watch.observe(area, { childList: true });
      box.value = "Party".slice(0, (i % 5) + 1);
      box.dispatchEvent(new Event("input", { bubbles: true }));
    }), i));
  }
  const key = median(keyTimes);
  console.log(`parties redraw per keystroke, ${parties} parties (median of ${rounds}): ${key.toFixed(1)} ms; goal ${goalMs} ms; ratio ${(key / goalMs).toFixed(3)}`);
  await context.close();
} finally {
  await browser.close();
  await server.close();
  await page.remove();
}
