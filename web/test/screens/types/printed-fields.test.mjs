// The document screen offers a date, the reference and the signer where the
// document's own layout prints them, by the program's rule (the fake's
// reading of `printed_fields` is held to it by check-fixtures.mjs), in
// English and Arabic: an estimate has no due date, a held value its layout
// does not print keeps its box and says so, a printed supply date has a box,
// and a draft whose own layout prints no signature names no signer.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import { screenTests } from "../../harness/screen-tests.js";
import { advance, driveTime, idle } from "../../harness/time.js";

const { withPage } = screenTests();
const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const ESTIMATE_TYPE = "a1000000-0000-4000-8000-000000000004";
const DRAFT = "d1000000-0000-4000-8000-000000000001";
const LETTER = "d1000000-0000-4000-8000-000000000003";
const CREDIT = "d1000000-0000-4000-8000-000000000004";
const fixture = JSON.parse(readFileSync(new URL("../../fixtures/document.json", import.meta.url), "utf8"));
const stored = (id) => structuredClone(fixture.answers.find((a) => a.cmd === "get_document" && a.args.id === id).result);

// `doc` with its meta block listing `fields`.
function withMeta(doc, fields) {
  const blocks = doc.layout.blocks.map((b) => (b.kind === "meta" ? { ...b, props: { ...b.props, fields } } : b));
  return { ...doc, layout: { ...doc.layout, blocks } };
}

async function opened(lang, answer, route, body) {
  const setup = { fixtures: ["document"], answer: { system_locale: lang, ...answer } };
  await withPage({ setup, viewport: { width: 1100, height: 900 } }, async (tab) => {
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await tab.evaluate((r) => { location.hash = r; }, route);
    await tab.waitForSelector(".document-screen .details-card");
    await idle(tab);
    await body(tab);
  });
}

const text = (tab, key) => tab.evaluate((k) => window.__page.text.translate(k), key);
const texts = (tab, keys) => Promise.all(keys.map((key) => text(tab, key)));
const calls = (tab, name) => tab.evaluate((n) => window.__fake.callsOf(n).map((c) => c.args), name);
// Each field of the details card as [label, value, hint].
const fields = (tab) => tab.$$eval(".details-card label.field", (labels) => labels.map((label) => [
  label.querySelector("span").textContent,
  label.querySelector("input, select, textarea").value,
  label.querySelector(".field-hint")?.textContent ?? "",
]));
async function labelled(tab, key) {
  const label = await text(tab, key);
  return (await fields(tab)).find(([shown]) => shown === label);
}
// The box labelled `label`.
const box = (label) => `.details-card label.field:has(> span:text-is("${label}")) input`;
async function savedAfter(tab) {
  const pause = await tab.evaluate(async () => (await window.__page.loadDocumentScreen()).autosaveDelayMs);
  const before = (await calls(tab, "save_draft")).length;
  await advance(tab, pause);
  await tab.waitForFunction((n) => window.__fake.callsOf("save_draft").length > n, before);
  return (await calls(tab, "save_draft")).at(-1).document;
}

for (const lang of ["en", "ar"]) {
  test(`${lang}: an estimate whose layout prints no due date has no due date box, and a new one is made without one`, async () => {
    const estimate = {
      ...withMeta(stored(CREDIT), ["number", "issue_date", "valid_until"]),
      id: "e1000000-0000-4000-8000-000000000009", doc_type_id: ESTIMATE_TYPE, purpose: "estimate",
    };
    delete estimate.due_date;
    delete estimate.reference;
    await opened(lang, { new_document: estimate }, `#/document/new/${P}/${ESTIMATE_TYPE}`, async (tab) => {
      const shown = (await fields(tab)).map(([label]) => label);
      const [issue, due, valid, reference, supply] = await texts(tab, [
        "document.fieldIssueDate", "document.field.due_date", "document.field.valid_until", "document.field.reference",
        "document.field.supply_date",
      ]);
      assert.ok(shown.includes(issue) && shown.includes(valid), JSON.stringify(shown));
      for (const absent of [due, reference, supply]) assert.equal(shown.includes(absent), false, `${absent} in ${shown}`);
      // The program was asked about the draft's own layout.
      assert.deepEqual(await calls(tab, "printed_fields"), [{ layout: estimate.layout, purpose: "estimate" }]);
      await driveTime(tab);
      await tab.fill(".details-card textarea", "Thank you");
      const saved = await savedAfter(tab);
      assert.equal("due_date" in saved, false, "no due date was made up for it");
      assert.equal("reference" in saved, false);
    });
  });

  test(`${lang}: a due date and a reference the layout does not print keep their boxes, say so, and stay saved until cleared`, async () => {
    const credit = { ...withMeta(stored(CREDIT), ["number", "issue_date"]), due_date: "2026-02-01", reference: "PO 17" };
    await opened(lang, { get_document: credit }, `#/document/${CREDIT}/${P}`, async (tab) => {
      const notPrinted = await text(tab, "document.hintNotPrinted");
      assert.deepEqual((await labelled(tab, "document.field.due_date")).slice(1), ["2026-02-01", notPrinted]);
      assert.deepEqual((await labelled(tab, "document.field.reference")).slice(1), ["PO 17", notPrinted]);
      await driveTime(tab);
      // A due date nobody prints does not follow the issue date.
      await tab.fill(box(await text(tab, "document.fieldIssueDate")), "2026-01-20");
      let saved = await savedAfter(tab);
      assert.deepEqual([saved.issue_date, saved.due_date, saved.reference], ["2026-01-20", "2026-02-01", "PO 17"]);
      await tab.fill(box(await text(tab, "document.field.due_date")), "");
      saved = await savedAfter(tab);
      assert.equal("due_date" in saved, false);
      assert.equal(saved.reference, "PO 17");
    });
  });

  test(`${lang}: an invoice whose layout prints the supply date has its box, and the date typed is saved`, async () => {
    const invoice = withMeta(stored(DRAFT), ["number", "issue_date", "supply_date", "due_date", "reference"]);
    await opened(lang, { get_document: invoice }, `#/document/${DRAFT}/${P}`, async (tab) => {
      const [issue, supply, due] = await texts(tab, ["document.fieldIssueDate", "document.field.supply_date", "document.field.due_date"]);
      const shown = (await fields(tab)).map(([label]) => label);
      assert.deepEqual(shown.slice(0, 3), [issue, supply, due]);
      assert.equal((await labelled(tab, "document.field.supply_date"))[2], await text(tab, "document.hint.supply_date"));
      await driveTime(tab);
      await tab.fill(box(supply), "2026-01-10");
      assert.equal((await savedAfter(tab)).supply_date, "2026-01-10");
    });
  });

  test(`${lang}: a draft names a signer only where its own layout prints a signature, whatever its type's prints`, async () => {
    // The letter's type prints a signature; this draft's own layout was made without one.
    const letter = stored(LETTER);
    const unsigned = { ...letter, signer_id: "e1000000-0000-4000-8000-000000000001",
      layout: { ...letter.layout, blocks: letter.layout.blocks.filter((b) => b.kind !== "signature") } };
    await opened(lang, { get_document: unsigned }, `#/document/${LETTER}/${P}`, async (tab) => {
      assert.equal(await labelled(tab, "document.fieldSignedBy"), undefined);
      assert.deepEqual(await calls(tab, "list_signers"), []);
    });
    // The invoice's type prints none; this draft's own layout carries one.
    const invoice = stored(DRAFT);
    const signature = letter.layout.blocks.find((b) => b.kind === "signature");
    const signed = { ...invoice, layout: { ...invoice.layout, blocks: [...invoice.layout.blocks, signature] } };
    await opened(lang, { get_document: signed }, `#/document/${DRAFT}/${P}`, async (tab) => {
      const [, value] = await labelled(tab, "document.fieldSignedBy");
      assert.equal(value, "e1000000-0000-4000-8000-000000000001");
    });
  });
}
