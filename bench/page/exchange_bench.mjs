// Two figures of the batch card and the import card, in chromium with the
// fake bridge, each beside its goal as a ratio:
// - a list read into the batch card until its check is shown (mapping
//   table, rows built, check answered and drawn), 500 rows, goal 150 ms;
// - the import plan of a pack of 10,000 documents drawn from the
//   inspection's answer, goal 300 ms.
// Each figure is the median of several runs, each in a fresh tab.
//
//   node bench/page/exchange_bench.mjs [--rows N] [--documents N] [--runs N]

import { buildTestPage, launchBrowser } from "../../web/test/harness/page.js";
import { servePage } from "../../web/test/harness/server.js";

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}
const rowCount = option("--rows", 500);
const documentCount = option("--documents", 10000);
const runs = option("--runs", 5);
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

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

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

async function measure(browser, url, route, prepare, run) {
  const times = [];
  for (let i = 0; i < runs; i += 1) {
    const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
    const tab = await context.newPage();
    await tab.addInitScript((setup) => { window.__fakeSetup = setup; }, { answer: answers });
    await tab.goto(url);
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await tab.evaluate((hash) => { location.hash = hash; }, route);
    await prepare(tab);
    times.push(await tab.evaluate(run));
    await context.close();
  }
  return median(times);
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
  window.__fake.queueDialogAnswer("open", "/tmp/books.cvpack");
  const start = performance.now();
  document.querySelector(".import-block button").click();
  while (!document.querySelector(".import-plan")) await new Promise((resolve) => setTimeout(resolve, 0));
  await new Promise((resolve) => requestAnimationFrame(resolve));
  return performance.now() - start;
};

const page = await buildTestPage({ minify: true });
const server = await servePage(page.dir);
const browser = await launchBrowser();
try {
  const batchMs = await measure(browser, server.url, "#/types", async (tab) => {
    await tab.waitForSelector(".batch-action");
    await tab.click(".batch-action");
    await tab.fill(".batch-paste", "Full Name");
  }, batchRun);
  console.log(`batch card, ${rowCount} rows read to checked (median of ${runs}): ${batchMs.toFixed(1)} ms; goal ${batchGoalMs} ms; ratio ${(batchMs / batchGoalMs).toFixed(3)}`);
  const planMs = await measure(browser, server.url, "#/settings", async (tab) => {
    await tab.waitForSelector(".import-block button");
  }, planRun);
  console.log(`import plan, ${documentCount} documents (median of ${runs}): ${planMs.toFixed(1)} ms; goal ${planGoalMs} ms; ratio ${(planMs / planGoalMs).toFixed(3)}`);
} finally {
  await browser.close();
  await server.close();
  await page.remove();
}
