// The records screen with many documents, in chromium, against the fake
// back end and the real one (bench/page/back_end.mjs; a book of that many
// issued invoices copied from one issued for real): its first draw (from
// the route change to the drawn and laid-out table) against a goal of
// 300 ms, a sort by Number and one by Party (each from the click to the
// back end's first page in the new order drawn and laid out) against a
// goal of 100 ms, and the last page from the pager's Last rows (the click
// to the page drawn) against a goal of 200 ms, each beside its goal as a
// ratio. The two back ends take turns, a tab each.
//
//   node bench/page/records_bench.mjs [--documents N] [--runs N]
//        [--back-end fake|real|both] [--qv-invoke PATH]
//
// The screen asks `list_document_page` for a page at a time (the fake cuts
// it from its `list_document_rows` answer, in an order it works out once,
// so its sorts are tracked and its last page has its goal). Given the
// benchmarks' short-run option (--benchmark_min_time, as CI runs
// every benchmark), it draws 500 documents once.

import { readFile } from "node:fs/promises";

import { certificateTypeId, invoiceTypeId, manyRows, recordsProfileId, rowList, rowRecord } from "../../web/test/records-rows.js";
import { copiesOf, inTurn, median, openSides, option, replaySetup, smokeRun } from "./back_end.mjs";

const firstDrawGoalMs = 300;
const sortGoalMs = 100;
const lastPageGoalMs = 200;

const short = smokeRun();
const documents = Number(option("--documents", short ? 500 : 100000));
const runs = Number(option("--runs", short ? 1 : 5));

const answers = {
  list_document_rows: rowList(manyRows(documents).map(rowRecord)),
  list_types: [{ id: invoiceTypeId, name: "Invoice" }, { id: certificateTypeId, name: "Certificate" }],
  list_signers: [{ id: "S1", profile_id: recordsProfileId, name: "Ada Lovelace" }],
  currency_digits: 2,
};

// The screen draws the first page of a long list and asks for the next as
// the table is scrolled towards it: the first draw ends when the rows fill
// the list's box (or every row is drawn), the table is no longer marked
// busy and the rows are laid out.
async function measure(tab) {
  await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
  const draw = await tab.evaluate((count) => new Promise((resolve) => {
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
      if (document.querySelector(".records-table").hasAttribute("aria-busy")) return;
      if (draw === null && (drawn.length >= count || boxFull(drawn))) {
        void document.body.offsetHeight;
        draw = performance.now() - start;
        watch.disconnect();
        resolve(draw);
      }
    });
    watch.observe(document.getElementById("view"), { childList: true, subtree: true, attributes: true, attributeFilter: ["aria-busy"] });
    location.hash = "#/records";
  }), documents);
  // From a click to the answer drawn: the table no longer marked busy and
  // its rows drawn anew, then laid out.
  const answered = (selector) => tab.evaluate((target) => new Promise((resolve) => {
    const table = document.querySelector(".records-table");
    const start = performance.now();
    let drawn = false;
    const watch = new MutationObserver((records) => {
      if (records.some((record) => record.type === "childList" && record.target === table.tBodies[0])) drawn = true;
      if (!drawn || table.hasAttribute("aria-busy")) return;
      watch.disconnect();
      void document.body.offsetHeight;
      resolve(performance.now() - start);
    });
    watch.observe(table, { attributes: true, attributeFilter: ["aria-busy"], childList: true, subtree: true });
    document.querySelector(target).click();
  }), selector);
  const byNumber = await answered(".records-table thead th:nth-child(1)");
  const byParty = await answered(".records-table thead th:nth-child(3)");
  const lastPage = await answered(".records-pager button:nth-of-type(4)");
  return { draw, byNumber, byParty, lastPage };
}

// The document fixture's profile and its issued invoice, copied until the
// profile holds `documents`; one copy in 53 is void.
async function seedReal(backEnd) {
  const fixture = JSON.parse(await readFile(new URL("../../web/test/fixtures/document.json", import.meta.url), "utf8"));
  await replaySetup(backEnd, fixture);
  const stored = (await backEnd.ask("list_document_rows", { profileId: recordsProfileId, filter: {}, limit: null })).rows.length;
  const issued = fixture.setup.find((entry) => entry.cmd === "issue_document").args.id;
  await backEnd.sql(copiesOf(issued, documents - stored, {
    prefix: "copy", numberPrefix: "INV-", also: "status = CASE WHEN k % 53 = 52 THEN 'void' ELSE status END",
  }));
}

const { sides, served, browser, close } = await openSides(seedReal);
try {
  const figures = {};
  for (let i = 0; i < runs; i += 1) {
    for (const side of inTurn(sides, i)) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
      const tab = await context.newPage();
      await served[side].prepare(tab, answers);
      await tab.goto(served[side].url);
      const measured = await measure(tab);
      for (const [name, value] of Object.entries(measured)) ((figures[side] ??= {})[name] ??= []).push(value);
      await context.close();
    }
  }
  for (const side of sides) {
    const line = (what, values, goal, tracked = false) => {
      const ms = median(values);
      const against = tracked
        ? `${goal} ms with the program; ratio ${(ms / goal).toFixed(3)} (tracked: the fake sorts its whole list in script the first time an order is asked, where the program reads an index)`
        : `goal ${goal} ms; ratio ${(ms / goal).toFixed(3)}`;
      console.log(`records screen ${what}, ${documents} documents, ${side} back end (median of ${runs}): ${ms.toFixed(1)} ms; ${against}`);
    };
    const f = figures[side];
    line("first draw", f.draw, firstDrawGoalMs);
    line("sort by number", f.byNumber, sortGoalMs, side === "fake");
    line("sort by party", f.byParty, sortGoalMs, side === "fake");
    line("last page (sorted by party)", f.lastPage, lastPageGoalMs);
  }
} finally {
  await close();
}
