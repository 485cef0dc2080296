// Every route as a narrow window shows it, with what each needs to come up
// whole: the answers it is opened with, the hash it goes to, and what to
// wait for (and, for the import plan, what to press). The narrow page test
// and the narrow gallery open the same table.

import { openRowList } from "./home-rows.js";
import { manyRows, rowList, rowRecord } from "./records-rows.js";

const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const ISSUED = "d1000000-0000-4000-8000-000000000002";
const INVOICE_TYPE = "a1000000-0000-4000-8000-000000000001";
const LAYOUT_TYPE = "7a1e0c55-4b1d-4e2a-9c3b-2d5f6e7a8b90";

const payments = [
  { id: "f1", document_id: ISSUED, date: "2026-01-15", amount: 300, method: "Bank transfer" },
  { id: "f2", document_id: ISSUED, date: "2026-02-01", amount: 4000, method: "Cash" },
];
const plan = {
  profiles: [{ id: P, display_name: "Acme", is_new: false }],
  types: [
    { id: "T1", profile_id: P, name: "Invoice", is_new: false, prefix: "INV-", pad: 4, numbering: { device_choice_next_number: 12, after_max_next_number: 40 } },
    { id: "T2", profile_id: "x", name: "Receipt", is_new: true, prefix: "R-", pad: 2, numbering: { device_choice_next_number: 123, after_max_next_number: 130 } },
  ],
  catalog_lines: [{ id: "C1", profile_id: P, description: "Consulting hour", is_new: false, kept: { edited_on: "2026-03-14", exported_on: "2025-03-01", pack_edited_on: "2025-02-01" } }],
  signers: [{ id: "S1", profile_id: P, name: "Dana Roe", is_new: false, kept: { edited_on: "2026-02-02", exported_on: "2025-03-01", pack_edited_on: "2025-02-01" } }],
  parties_new: 3, parties_already_present: 1,
  documents: [{ id: "D1", status: "new", number_text: "INV-0001" }, { id: "D2", status: "duplicate", number_text: "INV-0002" },
    { id: "D3", status: "updated", number_text: "INV-0003", move: { from: "draft", to: "issued" } }],
  payments_new: 2, payments_already_present: 0,
};

const bar = "-".repeat(40);
const licences = {
  fonts_text: "Copyright 2020 The Inter Project Authors.\n\nThis Font Software is licensed under the SIL Open Font License, Version 1.1.",
  font_families: ["Inter", "Noto Naskh Arabic"],
  libraries_text: `${bar}\nMIT License (MIT)\n${bar}\nUsed by:\n  - esbuild 0.28.2\n  - sqlite 3.45\n\nPermission is hereby granted, free of charge, to any person obtaining a copy of this software.\n`,
};

const draft = (id, party) => ({ id, profile_id: P, status: "draft", party: { name: party }, issue_date: "2026-03-01", lines: [{}], currency: "EUR" });
const overview = {
  currencies: [{ code: "EUR", receivable_minor: 123456789, overdue_minor: 100000, paid_this_month_minor: 2500 }],
  open: openRowList([{ id: "D1", number_text: "INV-0009", party_name: "Northwind Trading Company International", due_date: "2026-01-10", currency: "EUR" },
    { id: "D2", number_text: null, party_name: "شركة الأفق", due_date: null, currency: "EUR" }]),
  recurring_ready: [draft("R1", "Harbour Lights Café"), draft("R2", "مؤسسة النور")],
  last_export_days: 40,
};
const summary = {
  from: "2026-03-01", to: "2026-03-17",
  currencies: [{ code: "EUR", count_issued: 3, net: 100000, tax: 20000, gross: 120000, credit: -5000 }],
  purchase_orders: [{ number_text: null, party_name: "Supplier A", issue_date: "2026-03-05", currency: "EUR", gross: 123456 }],
};
const verdict = {
  verdict: "issued",
  document: { number_text: "QUO-0003", type_name: "Quotation", issue_date: "2026-03-01", recipient: "Bee Ltd", profile_name: "Acme", status: "sent", valid_until: "2026-03-02" },
};

async function openSummary(tab) {
  await tab.click(".summary-card .primary");
  await tab.waitForSelector(".summary-table");
}

async function dropFile(tab) {
  await tab.evaluate(() => window.__fake.drop("drop", ["/home/ada/QUO-0003.pdf"], { x: 1, y: 1 }));
  await tab.waitForSelector(".check-document .card .status-info");
}

async function openImportPlan(tab) {
  await tab.evaluate(() => window.__fake.queueDialogAnswer("open", "/home/a/backup.cvpack"));
  await tab.click(".import-block button");
  await tab.waitForSelector(".import-plan");
}

// name, the fixtures and answers of the start, the hash (null: the start's
// own screen), what shows the screen has been drawn, and a last step.
export const narrowRoutes = [
  { name: "home", fixtures: ["home"], hash: "#/", ready: "#view h2" },
  { name: "home-busy", fixtures: ["home"], answer: { home_overview: overview }, hash: "#/", ready: ".home-tile" },
  { name: "new-draft", fixtures: ["document"], hash: `#/document/new/${P}/${INVOICE_TYPE}`, ready: ".document-screen h2" },
  {
    name: "issued-paid", fixtures: ["document"], hash: `#/document/${ISSUED}/${P}`, ready: ".document-screen h2",
    answer: { list_payments: payments, document_balance: { balance_minor: 0, derived_status: "paid" } },
  },
  { name: "records", answer: { list_document_rows: rowList(manyRows(650).map(rowRecord)) }, hash: "#/records", ready: ".records-pager-rows" },
  { name: "records-summary", answer: { list_document_rows: rowList(manyRows(3).map(rowRecord)), range_summary: summary }, hash: "#/records", ready: ".summary-card .primary", then: openSummary },
  { name: "check", answer: { check_document_file: verdict }, hash: "#/check", ready: "section.check-document", then: dropFile },
  { name: "catalog", fixtures: ["document"], hash: `#/catalog/${P}`, ready: "#view h2" },
  { name: "parties", fixtures: ["document"], hash: `#/parties/${P}`, ready: "#view h2" },
  { name: "profile", fixtures: ["home"], hash: `#/profile/${P}`, ready: "#view form" },
  { name: "settings", hash: "#/settings", ready: ".import-block button" },
  { name: "import-plan", answer: { inspect_import: plan }, hash: "#/settings", ready: ".import-block button", then: openImportPlan },
  { name: "notices", answer: { licences_text: licences }, hash: "#/licences", ready: ".licence-page" },
  { name: "types", fixtures: ["types"], hash: "#/types", ready: ".types-screen .data-table" },
  { name: "layout-editor", fixtures: ["types"], hash: `#/type/${LAYOUT_TYPE}`, ready: ".block-handle[tabindex='0']" },
  { name: "welcome", answer: { app_bootstrap: { first_run: true, active_profile_id: null, locked: false } }, hash: null, ready: ".first-run" },
  {
    name: "lock", answer: { app_bootstrap: { first_run: false, active_profile_id: P, locked: true }, security_state: { biometric_label: "Biometric unlock", backoff_remaining_secs: 0 } },
    hash: null, ready: ".lock-screen",
  },
];

// The tab's options for `route` in `lang` (a new tab of the harness), and
// the steps that bring its screen up once the tab has started.
export function narrowOptions(route, lang, viewport = { width: 320, height: 640 }) {
  return { viewport, setup: { fixtures: route.fixtures ?? [], answer: { system_locale: lang, ...route.answer } } };
}

export async function showNarrow(tab, route) {
  if (route.hash !== null) {
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await tab.evaluate((hash) => { location.hash = hash; }, route.hash);
  }
  await tab.waitForSelector(route.ready);
  if (route.then) await route.then(tab);
}
