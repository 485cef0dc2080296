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
// Then the realistic invoice the issuing benchmark issues after its preview
// (twenty rows at two tax rates, a 1200 x 300 px logo, a payment note and
// notes), printed by Chromium on a reused page and on a new one, against
// that benchmark's cold issue and issue right after its preview. The goals:
// Chromium with a reused page at least 2 times slower than a cold issue and
// at least 3 times slower than an issue right after its preview.
//
//   node bench/page/peer_print_bench.mjs --issuing PATH [--runs N] [--benchmark_min_time=S]
//
// PATH is the issuing benchmark (build/release/bench/issuing_bench). The
// short run CI gives every benchmark prints each invoice three times a side.

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import { fileURLToPath } from "node:url";

import { deflateSync } from "node:zlib";

import { launchBrowser } from "../../web/test/harness/page.js";
import { smokeRun } from "./back_end.mjs";

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const issuing = option("--issuing", fileURLToPath(new URL("../../build/release/bench/issuing_bench", import.meta.url)));
const short = smokeRun();
const runs = Number(option("--runs", short ? 3 : 40));
const warmup = 5;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The issuing benchmark's warm figures: the issue path, the engine's own
// single compile and archival PDF of the same invoice, and the physical
// floor of an issue.
function issuePathMs() {
  const args = ["--benchmark_filter=IssueAgainst|IssueAfterItsPreview"];
  if (short || runs < 10) args.push("--benchmark_min_time=0.001");
  const out = spawnSync(issuing, args, { encoding: "utf8" });
  const found = /issue of a one-page invoice, warm: ([0-9.]+) ms; engine's single compile and archival PDF ([0-9.]+) ms/
    .exec(out.stdout ?? "");
  const floor = /the physical floor \([^)]*\) ([0-9.]+) ms/.exec(out.stdout ?? "");
  const reuse = /issue right after its preview \([^)]*\): ([0-9.]+) ms; a cold issue of a new draft ([0-9.]+) ms/
    .exec(out.stdout ?? "");
  if (out.status !== 0 || !found || !floor || !reuse) {
    console.error(`peer_print_bench: ${issuing} gave no figure\n${out.stdout}\n${out.stderr}`);
    process.exit(1);
  }
  return {
    issue: Number(found[1]), engine: Number(found[2]), floor: Number(floor[1]),
    afterPreview: Number(reuse[1]), cold: Number(reuse[2]),
  };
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

// The issuing benchmark's realistic logo: 1200 x 300 px of 40 x 30 px
// squares, one bit a pixel, stored without compression as it stores it.
function patternPng(w, h) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const rowBytes = Math.ceil(w / 8);
  const raw = Buffer.alloc((rowBytes + 1) * h);
  for (let y = 0; y < h; y += 1) {
    for (let x = 0; x < w; x += 1) {
      if ((Math.floor(x / 40) + Math.floor(y / 30)) % 2) raw[y * (rowBytes + 1) + 1 + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header[8] = 1;
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw, { level: 0 })), chunk("IEND", Buffer.alloc(0)),
  ]);
  return `data:image/png;base64,${png.toString("base64")}`;
}
const realisticLogo = patternPng(1200, 300);

// The realistic invoice as the issuing benchmark makes it: twenty rows at
// 19 % and (every other row) 7 %, the Arabic last row, the big logo, a tax
// summary of both rates, the payment note and the notes.
function realisticInvoiceHtml(n) {
  let rows = "";
  for (let r = 1; r <= 20; r += 1) {
    const text = r === 20 ? `خدمات استشارية للطلب ${n}` : `Consulting service line ${r} for order ${n}`;
    rows += `<tr><td dir="auto">${text}</td><td>${r}</td><td>125.00</td><td>${r % 2 ? 19 : 7}%</td>` +
      `<td>${(r * 125).toFixed(2)}</td></tr>`;
  }
  return invoiceHtml(n)
    .replace(/<img src="[^"]*" alt="Acme Trading logo" width="48">/, `<img src="${realisticLogo}" alt="Acme Trading logo" width="240">`)
    .replace(/<tbody>[\s\S]*<\/tbody>/, `<tbody>${rows}</tbody>`)
    .replace(/<tr><td>19%<\/td><td>262.50<\/td><td>49.90<\/td><\/tr>/,
      "<tr><td>7%</td><td>13750.00</td><td>962.50</td></tr><tr><td>19%</td><td>12500.00</td><td>2375.00</td></tr>")
    .replace(/<tr><td>Net<\/td><td>262.50<\/td><\/tr><tr><td>Tax<\/td><td>49.90<\/td><\/tr>/,
      "<tr><td>Net</td><td>26250.00</td></tr><tr><td>Tax</td><td>3337.50</td></tr>")
    .replace("EUR 312.40", "EUR 29587.50")
    .replace("</body>", "<p>Please pay within 14 days to IBAN DE89 3704 0044 0532 0130 00, BIC COBADEFFXXX.</p>" +
      "<p>Thank you for your business. Goods remain our property until paid in full.</p></body>");
}

const footer = '<div style="font-size:7pt;width:100%;text-align:center;font-family:Noto Sans">' +
  'Page <span class="pageNumber"></span> of <span class="totalPages"></span></div>';
const printOptions = {
  format: "A4", printBackground: true, tagged: true, displayHeaderFooter: true, headerTemplate: "<span></span>",
  footerTemplate: footer,
};

// One invoice printed on `page`; its time in ms and its pages. The
// one-page invoice must print on one page.
async function printOnce(page, html, onePage) {
  const start = performance.now();
  await page.setContent(html);
  const pdf = await page.pdf(printOptions);
  const ms = performance.now() - start;
  if (pdf.length < 1000) throw new Error("chromium printed no PDF");
  const pages = (pdf.toString("latin1").match(/\/Type\s*\/Page[^s]/g) ?? []).length;
  if (pages < 1 || (onePage && pages !== 1)) throw new Error(`chromium printed the invoice on ${pages} pages`);
  return { ms, pages };
}

// Each invoice on a warm page reused and on a new page, in turns.
async function chromiumPrintMs() {
  const browser = await launchBrowser();
  const kinds = { plain: [invoiceHtml, true], realistic: [realisticInvoiceHtml, false] };
  const figures = Object.fromEntries(Object.keys(kinds).map((kind) => [kind, { kept: [], fresh: [], pages: 0 }]));
  try {
    const context = await browser.newContext();
    const reused = await context.newPage();
    for (let i = 0; i < warmup + runs; i += 1) {
      for (const [kind, [html, onePage]] of Object.entries(kinds)) {
        const a = await printOnce(reused, html(1000 + 2 * i), onePage);
        const page = await context.newPage();
        const b = await printOnce(page, html(1001 + 2 * i), onePage);
        await page.close();
        if (i < warmup) continue;
        figures[kind].kept.push(a.ms);
        figures[kind].fresh.push(b.ms);
        figures[kind].pages = a.pages;
      }
    }
    return Object.fromEntries(Object.entries(figures).map(([kind, f]) => [kind, { reused: median(f.kept), fresh: median(f.fresh), pages: f.pages }]));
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
const { plain: peer, realistic } = await chromiumPrintMs();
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
const afterPreview = mean("afterPreview");
const cold = mean("cold");
const chromium = `the realistic invoice (twenty rows at two tax rates, a 1200 x 300 px logo, a payment note and notes) ` +
  `printed by Chromium to a tagged PDF on ${realistic.pages} page(s) (median of ${runs}): a warm page reused ` +
  `${realistic.reused.toFixed(2)} ms`;
console.log(`${chromium}; a cold issue of it ${cold.toFixed(2)} ms; ratio ${(realistic.reused / cold).toFixed(3)} ` +
  `(goal at least 2)`);
console.log(`${chromium}; an issue of it right after its preview ${afterPreview.toFixed(2)} ms; ratio ` +
  `${(realistic.reused / afterPreview).toFixed(3)} (goal at least 3)`);
console.log(`the realistic invoice printed by Chromium on a new page ${realistic.fresh.toFixed(2)} ms; ratio ` +
  `${(realistic.fresh / cold).toFixed(3)} to a cold issue and ${(realistic.fresh / afterPreview).toFixed(3)} to an ` +
  `issue right after its preview (tracked)`);
