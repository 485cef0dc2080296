// The issue path against the peer a user would pick instead, on the same
// invoice and in the same run: the two-page invoice the issuing benchmark
// issues (twenty rows with units, a discount on every fourth, two tax rates,
// a 1200 x 300 px logo, the party's tax ID and e-mail, a payment note and
// notes), written as HTML and printed to a tagged PDF by Chromium, on a warm
// page reused and on a new page each time.
//
// Before timing, one issue's PDF and Chromium's PDF of the same invoice are
// compared and the run stops when they differ: the same page count, the
// logo drawn at the same size and in the same pixels and encoding from the
// same stored bytes, and the same
// words (numbers counted as numbers, since each round's invoice has its
// own order number). Then the rounds: in each, the issuing benchmark (run
// as a server reading one request a line) issues a new draft cold and a new
// draft right after its preview, and measures the physical floor (the
// engine's one exchange, the file's sync, one commit) and the engine's
// exchange right after a preview; Chromium prints once on each page. Which
// side goes first alternates, so that a change in load falls on both.
//
// Goal: Chromium with a reused page at least 5 times slower than an issue
// right after its preview, beside the bound the engine's own work and the
// storage floor put on that ratio. Chromium against a cold issue, and the
// new page, are printed without a goal.
//
//   node bench/page/peer_print_bench.mjs --issuing PATH [--runs N] [--benchmark_min_time=S]
//
// PATH is the issuing benchmark (build/release/bench/issuing_bench). The
// short run CI gives every benchmark runs three rounds.

import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

import { launchBrowser } from "../../web/test/harness/page.js";
import { smokeRun } from "./back_end.mjs";

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const issuing = option("--issuing", fileURLToPath(new URL("../../build/release/bench/issuing_bench", import.meta.url)));
const short = smokeRun();
const runs = Number(option("--runs", short ? 3 : 40));
const warmup = short ? 1 : 5;
const reusedGoal = 5;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const load = () => fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(", ");
const fail = (message) => {
  console.error(`peer_print_bench: ${message}`);
  process.exit(1);
};

// The issuing benchmark as a server: one request a line, one answer a line.
function issuingServer() {
  const child = spawn(issuing, ["--rounds-on-stdin"], { stdio: ["pipe", "pipe", "inherit"] });
  child.on("error", (error) => fail(`${issuing} did not start: ${error.message}`));
  const lines = readline.createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  return {
    async ask(request) {
      child.stdin.write(`${request}\n`);
      const { value, done } = await lines.next();
      if (done || value === "failed") fail(`${issuing} failed on "${request}"`);
      return value;
    },
    close() {
      child.stdin.end("\n");
    },
  };
}

const tool = (name, args) => {
  const out = spawnSync(name, args, { encoding: "utf8" });
  if (out.status !== 0) fail(`${name} ${args.join(" ")} failed: ${out.stderr}`);
  return out.stdout;
};
const pageCount = (file) => Number(/^Pages:\s+(\d+)/m.exec(tool("pdfinfo", [file]))?.[1] ?? 0);
// The one image of a PDF: its pixels, its drawn size in pt and its colour.
function pdfImage(file) {
  const rows = tool("pdfimages", ["-list", file]).split("\n").slice(2).filter((row) => row.trim() !== "");
  if (rows.length !== 1) fail(`${file} holds ${rows.length} images, not the one logo`);
  const [, , , w, h, color, , bpc, enc, , , , xppi, yppi] = rows[0].trim().split(/\s+/);
  return {
    pixels: `${w} x ${h}`, widthPt: (Number(w) / Number(xppi)) * 72, heightPt: (Number(h) / Number(yppi)) * 72,
    kind: `${color} ${bpc} bit ${enc}`,
  };
}
// The words of a PDF's text, each number as "#" and the marks of direction
// dropped, as a sorted list without repeats.
function pdfWords(file) {
  const text = tool("pdftotext", [file, "-"]).replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, "");
  return [...new Set(text.split(/\s+/).filter(Boolean).map((w) => w.replace(/\d[\d.,]*/g, "#")))].sort();
}

const money = (cents) => (cents / 100).toLocaleString("en-US", { minimumFractionDigits: 2, maximumFractionDigits: 2 });

// The invoice as the issuing benchmark's draft `n` fills it, in the order
// and with the labels the program prints.
function invoiceHtml(n, logo) {
  const price = 12500 + (n % 100);
  let rows = "";
  let subtotal = 0;
  let discount = 0;
  const byRate = { 7: 0, 19: 0 };
  for (let r = 1; r <= 20; r += 1) {
    const rate = r % 2 === 0 ? 7 : 19;
    const gross = r * price;
    const off = r % 4 === 0 ? Math.round(gross * 0.05) : 0;
    subtotal += gross;
    discount += off;
    byRate[rate] += gross - off;
    const text = r === 20 ? `خدمات استشارية للطلب ${n}` : `Consulting service line ${r} for order ${n}`;
    rows += `<tr><td dir="auto">${text}</td><td>${r}</td><td>h</td><td>${money(price)}</td>` +
      `<td>${off ? "5%" : ""}</td><td>${rate}%</td><td>${money(gross - off)}</td></tr>`;
  }
  const tax = { 7: Math.round(byRate[7] * 0.07), 19: Math.round(byRate[19] * 0.19) };
  const net = subtotal - discount;
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Invoice INV-${n}</title>
    <meta name="keywords" content="Quorvane, quorvane-ref:${n}"><style>
    @page { size: A4; margin: 42pt 36pt 48pt; }
    body { font-family: "Noto Sans", "Noto Sans Arabic", sans-serif; font-size: 9pt; margin: 0; }
    table { width: 100%; border-collapse: collapse; } td, th { padding: 4pt 3pt; text-align: start; }
    td:nth-child(n+2), th:nth-child(n+2) { text-align: end; } h1 { font-size: 24pt; margin: 0; }
    .lines td { border-bottom: 0.5pt solid #ccc; padding: 6pt 3pt; } .lines th { border-bottom: 1pt solid #000; }
    .lines tr { break-inside: avoid; }
    .parties { display: flex; justify-content: space-between; margin: 18pt 0 36pt; } .parties p { margin: 0; }
    .end { display: flex; justify-content: space-between; margin-top: 24pt; } .end table { width: 45%; }
    h2 { font-size: 10pt; margin: 18pt 0 4pt; }
  </style></head><body>
    <header style="display:flex;justify-content:space-between;align-items:start">
      <img src="${logo.url}" alt="Acme Trading logo" style="width:${logo.widthPt}pt;height:${logo.heightPt}pt">
      <div style="text-align:right"><h1>Invoice</h1>No. INV-${n}<br>Date 2026-12-01</div></header>
    <div class="parties"><p><b>Acme Trading</b><br>Acme Trading GmbH<br>Hauptstrasse 1<br>Berlin<br>Tax ID: DE123456789</p>
    <p><b>Bill to</b><br>Globex Corporation<br>5 Side Road<br>Springfield<br>Tax ID: US-98-7654321<br>
      accounts@globex.example</p></div>
    <table class="lines"><thead><tr><th>Description</th><th>Qty</th><th>Unit</th><th>Unit price</th><th>Discount</th>
      <th>Tax</th><th>Amount</th></tr></thead><tbody>${rows}</tbody></table>
    <div class="end"><table><caption style="text-align:start"><b>Tax summary</b></caption>
      <tr><th>Rate</th><th>Net</th><th>Tax</th></tr>
      <tr><td>7%</td><td>${money(byRate[7])}</td><td>${money(tax[7])}</td></tr>
      <tr><td>19%</td><td>${money(byRate[19])}</td><td>${money(tax[19])}</td></tr></table>
      <table><tr><td>Subtotal</td><td>${money(subtotal)}</td></tr><tr><td>Discount</td><td>-${money(discount)}</td></tr>
      <tr><td>Net</td><td>${money(net)}</td></tr><tr><td>Tax</td><td>${money(tax[7] + tax[19])}</td></tr>
      <tr><td><b>Total</b></td><td><b>EUR ${money(net + tax[7] + tax[19])}</b></td></tr></table></div>
    <h2>Payment</h2><p>Please pay within 14 days to IBAN DE89 3704 0044 0532 0130 00, BIC COBADEFFXXX.</p>
    <h2>Notes</h2><p>Thank you for your business. Goods remain our property until paid in full.</p>
    </body></html>`;
}

const printOptions = (n) => ({
  format: "A4", printBackground: true, tagged: true, displayHeaderFooter: true,
  headerTemplate: '<div style="font-size:7pt;width:100%;text-align:right;margin-right:36pt;font-family:Noto Sans">' +
    `INV-${n} · Globex Corporation</div>`,
  footerTemplate: '<div style="font-size:7pt;width:100%;text-align:center;font-family:Noto Sans">' +
    'Page <span class="pageNumber"></span> of <span class="totalPages"></span></div>',
});

// One invoice printed on `page`: its time in ms and its bytes.
async function printOnce(page, n, logo) {
  const start = performance.now();
  await page.setContent(invoiceHtml(n, logo));
  const pdf = await page.pdf(printOptions(n));
  const ms = performance.now() - start;
  if (pdf.length < 1000) fail("chromium printed no PDF");
  return { ms, pdf };
}

// The program's PDF and Chromium's of the same invoice, compared; the run
// stops when they differ.
async function compareInvoices(server, page, dir) {
  await server.ask(`sample ${dir}`);
  const issued = path.join(dir, "issued.pdf");
  const ours = pdfImage(issued);
  const stored = fs.readFileSync(path.join(dir, "logo.png"));
  const logo = { url: `data:image/png;base64,${stored.toString("base64")}`, widthPt: ours.widthPt, heightPt: ours.heightPt };
  const printed = path.join(dir, "chromium.pdf");
  fs.writeFileSync(printed, (await printOnce(page, 500000, logo)).pdf);
  const theirs = pdfImage(printed);
  const pages = [pageCount(issued), pageCount(printed)];
  if (pages[0] !== pages[1]) fail(`the program issues ${pages[0]} pages, chromium prints ${pages[1]}`);
  if (Math.abs(ours.widthPt - theirs.widthPt) > 0.5 || Math.abs(ours.heightPt - theirs.heightPt) > 0.5) {
    fail(`the logo is ${ours.widthPt.toFixed(1)} x ${ours.heightPt.toFixed(1)} pt in the program's PDF, ` +
      `${theirs.widthPt.toFixed(1)} x ${theirs.heightPt.toFixed(1)} pt in chromium's`);
  }
  if (ours.pixels !== theirs.pixels || ours.kind !== theirs.kind) {
    fail(`the logo is ${ours.pixels} px, ${ours.kind} in the program's PDF, ${theirs.pixels} px, ${theirs.kind} in chromium's`);
  }
  const [a, b] = [pdfWords(issued), pdfWords(printed)];
  const only = (x, y) => x.filter((w) => !y.includes(w));
  if (only(a, b).length || only(b, a).length) {
    fail(`the words differ: only the program's ${JSON.stringify(only(a, b))}, only chromium's ${JSON.stringify(only(b, a))}`);
  }
  console.log(`the same invoice on both sides (checked): ${pages[0]} pages each; the logo's stored ${stored.length} ` +
    `bytes drawn at ${ours.widthPt.toFixed(1)} x ${ours.heightPt.toFixed(1)} pt (${ours.pixels} px, ${ours.kind} in ` +
    `the program's PDF; ${theirs.widthPt.toFixed(1)} x ${theirs.heightPt.toFixed(1)} pt, ${theirs.pixels} px, ` +
    `${theirs.kind} in chromium's); ${a.length} distinct words alike`);
  return logo;
}

const figures = { cold: [], afterPreview: [], floor: [], storage: [], engineAfterPreview: [], reused: [], fresh: [] };
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "qv-peer-print-"));
const server = issuingServer();
const browser = await launchBrowser();
console.log(`load average before: ${load()}`);
try {
  const context = await browser.newContext();
  const reused = await context.newPage();
  const logo = await compareInvoices(server, reused, dir);
  const program = async () => {
    const answer = await server.ask(`round ${figures.cold.length}`);
    return Object.fromEntries([...answer.matchAll(/(\w+)=([0-9.]+)/g)].map(([, k, v]) => [k, Number(v)]));
  };
  const chromium = async (n) => {
    const kept = await printOnce(reused, n, logo);
    const page = await context.newPage();
    const fresh = await printOnce(page, n + 1, logo);
    await page.close();
    return { reused: kept.ms, fresh: fresh.ms };
  };
  for (let i = 0; i < warmup + runs; i += 1) {
    let ours;
    let theirs;
    if (i % 2 === 0) {
      ours = await program();
      theirs = await chromium(600000 + 2 * i);
    } else {
      theirs = await chromium(600000 + 2 * i);
      ours = await program();
    }
    if (i < warmup) continue;
    figures.cold.push(ours.cold);
    figures.afterPreview.push(ours.after_preview);
    figures.floor.push(ours.floor);
    figures.storage.push(ours.storage);
    figures.engineAfterPreview.push(ours.engine_after_preview);
    figures.reused.push(theirs.reused);
    figures.fresh.push(theirs.fresh);
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(dir, { recursive: true, force: true });
}
const loadAfter = load();
console.log(`load average after: ${loadAfter}`);
const m = Object.fromEntries(Object.entries(figures).map(([k, v]) => [k, median(v)]));
const bound = m.engineAfterPreview + m.storage;
console.log(`the two-page invoice, ${runs} rounds in turns (medians): Chromium printing it to a tagged PDF on a warm ` +
  `page reused ${m.reused.toFixed(2)} ms; an issue right after its preview ${m.afterPreview.toFixed(2)} ms; ratio ` +
  `${(m.reused / m.afterPreview).toFixed(3)} (goal at least ${reusedGoal}; load ${loadAfter}); the engine's own ` +
  `exchange for it ${m.engineAfterPreview.toFixed(2)} ms and the storage floor ${m.storage.toFixed(2)} ms bound the ` +
  `ratio near ${(m.reused / bound).toFixed(2)}`);
console.log(`the same, against a cold issue ${m.cold.toFixed(2)} ms: ratio ${(m.reused / m.cold).toFixed(3)} ` +
  `(tracked, no goal); the cold issue's physical floor ${m.floor.toFixed(2)} ms, ratio ` +
  `${(m.cold / m.floor).toFixed(3)}, the program's share ${(m.cold - m.floor).toFixed(2)} ms`);
console.log(`the same printed by Chromium on a new page ${m.fresh.toFixed(2)} ms: ratio ` +
  `${(m.fresh / m.cold).toFixed(3)} to a cold issue and ${(m.fresh / m.afterPreview).toFixed(3)} to an issue right ` +
  `after its preview (tracked)`);
