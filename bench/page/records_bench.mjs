// The records screen with many documents, in chromium with the fake bridge:
// its first draw (from the route change to the drawn and laid-out table)
// against a goal of 300 ms, and a sort by Number and one by Party (each
// from the click to the laid-out table, the whole list loaded, before the
// screen has used an idle moment) against a goal of 100 ms, each beside
// its goal as a ratio. The time until the whole list is loaded (the first
// page is drawn before it) is printed beside the first draw's goal too; it
// holds the making of the orders by number and by party, which the screen
// makes as the whole list comes.
//
//   node bench/page/records_bench.mjs [--documents N] [--runs N]
//
// The screen loads the compact rows of `list_document_rows`. Given the
// benchmarks' short-run option (--benchmark_min_time, as CI runs
// every benchmark), it draws 500 documents once.

import { buildTestPage, launchBrowser } from "../../web/test/harness/page.js";
import { servePage } from "../../web/test/harness/server.js";
import { certificateTypeId, invoiceTypeId, manyRows, recordsProfileId, rowList, rowRecord } from "../../web/test/records-rows.js";

const firstDrawGoalMs = 300;
const sortGoalMs = 100;

const short = process.argv.some((arg) => arg.startsWith("--benchmark_min_time"));
function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}
const documents = option("--documents", short ? 500 : 100000);
const runs = option("--runs", short ? 1 : 5);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const answers = {
  list_document_rows: rowList(manyRows(documents).map(rowRecord)),
  list_types: [{ id: invoiceTypeId, name: "Invoice" }, { id: certificateTypeId, name: "Certificate" }],
  list_signers: [{ id: "S1", profile_id: recordsProfileId, name: "Ada Lovelace" }],
  currency_digits: 2,
};

// The screen draws the first rows of a long list at once and the next ones
// as the table is scrolled towards them: the first draw ends when the rows
// fill the list's box (or every row is drawn) and are laid out. The whole
// list is there when the table is no longer marked busy.
async function measure(tab) {
  await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
  const { draw, whole } = await tab.evaluate((count) => new Promise((resolve) => {
    const start = performance.now();
    let draw = null;
    const rows = () => document.querySelectorAll(".records-table tbody tr");
    // The rows fill what can be seen of the list's box: its inside, down to
    // the foot of the window.
    const boxFull = (drawn) => {
      const wrap = document.querySelector(".records .table-wrap");
      const inside = wrap.getBoundingClientRect().top + wrap.clientTop + wrap.clientHeight;
      return drawn[drawn.length - 1].getBoundingClientRect().bottom >= Math.min(inside, innerHeight);
    };
    const watch = new MutationObserver(() => {
      const drawn = rows();
      if (drawn.length === 0) return;
      if (draw === null && (drawn.length >= count || boxFull(drawn))) {
        void document.body.offsetHeight;
        draw = performance.now() - start;
      }
      if (draw === null || document.querySelector(".records-table").hasAttribute("aria-busy")) return;
      watch.disconnect();
      void document.body.offsetHeight;
      resolve({ draw, whole: performance.now() - start });
    });
    watch.observe(document.getElementById("view"), { childList: true, subtree: true, attributes: true, attributeFilter: ["aria-busy"] });
    location.hash = "#/records";
  }), documents);
  // Both sorts in one task, so that no idle moment works out keys between.
  const [byNumber, byParty] = await tab.evaluate(() => [0, 2].map((column) => {
    const header = document.querySelectorAll(".records-table thead th")[column];
    const start = performance.now();
    header.click();
    void document.body.offsetHeight;
    return performance.now() - start;
  }));
  return { draw, whole, byNumber, byParty };
}

const page = await buildTestPage({ minify: true });
const server = await servePage(page.dir);
const browser = await launchBrowser();
try {
  const figures = { draw: [], whole: [], byNumber: [], byParty: [] };
  for (let i = 0; i < runs; i += 1) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const tab = await context.newPage();
    await tab.addInitScript((setup) => {
      window.__fakeSetup = setup;
    }, { answer: answers });
    await tab.goto(server.url);
    const measured = await measure(tab);
    for (const name of Object.keys(figures)) figures[name].push(measured[name]);
    await context.close();
  }
  const line = (what, values, goal) => {
    const ms = median(values);
    console.log(`records screen ${what}, ${documents} documents (median of ${runs}): ${ms.toFixed(1)} ms; goal ${goal} ms; ratio ${(ms / goal).toFixed(3)}`);
  };
  line("first draw", figures.draw, firstDrawGoalMs);
  line("whole list loaded (no goal of its own; beside the first draw's)", figures.whole, firstDrawGoalMs);
  line("sort by number", figures.byNumber, sortGoalMs);
  line("sort by party", figures.byParty, sortGoalMs);
} finally {
  await browser.close();
  await server.close();
  await page.remove();
}
