// The records screen with many documents, in chromium with the fake bridge:
// its first draw (from the route change to the drawn and laid-out table)
// against a goal of 300 ms, and a sort by Party (the click to the laid-out
// table) against a goal of 100 ms, each beside its goal as a ratio.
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
// fill the list's box (or every row is drawn) and are laid out.
async function measure(tab) {
  await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
  const draw = await tab.evaluate((count) => new Promise((resolve) => {
    const start = performance.now();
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
      if (drawn.length === 0 || (drawn.length < count && !boxFull(drawn))) return;
      watch.disconnect();
      void document.body.offsetHeight;
      resolve(performance.now() - start);
    });
    watch.observe(document.getElementById("view"), { childList: true, subtree: true });
    location.hash = "#/records";
  }), documents);
  const sort = await tab.evaluate(() => {
    const header = document.querySelectorAll(".records-table thead th")[2];
    const start = performance.now();
    header.click();
    void document.body.offsetHeight;
    return performance.now() - start;
  });
  return { draw, sort };
}

const page = await buildTestPage({ minify: true });
const server = await servePage(page.dir);
const browser = await launchBrowser();
try {
  const draws = [];
  const sorts = [];
  for (let i = 0; i < runs; i += 1) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const tab = await context.newPage();
    await tab.addInitScript((setup) => {
      window.__fakeSetup = setup;
    }, { answer: answers });
    await tab.goto(server.url);
    const { draw, sort } = await measure(tab);
    draws.push(draw);
    sorts.push(sort);
    await context.close();
  }
  const draw = median(draws);
  const sort = median(sorts);
  console.log(`records screen first draw, ${documents} documents (median of ${runs}): ${draw.toFixed(1)} ms; goal ${firstDrawGoalMs} ms; ratio ${(draw / firstDrawGoalMs).toFixed(3)}`);
  console.log(`records screen sort by party, ${documents} documents (median of ${runs}): ${sort.toFixed(1)} ms; goal ${sortGoalMs} ms; ratio ${(sort / sortGoalMs).toFixed(3)}`);
} finally {
  await browser.close();
  await server.close();
  await page.remove();
}
