// The issue path against its physical floor and against the peers a user
// would pick instead, from one run: issuing a one-page invoice (twenty rows,
// a logo, an Arabic line, a tax summary, a page footer, tagged archival PDF)
// through issue_draft_document, warm, and the floor beside it (the engine's
// one compile with its probe query and archival PDF, the file's sync, one
// commit: the issuing benchmark's figures, run now), against the same
// invoice written as HTML (the same logo, rows, tax summary and footer)
// printed to a tagged PDF by Chromium, once on a warm page reused and once
// on a new page each time. Every figure is given as a ratio to the floor;
// the peers are tracked, not a goal.
//
//   node bench/page/peer_print_bench.mjs --issuing PATH [--runs N]
//
// PATH is the issuing benchmark (build/release/bench/issuing_bench).

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { fileURLToPath } from "node:url";

import { launchBrowser } from "../../web/test/harness/page.js";

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const issuing = option("--issuing", fileURLToPath(new URL("../../build/release/bench/issuing_bench", import.meta.url)));
const runs = Number(option("--runs", 40));
const warmup = 5;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The issuing benchmark's warm figures: the issue path, the engine's own
// single compile and archival PDF of the same invoice, and the physical
// floor of an issue.
function issuePathMs() {
  const args = ["--benchmark_filter=IssueAgainst"];
  if (runs < 10) args.push("--benchmark_min_time=0.001");
  const out = spawnSync(issuing, args, { encoding: "utf8" });
  const found = /issue of a one-page invoice, warm: ([0-9.]+) ms; engine's single compile and archival PDF ([0-9.]+) ms/
    .exec(out.stdout ?? "");
  const floor = /the physical floor \([^)]*\) ([0-9.]+) ms/.exec(out.stdout ?? "");
  if (out.status !== 0 || !found || !floor) {
    console.error(`peer_print_bench: ${issuing} gave no figure\n${out.stdout}\n${out.stderr}`);
    process.exit(1);
  }
  return { issue: Number(found[1]), engine: Number(found[2]), floor: Number(floor[1]) };
}

// A two-by-two PNG, as the issuing benchmark's logo.
const logo =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGM4IScHRAwQCgAfJgQRoo8irwAAAABJRU5ErkJggg==";

function invoiceHtml(n) {
  let rows = "";
  for (let r = 1; r <= 20; r += 1) {
    const text = r === 20 ? `خدمات استشارية للطلب ${n}` : `Consulting service line ${r} for order ${n}`;
    rows += `<tr><td dir="auto">${text}</td><td>${r}</td><td>1.25</td><td>19%</td>` +
      `<td>${(r * 1.25).toFixed(2)}</td></tr>`;
  }
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>INV-${n}</title>
    <meta name="keywords" content="Quorvane, quorvane-ref:${n}"><style>
    @page { size: A4; margin: 36pt 36pt 48pt; }
    body { font-family: "Noto Sans", "Noto Sans Arabic", sans-serif; font-size: 9pt; }
    table { width: 100%; border-collapse: collapse; } td, th { padding: 1.5pt 3pt; text-align: start; }
    td:nth-child(n+2), th:nth-child(n+2) { text-align: end; } h1 { font-size: 24pt; margin: 0; }
    .lines td { border-bottom: 0.5pt solid #ccc; } .lines th { border-bottom: 1pt solid #000; }
    .end { display: flex; justify-content: space-between; margin-top: 12pt; } .end table { width: 45%; }
  </style></head><body>
    <header style="display:flex;justify-content:space-between"><img src="${logo}" alt="Acme Trading logo" width="48">
      <div style="text-align:right"><h1>Invoice</h1>No. INV-${n}<br>Date 2026-12-01</div></header>
    <p><b>Acme Trading</b><br>Acme Trading GmbH<br>Hauptstrasse 1<br>Berlin<br>Tax ID: DE123456789</p>
    <p><b>Bill to</b><br>Globex Corporation<br>5 Side Road<br>Springfield</p>
    <table class="lines"><thead><tr><th>Description</th><th>Qty</th><th>Unit price</th><th>Tax</th><th>Amount</th></tr>
    </thead><tbody>${rows}</tbody></table>
    <div class="end"><table><caption style="text-align:start"><b>Tax summary</b></caption>
      <tr><th>Rate</th><th>Net</th><th>Tax</th></tr><tr><td>19%</td><td>262.50</td><td>49.90</td></tr></table>
      <table><tr><td>Net</td><td>262.50</td></tr><tr><td>Tax</td><td>49.90</td></tr>
      <tr><td><b>Total</b></td><td><b>EUR 312.40</b></td></tr></table></div>
    </body></html>`;
}

const footer = '<div style="font-size:7pt;width:100%;text-align:center;font-family:Noto Sans">' +
  'Page <span class="pageNumber"></span> of <span class="totalPages"></span></div>';
const printOptions = {
  format: "A4", printBackground: true, tagged: true, displayHeaderFooter: true, headerTemplate: "<span></span>",
  footerTemplate: footer,
};

// One invoice printed on `page`; its time in ms. The print must be one page.
async function printOnce(page, n) {
  const start = performance.now();
  await page.setContent(invoiceHtml(n));
  const pdf = await page.pdf(printOptions);
  const ms = performance.now() - start;
  if (pdf.length < 1000) throw new Error("chromium printed no PDF");
  const pages = (pdf.toString("latin1").match(/\/Type\s*\/Page[^s]/g) ?? []).length;
  if (pages !== 1) throw new Error(`chromium printed the invoice on ${pages} pages`);
  return ms;
}

// A warm page reused, and a new page for each invoice, in turns.
async function chromiumPrintMs() {
  const browser = await launchBrowser();
  try {
    const context = await browser.newContext();
    const reused = await context.newPage();
    const kept = [];
    const fresh = [];
    for (let i = 0; i < warmup + runs; i += 1) {
      const a = await printOnce(reused, 1000 + 2 * i);
      const page = await context.newPage();
      const b = await printOnce(page, 1001 + 2 * i);
      await page.close();
      if (i >= warmup) {
        kept.push(a);
        fresh.push(b);
      }
    }
    return { reused: median(kept), fresh: median(fresh) };
  } finally {
    await browser.close();
  }
}

// The machine's load drifts over the minute each side takes, so the issue
// path is measured just before and just after the peer, and their mean is
// its figure.
const load = () => fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(", ");
console.log(`load average before: ${load()}`);
const before = issuePathMs();
const peer = await chromiumPrintMs();
const after = issuePathMs();
console.log(`load average after: ${load()}`);
const mean = (key) => (before[key] + after[key]) / 2;
const issue = mean("issue");
const engine = mean("engine");
const floor = mean("floor");
console.log(`issue path, one-page invoice, warm: ${issue.toFixed(2)} ms (${before.issue.toFixed(2)} before the peer, ` +
  `${after.issue.toFixed(2)} after); its physical floor ${floor.toFixed(2)} ms; ratio ${(issue / floor).toFixed(3)} ` +
  `(goal at most 1.15)`);
console.log(`the same invoice as HTML printed by Chromium to a tagged PDF (median of ${runs}): a warm page reused ` +
  `${peer.reused.toFixed(2)} ms, ratio ${(peer.reused / floor).toFixed(3)} to the floor and ` +
  `${(peer.reused / issue).toFixed(2)} times the issue path; a new page ${peer.fresh.toFixed(2)} ms, ratio ` +
  `${(peer.fresh / floor).toFixed(3)} to the floor and ${(peer.fresh / issue).toFixed(2)} times the issue path ` +
  `(tracked, not a goal)`);
console.log(`the engine's own single compile and archival PDF of the same invoice: ${engine.toFixed(2)} ms, ` +
  `${(peer.reused / engine).toFixed(2)} times faster than the reused peer page`);
