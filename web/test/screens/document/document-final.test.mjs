// The document screen with the fake bridge, in English and Arabic: a credit
// note credits only what it was given or the user picked, an invoice lists
// the credit notes that lower its balance, a copy keeps its party's terms,
// and an issued or void document reads as final.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";

import { openHarness } from "../../harness/page.js";
import { advance, driveTime, idle } from "../../harness/time.js";

const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const DRAFT = "d1000000-0000-4000-8000-000000000001";
const ISSUED = "d1000000-0000-4000-8000-000000000002";
const CREDIT = "d1000000-0000-4000-8000-000000000004";
const GLOBEX = "b1000000-0000-4000-8000-000000000001";
const fixture = JSON.parse(readFileSync(new URL("../../fixtures/document.json", import.meta.url), "utf8"));
const stored = (id) => structuredClone(fixture.answers.find((a) => a.cmd === "get_document" && a.args.id === id).result);

let harness;
before(async () => {
  harness = await openHarness();
});
after(async () => {
  await harness?.close();
});

async function withPage(lang, setup, body) {
  const page = await harness.newPage({ setup: { fixtures: ["document"], ...setup }, viewport: { width: 1100, height: 900 } });
  try {
    await page.tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    if (lang !== "en") await page.tab.evaluate((code) => window.__page.language.chooseLanguage(code), lang);
    await body(page.tab);
    assert.deepEqual(page.problems, []);
  } finally {
    await page.context.close();
  }
}

async function open(tab, id) {
  await tab.evaluate((route) => {
    location.hash = route;
  }, `#/document/${id}/${P}`);
  await tab.waitForSelector(".document-screen h2");
  await idle(tab);
}

const text = (tab, key, values) => tab.evaluate(([k, v]) => window.__page.text.translate(k, v), [key, values]);
const calls = (tab, name) => tab.evaluate((n) => window.__fake.callsOf(n).map((c) => c.args), name);

const invoices = [
  { id: "X4", status: "issued", purpose: "sales", currency: "EUR", number_text: "INV-4", party: { name: "Initech" } },
  { id: "X1", status: "issued", purpose: "sales", currency: "EUR", number_text: "INV-1", total_minor: 12000, party: { name: "Globex" } },
  // What INV-1 is credited already; a void credit note counts for nothing.
  { id: "C0", status: "issued", purpose: "credit", currency: "EUR", number_text: "CN-0", original_doc_id: "X1", total_minor: 5000, party: { name: "Globex" } },
  { id: "C9", status: "void", purpose: "credit", currency: "EUR", number_text: "CN-9", original_doc_id: "X1", total_minor: 7000, party: { name: "Globex" } },
];

for (const lang of ["en", "ar"]) {
  test(`${lang}: a credit note credits nothing until a document is picked, and shows the one it was made from`, async () => {
    await withPage(lang, { answer: { list_documents: invoices } }, async (tab) => {
      await open(tab, CREDIT);
      await tab.waitForSelector(".credit-card select");
      assert.equal(await tab.inputValue(".credit-card select"), "", "the newest invoice is not chosen for the user");
      assert.equal(await tab.textContent(".credit-card option:checked"), await text(tab, "credit.pickNone"));
      await tab.click(".credit-card button[data-credit-action='link']");
      await tab.waitForFunction(() => document.querySelector(".credit-outcome")?.textContent !== "");
      assert.equal(await tab.textContent(".credit-outcome"), await text(tab, "credit.pickFirst"));
      assert.deepEqual(await calls(tab, "link_credit_note"), []);

      // A credit note made from INV-1 carries its link from the start.
      await tab.evaluate((doc) => window.__fake.answer("get_document", doc), { ...stored(CREDIT), original_doc_id: "X1" });
      await open(tab, DRAFT);
      await open(tab, CREDIT);
      await tab.waitForSelector(".credit-card select");
      assert.equal(await tab.inputValue(".credit-card select"), "X1");
      assert.equal(await tab.textContent(".credit-state"), await text(tab, "credit.credits", {
        document: await text(tab, "credit.candidate", { number: "INV-1", party: "Globex" }),
      }));
      // What is left to credit of INV-1, from the credit notes it lists.
      const left = await text(tab, "credit.leftToCredit", {
        document: "INV-1", gross: "EUR 120.00", credited: "EUR 50.00", left: "EUR 70.00",
      });
      await tab.waitForSelector(".credit-left:not([hidden])");
      assert.equal(await tab.textContent(".credit-left"), left);
      // The issue's confirmation names the invoice and what it has credited.
      await tab.click(".issue-card button[data-document-action='issue']");
      await tab.waitForSelector(".issue-card .confirm-details li");
      assert.deepEqual(await tab.$$eval(".issue-card .confirm-details li", (items) => items.map((li) => li.textContent)),
        [await text(tab, "document.issueCredits", { document: "INV-1" }), left]);
    });
  });

  test(`${lang}: an invoice's payments card lists the credit notes that lower its balance`, async () => {
    const documents = [
      { id: "C1", status: "issued", purpose: "credit", currency: "EUR", number_text: "CN-1", issue_date: "2026-02-01", original_doc_id: ISSUED, total_minor: 11930, party: { name: "Initech" } },
      { id: "C2", status: "draft", purpose: "credit", currency: "EUR", issue_date: "2026-02-02", original_doc_id: ISSUED, total_minor: null, party: { name: "Initech" } },
      { id: "C3", status: "issued", purpose: "credit", currency: "EUR", number_text: "CN-3", issue_date: "2026-02-03", original_doc_id: "other", total_minor: 500, party: { name: "Globex" } },
    ];
    const answer = { list_documents: documents, document_balance: { balance_minor: -11630, derived_status: "paid" } };
    await withPage(lang, { answer }, async (tab) => {
      await open(tab, ISSUED);
      await tab.waitForSelector(".payment-credits table");
      const rows = await tab.$$eval(".payment-credits tbody tr", (trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent)));
      assert.equal(rows.length, 1, "only issued or sent notes linked to this invoice count");
      assert.equal(rows[0][0], "CN-1");
      assert.match(rows[0][2], /119[.,٫]30/);
      assert.equal(await tab.textContent(".payment-credits h4"), await text(tab, "payments.creditsHeading"));
      assert.equal(await tab.getAttribute(".payment-credits tbody tr a", "href"), `#/document/C1/${P}`, "the note opens");
      await tab.click(".payment-credits tbody tr a");
      await tab.waitForFunction(() => location.hash.startsWith("#/document/C1/"));
    });
  });

  test(`${lang}: a copy linked to a saved party moves its due date by the party's terms`, async () => {
    const globex = fixture.answers.find((a) => a.cmd === "search_parties" && a.args.query === "").result[0];
    const answer = { get_document_party_id: GLOBEX, search_parties: [{ ...globex, default_due_terms: 21 }] };
    await withPage(lang, { answer }, async (tab) => {
      await open(tab, DRAFT);
      const issue = ".details-card label.field:nth-of-type(1) input";
      await tab.fill(issue, "2026-03-01");
      const due = ".details-card label.field:nth-of-type(2) input";
      assert.equal(await tab.inputValue(due), "2026-03-22", "21 days, the party's, not the profile's 14");
      assert.deepEqual((await calls(tab, "search_parties")).at(0), { profileId: P, query: "", includeArchived: true });
    });
  });

  // An issued invoice read "10% %", "5 amount" and "none" in its discounts,
  // with the catalogue's picker under its lines and its status said twice.
  test(`${lang}: an issued document's lines read as printed, with no editing remnant, and its status once`, async () => {
    const doc = stored(ISSUED);
    const line = doc.lines[0];
    doc.lines = [
      { ...line, id: "L1", discount: { kind: "rate", value: 10000 } },
      { ...line, id: "L2", discount: { kind: "fixed", value: 500 } },
      { ...line, id: "L3" },
    ];
    const texts = doc.lines.map((l) => ({ qty: "2", unit_price: "1.25", tax_rate: "20", discount: l.discount ? { kind: l.discount.kind, value: l.discount.kind === "fixed" ? "5" : "10" } : null }));
    const answer = { get_document: doc, format_line_amounts: texts, document_balance: { balance_minor: 300, derived_status: "part_paid" } };
    await withPage(lang, { answer }, async (tab) => {
      await open(tab, ISSUED);
      await tab.waitForSelector(".payments-card .payments-balance");
      await tab.waitForFunction(() => document.querySelectorAll(".lines-grid .discount-cell .final-text").length === 3);
      const seen = await tab.$$eval(".lines-grid tbody tr", (trs) => trs.map((tr) => tr.querySelector(".discount-cell").innerText.trim()));
      assert.deepEqual(seen, ["10%", "5.00", ""]);
      const remnants = await tab.evaluate(() => {
        const card = document.querySelector(".lines-card");
        const shown = (e) => e.checkVisibility();
        return {
          placeholders: [...card.querySelectorAll("[placeholder]")].filter(shown).length,
          catalogue: [...card.querySelectorAll(".catalog-row, select")].filter(shown).length,
          buttons: [...card.querySelectorAll("button")].filter(shown).length,
          removeColumn: [...card.querySelectorAll("th:last-child, td:last-child")].filter(shown).length,
        };
      });
      assert.deepEqual(remnants, { placeholders: 0, catalogue: 0, buttons: 0, removeColumn: 0 });
      const pills = await tab.$$eval(".document-screen .status-pill", (ps) => ps.filter((p) => p.checkVisibility()).map((p) => p.textContent));
      assert.deepEqual(pills, [await text(tab, "actions.statusLine", { status: await text(tab, "status.part_paid") })], "the status is said once");
      assert.equal(await tab.textContent(".payments-balance"), await text(tab, "payments.balanceDue", { amount: "EUR 3.00" }));
    });
  });

  test(`${lang}: a void document reads as final: its status once, no payments, no editing hints, text that wraps`, async () => {
    const address = "Building 7, The Long Industrial Estate Road That Never Ends\nSpringfield 12345";
    const doc = { ...stored(ISSUED), status: "void", party: { name: "Initech", address } };
    const answer = { get_document: doc, document_balance: { balance_minor: 300, derived_status: "void" }, list_payments: [] };
    await withPage(lang, { answer }, async (tab) => {
      await open(tab, ISSUED);
      await tab.waitForSelector(".actions-card");
      await idle(tab);
      assert.equal(await tab.textContent(".screen-intro"), await text(tab, "intro.document-void"));
      const statusLines = await tab.$$eval(".document-screen .status-line", (ps) => ps.filter((p) => p.checkVisibility()).length);
      assert.equal(statusLines, 1, "the status is said once");
      assert.equal(await tab.$$eval(".payments-card", (cards) => cards.filter((c) => c.checkVisibility()).length), 0);
      assert.deepEqual(await tab.$$eval(".document-form .card-description", (ps) => ps.filter((p) => p.checkVisibility())), []);
      const shown = await tab.$$eval(".party-card .final-text", (ds) => ds.map((d) => [d.textContent, d.scrollWidth <= d.clientWidth]));
      assert.deepEqual(shown, [["Initech", true], [address, true]]);
    });
  });

  // A refusal reached the user in the back end's English ("…الخصم: cannot
  // be negative"), and "10%" typed as a discount was refused.
  test(`${lang}: a refused save names the line and field in the interface language; "10%" is a rate`, async () => {
    const refused = { error: "refused: a line's amounts cannot be read: line 1 discount cannot be negative", kind: "LineAmounts",
      detail: { errors: [{ line: 0, field: "discount", message: "cannot be negative", reason: "negative" }] } };
    await withPage(lang, { fail: { save_draft: refused } }, async (tab) => {
      await open(tab, DRAFT);
      await driveTime(tab);
      const pause = await tab.evaluate(async () => (await window.__page.loadDocumentScreen()).autosaveDelayMs);
      await tab.fill(".lines-grid .discount-cell input", "-5");
      await advance(tab, pause);
      await tab.waitForFunction(() => document.querySelector(".save-status")?.textContent !== "");
      await idle(tab);
      const sentence = await text(tab, "lines.reason.negative", { line: 1, field: await text(tab, "document.col.discount") });
      assert.equal(await tab.textContent(".save-status"), await text(tab, "document.saveFailed", { reason: sentence }));
      if (lang === "ar") assert.doesNotMatch(await tab.textContent(".save-status"), /[A-Za-z]/u);

      await tab.evaluate(() => window.__fake.answer("save_draft", [
        { qty: 200, unit_price: 12500, tax_rate: 20000, discount: { kind: "rate", value: 10000 } },
      ]));
      await tab.selectOption(".lines-grid .discount-cell select", "fixed");
      await tab.fill(".lines-grid .discount-cell input", "10 %");
      await advance(tab, pause);
      await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length === 2);
      const sent = (await calls(tab, "save_draft")).at(-1).lineTexts[0];
      assert.deepEqual(sent.discount, { kind: "rate", value: "10" });
      assert.equal(await tab.inputValue(".lines-grid .discount-cell select"), "rate");
    });
  });

  // Numbers typed on an Arabic keyboard were refused as not numbers.
  test(`${lang}: amounts typed in Arabic-Indic digits reach the back end in ASCII digits`, async () => {
    const answer = { save_draft: [{ qty: 200, unit_price: 125000, tax_rate: 20000 }] };
    await withPage(lang, { answer }, async (tab) => {
      await open(tab, DRAFT);
      await driveTime(tab);
      const pause = await tab.evaluate(async () => (await window.__page.loadDocumentScreen()).autosaveDelayMs);
      const cell = (n) => `.lines-grid tbody tr:first-child td:nth-child(${n}) input`;
      await tab.fill(cell(2), "٢");
      await tab.fill(cell(4), "۱۲٫۵");
      await tab.fill(".lines-grid .discount-cell input", "١٠٪");
      await advance(tab, pause);
      await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length === 1);
      const line = (await calls(tab, "save_draft")).at(-1).lineTexts[0];
      assert.deepEqual([line.qty, line.unit_price, line.discount], ["2", "12.5", { kind: "rate", value: "10" }]);

      await tab.evaluate(() => window.__fake.answer("parse_line_amounts", { lines: [{ qty: 0, unit_price: 250500000, tax_rate: 0 }], errors: [] }));
      await open(tab, ISSUED);
      await tab.fill(".payment-add label.field >> nth=1 >> input", "٢٥٠٫٥");
      await tab.click(".payment-add button[data-payment-action='add']");
      // 250.50 passes the balance of 3.00: its overpayment is confirmed.
      await tab.waitForSelector(".payments-card .confirm-row:not([hidden]) p");
      assert.equal(await tab.textContent(".payments-card .confirm-row p"),
        await text(tab, "payments.overpayConfirm", { amount: "EUR 247.50", document: "INV-1" }));
      await tab.click(".payments-card .confirm-row > button >> nth=0");
      await tab.waitForFunction(() => window.__fake.callsOf("add_payment").length === 1);
      assert.equal((await calls(tab, "parse_line_amounts")).at(-1).lines[0].unit_price, "250.5");
      assert.equal((await calls(tab, "add_payment"))[0].payment.amount, 25050);
    });
  });

  // "Awarded to", the English heading a certificate prints, was read as
  // Arabic on the Arabic interface.
  test(`${lang}: the party heading the layout prints is marked with the layout's language`, async () => {
    const doc = stored(ISSUED);
    doc.layout = {
      ...doc.layout, label_lang: "en",
      blocks: doc.layout.blocks.map((b) => (b.kind === "party" ? { ...b, props: { ...b.props, labels: { heading: "Awarded to" } } } : b)),
    };
    await withPage(lang, { answer: { get_document: doc } }, async (tab) => {
      await open(tab, ISSUED);
      const title = await tab.$eval(".party-card .card-title", (h) => [h.textContent, h.getAttribute("lang")]);
      assert.deepEqual(title, ["Awarded to", lang === "en" ? null : "en"]);
      const hint = await tab.$$eval(".party-card .field-hint", (hs) => hs.filter((h) => h.textContent.includes("Awarded to"))
        .map((h) => [...h.querySelectorAll("[lang]")].map((s) => [s.textContent, s.lang])));
      assert.deepEqual(hint, [lang === "en" ? [] : [["Awarded to", "en"]]]);
    });
  });

  test(`${lang}: a draft's heading leaves "draft" to its status line`, async () => {
    await withPage(lang, {}, async (tab) => {
      await open(tab, DRAFT);
      assert.equal(await tab.textContent(".document-screen h2"), await text(tab, "document.headingNew"));
      assert.equal(await tab.textContent(".document-status"), await text(tab, "actions.statusLine", { status: await text(tab, "status.draft") }));
      assert.equal(await tab.isVisible(".document-status"), true);
    });
  });
}
