// Two figures of the batch card and the import card, in chromium, against
// the fake back end and the real one (bench/page/back_end.mjs), each beside
// its goal as a ratio:
// - a list pasted into the batch card read until its check is shown
//   (mapping table, rows built, check answered and drawn), 500 rows, goal
//   150 ms (the real back end reads and checks the pasted text for the
//   document fixture's letter type);
// - the import plan of a pack of 10,000 documents drawn from the
//   inspection's answer, goal 300 ms (the real back end inspects, on a data
//   folder of its own, a pack exported from a book of that many issued
//   invoices copied from one issued for real).
// Each figure is the median of several runs, each in a fresh tab, the two
// back ends taking turns. The short run CI gives every benchmark uses 50
// rows and 500 documents once.
//
//   node bench/page/exchange_bench.mjs [--rows N] [--documents N] [--runs N]
//        [--back-end fake|real|both] [--qv-invoke PATH] [--benchmark_min_time=S]

import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { launchBrowser } from "../../web/test/harness/page.js";
import { copiesOf, copyRows, median, option, replaySetup, servedSide, sidesAsked, smokeRun, startBackEnd } from "./back_end.mjs";

const short = smokeRun();
const rowCount = Number(option("--rows", short ? 50 : 500));
const documentCount = Number(option("--documents", short ? 500 : 10000));
const runs = Number(option("--runs", short ? 1 : 5));
const batchGoalMs = 150;
const planGoalMs = 300;

const profileId = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const type = {
  id: "T1", profile_id: profileId, name: "Invoice", prefix: "INV-", pad: 4, next_number: 1,
  layout: { dir: "ltr", paper: "A4", blocks: [] },
};
const headers = ["Full Name", "E-mail", "Your Ref.", "Address", "Due", "Notes", "Extra"];
const rows = Array.from({ length: rowCount }, (_, i) =>
  [`Customer ${i}`, `c${i}@example.com`, `R-${i}`, `${i} Harbour Road`, "2027-01-31", "Thank you", "x"]);
const pasted = [headers, ...rows].map((row) => row.join(",")).join("\n");
const report = {
  profiles: [{ id: profileId, display_name: "Acme", is_new: false }],
  types: Array.from({ length: 12 }, (_, i) => ({
    id: `T${i}`, profile_id: profileId, name: `Type ${i}`, is_new: false, prefix: `T${i}-`, pad: 4,
    numbering: { device_choice_next_number: 10 + i, after_max_next_number: 400 + i },
  })),
  catalog_lines: Array.from({ length: 200 }, (_, i) => ({ id: `C${i}`, profile_id: profileId, description: `Line ${i}`, is_new: i % 2 === 0 })),
  parties_new: 900, parties_already_present: 100,
  documents: Array.from({ length: documentCount }, (_, i) => ({
    id: `D${i}`, status: i % 50 === 0 ? "duplicate" : i % 3 === 0 ? "already_present" : "new", number_text: `INV-${String(i).padStart(5, "0")}`,
  })),
  payments_new: 5000, payments_already_present: 200,
};

const answers = {
  security_state: { has_pin: false, locked: false, backoff_remaining_secs: 0, biometric_available: false, biometric_enabled: false, biometric_label: "Biometric unlock" },
  get_profile: { id: profileId, display_name: "Acme", paper_size: "A4" },
  missing_builtin_types: [],
  list_types: [type],
  list_signers: [],
  read_batch_list: { headers, rows, delimiter: "," },
  check_batch: [],
  inspect_import: report,
};

// The real side's two data folders: the document fixture's, where the
// batch card runs, and a new one, which inspects a pack of the fixture's
// profile grown to `documentCount` issued invoices (each copy keeping the
// issued PDF of the one it copies).
async function seedReal(work) {
  const fixture = JSON.parse(await readFile(new URL("../../web/test/fixtures/document.json", import.meta.url), "utf8"));
  const book = await startBackEnd();
  await replaySetup(book, fixture);
  const issued = fixture.setup.find((entry) => entry.cmd === "issue_document").args.id;
  const stored = (await book.ask("list_document_rows", { profileId, filter: {}, limit: null })).rows.length;
  await book.sql([
    copiesOf(issued, documentCount - stored, { prefix: "copy", numberPrefix: "INV-" }),
    copyRows("document_pdfs", issued, documentCount - stored, "document_id = 'copy-' || k", { key: "document_id" }),
  ].join("\n"));
  const pack = (await book.ask("export_pack", { profileIds: [profileId], dest: join(work, "books.cvpack") })).path;
  // The machine the pack is restored on has a profile of its own.
  const restore = await startBackEnd();
  const profile = fixture.setup.find((entry) => entry.cmd === "save_profile").args.profile;
  await restore.ask("save_profile", { profile: { ...profile, id: "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a12", display_name: "Other" } });
  await restore.ask("mark_first_run_seen");
  return { book, restore, pack };
}

async function measure(browser, served, route, prepare, run) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  try {
    const tab = await context.newPage();
    await served.prepare(tab, answers);
    await tab.goto(served.url);
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await tab.evaluate((hash) => { location.hash = hash; }, route);
    await prepare(tab);
    return await tab.evaluate(run);
  } finally {
    await context.close();
  }
}

// Clicks, then waits for the drawing to settle: the time runs until the
// frame after the awaited element appears.
const batchRun = async () => {
  const done = () => /ready to issue/.test(document.querySelector(".batch-check")?.textContent ?? "");
  const start = performance.now();
  document.querySelectorAll(".batch-card .button-row button")[1].click();
  while (!done()) await new Promise((resolve) => setTimeout(resolve, 0));
  await new Promise((resolve) => requestAnimationFrame(resolve));
  return performance.now() - start;
};
const planRun = async () => {
  const start = performance.now();
  document.querySelector(".import-block button").click();
  while (!document.querySelector(".import-plan")) await new Promise((resolve) => setTimeout(resolve, 0));
  await new Promise((resolve) => requestAnimationFrame(resolve));
  return performance.now() - start;
};

const sides = sidesAsked();
const work = await mkdtemp(join(tmpdir(), "qv-exchange-bench-"));
const real = sides.includes("real") ? await seedReal(work) : null;
const served = {};
for (const side of sides) served[side] = await servedSide(side, { backEnd: real?.book });
const browser = await launchBrowser();
try {
  const figures = Object.fromEntries(sides.map((side) => [side, { batch: [], plan: [] }]));
  for (let i = 0; i < runs; i += 1) {
    for (const side of i % 2 ? [...sides].reverse() : sides) {
      if (side === "real") served.real.backEnd = real.book;
      figures[side].batch.push(await measure(browser, served[side], "#/types", async (tab) => {
        await tab.waitForSelector(".batch-action");
        await tab.click(".batch-action");
        await tab.fill(".batch-paste", pasted);
      }, batchRun));
      if (side === "real") served.real.backEnd = real.restore;
      figures[side].plan.push(await measure(browser, served[side], "#/settings", async (tab) => {
        await tab.waitForSelector(".import-block button");
        await tab.evaluate((path) => {
          if (window.__fake) window.__fake.queueDialogAnswer("open", path);
          else window.__channel.dialogAnswers.push(path);
        }, real?.pack ?? "/tmp/books.cvpack");
      }, planRun));
    }
  }
  // Where the real plan's time goes: the inspection as the back end
  // answers it, without the page or the way to it.
  const inspection = [];
  if (real) {
    for (let i = 0; i < runs; i += 1) {
      const start = performance.now();
      await real.restore.line("inspect_import", { path: real.pack });
      inspection.push(performance.now() - start);
    }
  }
  for (const side of sides) {
    const batchMs = median(figures[side].batch);
    const planMs = median(figures[side].plan);
    console.log(`batch card, ${rowCount} rows read to checked, ${side} back end (median of ${runs}): ${batchMs.toFixed(1)} ms; goal ${batchGoalMs} ms; ratio ${(batchMs / batchGoalMs).toFixed(3)}`);
    console.log(`import plan, ${documentCount} documents, ${side} back end (median of ${runs}): ${planMs.toFixed(1)} ms; goal ${planGoalMs} ms; ratio ${(planMs / planGoalMs).toFixed(3)}`);
    if (side === "real") {
      const inspectMs = median(inspection);
      console.log(`  of which the inspection's answer, ${documentCount} documents, real back end alone (median of ${runs}): ${inspectMs.toFixed(1)} ms; ratio to the plan ${(inspectMs / planMs).toFixed(3)}; to its goal ${(inspectMs / planGoalMs).toFixed(3)}`);
    }
  }
} finally {
  await browser.close();
  for (const side of sides) await served[side].close();
  await real?.book.close();
  await real?.restore.close();
  await rm(work, { recursive: true, force: true });
}
