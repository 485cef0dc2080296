// The issue path against the fastest peer path, from one run: issuing a
// one-page invoice (twenty rows, a logo, an Arabic line) through
// issue_draft_document, warm (the issuing benchmark's figure, run now),
// against a warm Chromium page, reused, printing the same invoice written as
// HTML to PDF. Goal: the issue path at least 8 times faster. Beside it, the
// engine's own single compile and archival PDF of the invoice against the same
// peer, which bounds what any issue path could reach on this machine.
//
//   node bench/page/peer_print_bench.mjs --issuing PATH [--runs N]
//
// PATH is the issuing benchmark (build/release/bench/issuing_bench).

import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

import { launchBrowser } from "../../web/test/harness/page.js";

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const issuing = option("--issuing", fileURLToPath(new URL("../../build/release/bench/issuing_bench", import.meta.url)));
const runs = Number(option("--runs", 40));
const warmup = 5;
const goal = 8;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The issuing benchmark's warm figures: the issue path, and the engine's
// own single compile and archival PDF of the same invoice beside it (the
// most any issue path could gain on the peer).
function issuePathMs() {
  const args = ["--benchmark_filter=Issue"];
  if (runs < 10) args.push("--benchmark_min_time=0.001");
  const out = spawnSync(issuing, args, { encoding: "utf8" });
  const found = /issue of a one-page invoice, warm: ([0-9.]+) ms; engine's single compile and archival PDF ([0-9.]+) ms/
    .exec(out.stdout ?? "");
  if (out.status !== 0 || !found) {
    console.error(`peer_print_bench: ${issuing} gave no figure\n${out.stdout}\n${out.stderr}`);
    process.exit(1);
  }
  return { issue: Number(found[1]), engine: Number(found[2]) };
}

// A two-by-two PNG, as the issuing benchmark's logo.
const logo =
  "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGM4IScHRAwQCgAfJgQRoo8irwAAAABJRU5ErkJggg==";

function invoiceHtml(n) {
  let rows = "";
  for (let r = 1; r <= 20; r += 1) {
    const text = r === 20 ? `خدمات استشارية للطلب ${n}` : `Consulting service line ${r} for order ${n}`;
    rows += `<tr><td>${r}</td><td dir="auto">${text}</td><td>${r}.00</td><td>12,500.${String(n % 100).padStart(2, "0")}</td>` +
      `<td>${(r * 12500).toLocaleString("en")}.00</td></tr>`;
  }
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Invoice INV-${n}</title><style>
    @page { size: A4; margin: 36pt; }
    body { font-family: "Noto Sans", "Noto Sans Arabic", sans-serif; font-size: 9pt; }
    table { width: 100%; border-collapse: collapse; } td, th { padding: 3pt; text-align: start; }
    td:nth-child(n+3) { text-align: end; } h1 { font-size: 18pt; }
  </style></head><body>
    <header style="display:flex;justify-content:space-between"><img src="${logo}" alt="Logo" width="48">
      <div style="text-align:right"><h1>INVOICE</h1>No. INV-${n}<br>Date 2026-12-01</div></header>
    <p><b>Acme Trading GmbH</b><br>Hauptstrasse 1<br>10115 Berlin<br>VAT DE123456789</p>
    <p>Globex Corporation<br>5 Side Road<br>Springfield</p>
    <table><thead><tr><th>#</th><th>Description</th><th>Qty</th><th>Unit</th><th>Amount</th></tr></thead>
    <tbody>${rows}</tbody></table>
    <p style="text-align:right">Subtotal 2,625,000.00 EUR<br>VAT 19 % 498,750.00 EUR<br><b>Total 3,123,750.00 EUR</b></p>
    <p>Thank you for your business.</p></body></html>`;
}

async function chromiumPrintMs() {
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext()).newPage();
    const times = [];
    for (let i = 0; i < warmup + runs; i += 1) {
      const start = performance.now();
      await page.setContent(invoiceHtml(1000 + i));
      const pdf = await page.pdf({ format: "A4", printBackground: true });
      const ms = performance.now() - start;
      if (pdf.length < 1000) throw new Error("chromium printed no PDF");
      if (i >= warmup) times.push(ms);
    }
    return median(times);
  } finally {
    await browser.close();
  }
}

// The machine's load drifts over the minute each side takes, so the issue
// path is measured just before and just after the peer, and their mean is
// its figure.
const before = issuePathMs();
const peer = await chromiumPrintMs();
const after = issuePathMs();
const issue = (before.issue + after.issue) / 2;
const engine = (before.engine + after.engine) / 2;
console.log(`issue path, one-page invoice, warm: ${issue.toFixed(2)} ms (${before.issue.toFixed(2)} before the peer, ` +
  `${after.issue.toFixed(2)} after); a warm Chromium page reused printing the same ` +
  `invoice: ${peer.toFixed(2)} ms (median of ${runs}); the issue path is ${(peer / issue).toFixed(2)} times faster; ` +
  `goal at least ${goal}; ratio ${(goal / (peer / issue)).toFixed(3)}`);
console.log(`the engine's own single compile and archival PDF of the same invoice: ${engine.toFixed(2)} ms, ` +
  `${(peer / engine).toFixed(2)} times faster than the peer; the issue path keeps ` +
  `${((peer / issue) / (peer / engine)).toFixed(3)} of that`);
