// Photographs the document screen with the fake bridge, in English and
// Arabic, light and dark: a draft (also with a due date before its issue
// date), an issued, a paid and a void invoice, the void confirmation with
// its reason, an invoice lowered by a credit note, a credit note to link,
// the wording dialog, a letter with its main text, the issue confirmation of
// an empty draft, opened by keyboard, and the dates and reference a layout
// prints or not (an estimate's, a kept unprinted due date, a supply date).
//
//   node web/test/document-gallery.mjs OUT_DIR

import { photograph, settled } from "./harness/gallery.js";

const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const DRAFT = "d1000000-0000-4000-8000-000000000001";
const ISSUED = "d1000000-0000-4000-8000-000000000002";
const LETTER = "d1000000-0000-4000-8000-000000000003";
const CREDIT = "d1000000-0000-4000-8000-000000000004";
const creditNote = {
  id: "C1", status: "issued", purpose: "credit", currency: "EUR", number_text: "CN-1", issue_date: "2026-02-01",
  original_doc_id: ISSUED, total_minor: 11930, party: { name: "Initech" },
};
const invoice = { id: "X1", status: "issued", purpose: "sales", currency: "EUR", number_text: "INV-1", party: { name: "Initech" } };
const payment = { id: "f1", document_id: ISSUED, date: "2026-01-15", amount: 300, method: "Bank transfer" };

const shots = [
  { name: "draft", route: `#/document/${DRAFT}/${P}` },
  { name: "issued", route: `#/document/${ISSUED}/${P}` },
  {
    name: "paid",
    route: `#/document/${ISSUED}/${P}`,
    answer: { list_payments: [payment], document_balance: { balance_minor: 0, derived_status: "paid" } },
  },
  { name: "void", route: `#/document/${ISSUED}/${P}`, void: true },
  { name: "void-reason", route: `#/document/${ISSUED}/${P}`, voidReason: true },
  { name: "due-before-issue", route: `#/document/${DRAFT}/${P}`, dueBeforeIssue: true },
  {
    name: "credited",
    route: `#/document/${ISSUED}/${P}`,
    answer: { list_documents: [creditNote], document_balance: { balance_minor: -11630, derived_status: "paid" } },
  },
  { name: "credit", route: `#/document/${CREDIT}/${P}`, answer: { list_documents: [invoice] } },
  { name: "letter", route: `#/document/${LETTER}/${P}`, letterText: true },
  { name: "wording", route: `#/document/${LETTER}/${P}`, wording: true },
  { name: "empty-issue", route: `#/document/${DRAFT}/${P}`, emptyIssue: true },
  // The dates and the reference as the document's own layout prints them.
  {
    name: "estimate-dates", route: `#/document/${CREDIT}/${P}`,
    meta: ["number", "issue_date", "valid_until"], changes: { purpose: "estimate", valid_until: "2026-03-01", due_date: null },
  },
  {
    name: "unprinted-kept", route: `#/document/${CREDIT}/${P}`,
    meta: ["number", "issue_date"], changes: { due_date: "2026-02-01", reference: "PO 17" },
  },
  { name: "supply-date", route: `#/document/${DRAFT}/${P}`, meta: ["number", "issue_date", "supply_date", "due_date", "reference"] },
];

await photograph({
  script: import.meta.url, shots, schemes: ["light", "dark"],
  async take({ harness, shot, lang, colorScheme, file }) {
    const { tab, context } = await harness.newPage({
      setup: { fixtures: ["document"], answer: shot.answer ?? {} }, colorScheme,
      viewport: { width: 1100, height: shot.wording || shot.emptyIssue ? 900 : 2900 },
    });
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    if (lang === "ar") await tab.evaluate(() => window.__page.language.chooseLanguage("ar"));
    if (shot.void) {
      const doc = await tab.evaluate((id) => window.__page.client.getDocument({ id }), ISSUED);
      doc.status = "void";
      await tab.evaluate((d) => window.__fake.answer("get_document", d), doc);
      await tab.evaluate(() => window.__fake.answer("document_balance", { balance_minor: 300, derived_status: "void" }));
    }
    if (lang === "ar" && shot.wording) {
      // The letter type prints its labels in Arabic, so the wording is Arabic too.
      const types = await tab.evaluate((id) => window.__page.client.listTypes({ profileId: id, includeArchived: true }), P);
      for (const type of types) if (type.name === "Letter") type.layout.label_lang = "ar";
      await tab.evaluate((t) => window.__fake.answer("list_types", t), types);
    }
    if (shot.letterText) {
      const doc = await tab.evaluate((id) => window.__page.client.getDocument({ id }), LETTER);
      doc.reference = "Experience letter";
      doc.notes = "We confirm that you worked with us as Accountant from 1 March 2020 to 31 December 2025.\n\nThroughout your time with us you carried out your work with care.";
      await tab.evaluate((d) => window.__fake.answer("get_document", d), doc);
    }
    if (shot.emptyIssue) {
      const doc = await tab.evaluate((id) => window.__page.client.getDocument({ id }), DRAFT);
      await tab.evaluate((d) => window.__fake.answer("get_document", d), { ...doc, party: { name: "" }, lines: [] });
      await tab.evaluate(() => window.__fake.answer("save_draft", []));
    }
    if (shot.meta) {
      const id = shot.route.split("/")[2];
      const doc = await tab.evaluate((i) => window.__page.client.getDocument({ id: i }), id);
      for (const block of doc.layout.blocks) if (block.kind === "meta") block.props.fields = shot.meta;
      for (const [key, value] of Object.entries(shot.changes ?? {})) {
        if (value === null) delete doc[key];
        else doc[key] = value;
      }
      await tab.evaluate((d) => window.__fake.answer("get_document", d), doc);
    }
    await tab.evaluate((r) => { location.hash = r; }, shot.route);
    await tab.waitForSelector(".document-screen h2");
    await settled(tab);
    if (shot.voidReason) {
      await tab.click(".actions-card button.danger, .actions-card button:last-of-type");
      await tab.waitForSelector(".void-reason input");
      await settled(tab);
    }
    if (shot.dueBeforeIssue) {
      await tab.fill(".details-card label.field:nth-of-type(2) input", "2020-01-01");
      await settled(tab);
    }
    if (shot.wording) {
      await tab.click(".wording-row button");
      await tab.waitForSelector(".wording-modal");
      await tab.fill(".wording-fields input >> nth=0", lang === "ar" ? "محاسب" : "Accountant");
      await settled(tab);
    }
    if (shot.emptyIssue) {
      // By keyboard alone: the page's own issue button, then the confirmation.
      await tab.focus(".page-actions .primary");
      await tab.keyboard.press("Enter");
      await tab.waitForSelector(".issue-card .confirm-details");
      await settled(tab);
    }
    await tab.screenshot({ path: file(`${shot.name}-${lang}-${colorScheme}`) });
    await context.close();
  },
});
