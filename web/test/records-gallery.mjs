// Photographs the records screen (with its Summary and Register cards and
// their results, and in the smallest window) and the check screen with its
// verdicts, in English and Arabic, light and dark, for a reader to look at.
//
//   node web/test/records-gallery.mjs OUT_DIR

import { photograph, settled } from "./harness/gallery.js";
import { certificateTypeId, documentRow, invoiceTypeId, recordsProfileId, rowList, rowRecord } from "./records-rows.js";

const rows = [
  documentRow({ id: "d12", number_text: "INV-0012", due_date: "2026-04-10", total_minor: 150000, party: { name: "Northwind Trading Company International" } }),
  documentRow({ id: "draft", status: "draft", derived_status: "draft", number_text: undefined, party: { name: "شركة الأفق" } }),
  documentRow({ id: "d9", number_text: "INV-0009", due_date: "2026-03-01", derived_status: "overdue" }),
  documentRow({ id: "d8", number_text: "INV-0008", derived_status: "part_paid", due_date: "2026-04-01" }),
  documentRow({ id: "c1", number_text: "CRT-0001", doc_type_id: certificateTypeId, total_minor: 0, valid_until: "2026-05-01", issuer: {} }),
  documentRow({ id: "dup", number_text: "INV-0003", duplicate_flag: true, derived_status: "paid", currency: "JPY", total_minor: 5000 }),
];
const answers = {
  list_document_rows: rowList(rows.map(rowRecord)),
  list_types: [{ id: invoiceTypeId, name: "Invoice" }, { id: certificateTypeId, name: "Certificate" }],
  list_signers: [{ id: "S1", profile_id: recordsProfileId, name: "Ada Lovelace" }],
  currency_digits: 2,
  range_summary: {
    from: "2026-03-01", to: "2026-03-17",
    currencies: [{ code: "EUR", count_issued: 3, net: 100000, tax: 20000, gross: 120000, credit: -5000 }],
    purchase_orders: [{ number_text: null, party_name: "Supplier A", issue_date: "2026-03-05", currency: "EUR", gross: 123456 }],
  },
  register_pdf: { path: "/home/ada/Documents/Quorvane/Acme (0b7c1f4e)/Register 2026-03-01 to 2026-03-17.pdf", issued: 12, voided: 1, gaps: 2 },
  reveal_pdf: "/home/ada/Documents/Quorvane/Acme (0b7c1f4e)/Register 2026-03-01 to 2026-03-17.pdf",
  check_document_file: {
    verdict: "issued",
    document: { number_text: "QUO-0003", type_name: "Quotation", issue_date: "2026-03-01", recipient: "Bee Ltd", profile_name: "Acme", status: "sent", valid_until: "2026-03-02" },
  },
  check_document_code: { verdict: "wrong_code", number_text: "INV-0007" },
};

const shots = [
  ["records", async (tab) => {
    await tab.evaluate(() => { location.hash = "#/records"; });
    await tab.waitForSelector(".records-table tbody tr");
    await tab.click(".records-table thead th:nth-child(5)");
    await tab.click(".summary-card .primary");
    await tab.waitForSelector(".summary-table");
    await tab.click(".register-card .primary");
    await tab.waitForSelector(".register-card .status-ok");
  }],
  ["records-empty", async (tab) => {
    await tab.evaluate(() => { location.hash = "#/records"; });
    await tab.waitForSelector(".records-table tbody tr");
    await tab.click(".filter-chip:nth-of-type(1)");
    await tab.click(".filter-chip:nth-of-type(2)");
    await tab.waitForSelector(".data-table-empty:not([hidden])");
    await tab.$eval(".records-filters", (f) => f.scrollIntoView());
  }],
  // The smallest window: the screen keeps its width and the table scrolls
  // inside its card.
  ["records-narrow", async (tab) => {
    await tab.setViewportSize({ width: 900, height: 600 });
    await tab.evaluate(() => { location.hash = "#/records"; });
    await tab.waitForSelector(".records-table tbody tr");
  }],
  ["check", async (tab) => {
    await tab.evaluate(() => { location.hash = "#/check"; });
    await tab.waitForSelector("section.check-document");
    await tab.evaluate(() => window.__fake.drop("drop", ["/home/ada/QUO-0003.pdf"], { x: 1, y: 1 }));
    await tab.waitForSelector(".check-document .card .status-info");
    await tab.fill(".check-document input >> nth=0", "INV-0007");
    await tab.fill(".check-document input >> nth=1", "7K3M-Q9TX");
    await tab.click(".check-document .card:last-of-type .primary");
    await tab.waitForSelector(".check-document .card:last-of-type .status-error");
  }],
];

await photograph({
  script: import.meta.url, schemes: ["light", "dark"], shots,
  async take({ harness, shot: [name, steps], lang, colorScheme, file }) {
    const { tab, context } = await harness.newPage({
      colorScheme, viewport: { width: 1100, height: 1900 }, setup: { answer: { system_locale: lang, ...answers } },
    });
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await tab.clock.setFixedTime(new Date(2026, 2, 17, 10, 0, 0));
    await steps(tab);
    await settled(tab);
    await tab.screenshot({ path: file(`${name}-${lang}-${colorScheme}`), fullPage: true });
    await context.close();
  },
});
