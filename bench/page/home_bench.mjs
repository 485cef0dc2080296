// Three figures of the setup screens in chromium, against the fake back
// end and the real one (bench/page/back_end.mjs), each beside its goal: the
// home screen's draw with many open documents in ten currencies (50 ms),
// the same with a profile waiting for 100,000 payments (300 ms; the first
// rows drawn from a first page, the next page asked for and drawn as it is
// scrolled to; the time from the scroll to the next page drawn is printed
// beside that goal too), and the parties list redrawn for one
// keystroke of the search over many parties (50 ms). The real back end
// holds as many open invoices, copied from one issued for real (a data
// folder for each count), and as many parties. The two back ends take
// turns, figure by figure. A smoke run (--benchmark_min_time below 0.1 s,
// as CI gives every benchmark) uses 50 and 1,000 documents and 200 parties.
//
//   node bench/page/home_bench.mjs [--benchmark_min_time=SECONDS]
//        [--back-end fake|real|both] [--qv-invoke PATH]

import { readFile } from "node:fs/promises";

import { launchBrowser } from "../../web/test/harness/page.js";
import { openRowList } from "../../web/test/home-rows.js";
import { copiesOf, copyRows, median, replaySetup, servedSide, sidesAsked, smokeRun, startBackEnd } from "./back_end.mjs";

const goalMs = 50;
const smoke = smokeRun();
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

// The document fixture's profile with `count` open invoices in the ten
// currencies (its own issued invoice among them) and, when asked, the
// parties the search runs over (one in ten archived).
async function seedReal(count, { withParties }) {
  const backEnd = await startBackEnd();
  const fixture = JSON.parse(await readFile(new URL("../../web/test/fixtures/document.json", import.meta.url), "utf8"));
  await replaySetup(backEnd, fixture);
  const issued = fixture.setup.find((entry) => entry.cmd === "issue_document").args.id;
  const currency = `currency = CASE k % ${codes.length} ${codes.map((code, at) => `WHEN ${at} THEN '${code}'`).join(" ")} END`;
  await backEnd.sql(copiesOf(issued, count - 1, { prefix: "open", numberPrefix: "INV-", also: currency }));
  if (withParties) {
    const party = fixture.setup.find((entry) => entry.cmd === "save_party").args.party.id;
    await backEnd.sql(copyRows("counterparties", party, parties, [
      "id = 'party-' || k", "name = 'Party ' || printf('%05d', k)", "email = 'p' || k || '@example.com'",
      "phone = '+1 555 ' || k", "archived = (k % 10 = 0)",
    ].join(", ")));
  }
  return backEnd;
}

const sides = sidesAsked();
const backEnds = sides.includes("real")
  ? { [manyDocuments]: await seedReal(manyDocuments, { withParties: false }), [documents]: await seedReal(documents, { withParties: true }) }
  : {};
const served = {};
for (const side of sides) served[side] = await servedSide(side, { backEnd: backEnds[documents] });
const browser = await launchBrowser();
try {
  // The home screen's draws, from the route change to its first rows laid
  // out (a long list draws its first 100 at once).
  async function homeDraws(side, count) {
    if (side === "real") served.real.backEnd = backEnds[count];
    const context = await browser.newContext({ viewport: { width: 1200, height: 900 } });
    const tab = await context.newPage();
    await served[side].prepare(tab, { home_overview: summary(count), currency_digits: 2, search_parties: partyList() });
    await tab.goto(served[side].url);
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
          if (draw === null) return false;
          resolve({ draw });
          return true;
        };
        const watch = new MutationObserver(() => { if (done()) watch.disconnect(); });
        watch.observe(document.getElementById("view"), { childList: true, subtree: true });
        location.hash = "#/";
      }), Math.min(count, 100));
      times.push(draw);
      // The next page, from the scroll to its rows laid out.
      if (count > 100) {
        wholeTimes.push(await tab.evaluate(() => new Promise((resolve) => {
          const body = document.querySelector("section.home .data-table tbody");
          const start = performance.now();
          const watch = new MutationObserver(() => {
            if (body.rows.length < 200) return;
            watch.disconnect();
            void document.body.offsetHeight;
            resolve(performance.now() - start);
          });
          watch.observe(body, { childList: true });
          body.rows[body.rows.length - 1].scrollIntoView();
        })));
      }
    }
    return { context, tab, ms: median(times), next: wholeTimes.length > 0 ? median(wholeTimes) : 0 };
  }

  // The parties list redrawn for a keystroke of its search.
  async function partyKeys(tab) {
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
    return median(keyTimes);
  }

  const figures = {};
  for (const side of sides) {
    const many = await homeDraws(side, manyDocuments);
    await many.context.close();
    figures[side] = { many };
  }
  for (const side of [...sides].reverse()) {
    const small = await homeDraws(side, documents);
    figures[side].home = small.ms;
    figures[side].key = await partyKeys(small.tab);
    await small.context.close();
  }
  for (const side of sides) {
    const { home, many, key } = figures[side];
    const at = `${side} back end (median of ${rounds})`;
    console.log(`home draw, ${documents} open documents in ${codes.length} currencies, ${at}: ${home.toFixed(1)} ms; goal ${goalMs} ms; ratio ${(home / goalMs).toFixed(3)}`);
    console.log(`home first draw, ${manyDocuments} open documents, ${at}: ${many.ms.toFixed(1)} ms; goal ${manyGoalMs} ms; ratio ${(many.ms / manyGoalMs).toFixed(3)}`);
    console.log(`home open list's next page drawn as scrolled to (beside the first draw's goal), ${manyDocuments} open documents, ${at}: ${many.next.toFixed(1)} ms; goal ${manyGoalMs} ms; ratio ${(many.next / manyGoalMs).toFixed(3)}`);
    console.log(`parties redraw per keystroke, ${parties} parties, ${at}: ${key.toFixed(1)} ms; goal ${goalMs} ms; ratio ${(key / goalMs).toFixed(3)}`);
  }
} finally {
  await browser.close();
  for (const side of sides) await served[side].close();
  for (const backEnd of Object.values(backEnds)) await backEnd.close();
}
