// An accessibility engine over the page's screens: axe-core checks each
// state below in English and Arabic, light and dark, and any violation of
// impact serious or critical fails the state, naming the rule and elements.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { after, before, test } from "node:test";

import { openHarness } from "../harness/page.js";
import { settled } from "../harness/gallery.js";
import { certificateTypeId, documentRow, invoiceTypeId, recordsProfileId, rowList, rowRecord } from "../records-rows.js";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const DRAFT = "d1000000-0000-4000-8000-000000000001";
const ISSUED = "d1000000-0000-4000-8000-000000000002";
const TYPE = "7a1e0c55-4b1d-4e2a-9c3b-2d5f6e7a8b90";
const go = (tab, hash) => tab.evaluate((h) => { location.hash = h; }, hash);
const shown = async (tab, hash, selector) => {
  await go(tab, hash);
  await tab.waitForSelector(selector);
};
const documentShown = (tab, id) => shown(tab, `#/document/${id}/${P}`, ".document-screen h2");
const payment = { id: "f1", document_id: ISSUED, date: "2026-01-15", amount: 300, method: "Bank transfer" };
const records = {
  list_document_rows: rowList([
    documentRow({ id: "d12", number_text: "INV-0012", due_date: "2026-04-10", total_minor: 150000 }),
    documentRow({ id: "d9", number_text: "INV-0009", due_date: "2026-03-01", derived_status: "overdue" }),
    documentRow({ id: "c1", number_text: "CRT-0001", doc_type_id: certificateTypeId, total_minor: 0, issuer: {} }),
  ].map(rowRecord)),
  list_types: [{ id: invoiceTypeId, name: "Invoice" }, { id: certificateTypeId, name: "Certificate" }],
  list_signers: [{ id: "S1", profile_id: recordsProfileId, name: "Ada Lovelace" }],
  currency_digits: 2,
  range_summary: {
    from: "2026-03-01", to: "2026-03-17",
    currencies: [{ code: "EUR", count_issued: 3, net: 100000, tax: 20000, gross: 120000, credit: -5000 }],
    purchase_orders: [],
  },
  register_pdf: { path: "/home/ada/Documents/Register.pdf", issued: 12, voided: 1, gaps: 2 },
  check_document_file: {
    verdict: "issued",
    document: { number_text: "QUO-0003", type_name: "Quotation", issue_date: "2026-03-01", recipient: "Bee Ltd", profile_name: "Acme", status: "sent" },
  },
  check_document_code: { verdict: "wrong_code", number_text: "INV-0007" },
};
const batch = {
  get_profile: { id: P, display_name: "Acme", paper_size: "A4" },
  missing_builtin_types: [],
  list_types: [{ id: "T1", profile_id: P, name: "Invoice", prefix: "INV-", pad: 4, next_number: 7,
    layout: { dir: "ltr", paper: "A4", blocks: [{ id: "s", kind: "signature", x: 0, y: 0, w: 10, h: 10 }] } }],
  list_signers: [{ id: "S1", profile_id: P, name: "Dana Roe", title: "Director" }],
  read_batch_list: { headers: ["Full Name", "E-mail"], delimiter: ",", rows: [["Harbour Lights Café", "accounts@example.com"]] },
  check_batch: [{ row: 2, field: "party_email", code: "bad_email", value: "info@" }],
};
const importReport = {
  profiles: [{ id: P, display_name: "Acme", is_new: false }],
  types: [{ id: "T1", profile_id: P, name: "Invoice", is_new: false, prefix: "INV-", pad: 4, numbering: { device_choice_next_number: 12, after_max_next_number: 40 } }],
  catalog_lines: [], parties_new: 3, parties_already_present: 1,
  documents: [{ id: "D1", status: "new", number_text: "INV-0001" }], payments_new: 2, payments_already_present: 0,
};

// name, the fake's setup, and the steps that bring the state on screen.
const states = [
  ["welcome", { answer: { app_bootstrap: { first_run: true, active_profile_id: null, locked: false } } }, (tab) => tab.waitForSelector(".first-run")],
  ["lock", { answer: { app_bootstrap: { first_run: false, active_profile_id: P, locked: true }, security_state: { backoff_remaining_secs: 4.5 } } },
    (tab) => tab.waitForSelector(".lock-screen")],
  ["home", {}, (tab) => tab.waitForSelector("#view section.home")],
  ["profiles", {}, (tab) => shown(tab, "#/profiles", "#view h2")],
  ["profile editor", { fixtures: ["document"] }, (tab) => shown(tab, `#/profile/${P}`, "#view form")],
  ["types list", { fixtures: ["types"] }, (tab) => shown(tab, "#/types", ".types-screen .data-table")],
  ["type screen with the layout editor", { fixtures: ["types"] }, (tab) => shown(tab, `#/type/${TYPE}`, ".block-handle")],
  ["document draft", { fixtures: ["document"] }, (tab) => documentShown(tab, DRAFT)],
  ["draft with preview", { fixtures: ["document"] }, async (tab) => {
    await documentShown(tab, DRAFT);
    await tab.click(".page-actions button:text-is('Preview'), .page-actions button >> nth=0");
    await tab.waitForSelector(".preview-page");
  }],
  ["draft with the issue confirmation", { fixtures: ["document"] }, async (tab) => {
    await documentShown(tab, DRAFT);
    await tab.click(".page-actions button.primary");
    await tab.waitForSelector(".confirm-row:not([hidden]) button.primary");
  }],
  ["draft with an invalid line", { fixtures: ["document"], fail: { save_draft: { error: "refused: a line's amounts cannot be read", kind: "LineAmounts", detail: { errors: [{ line: 0, field: "qty", message: "is not a number", reason: "not_a_number" }] } } } }, async (tab) => {
    await documentShown(tab, DRAFT);
    await tab.fill(".lines-grid tbody tr:nth-child(1) input >> nth=0", "x");
    await tab.waitForSelector(".save-status.status-error");
  }],
  ["issued with a payment", { fixtures: ["document"], answer: { list_payments: [payment], document_balance: { balance_minor: 0, derived_status: "paid" } } },
    (tab) => documentShown(tab, ISSUED)],
  ["void", { fixtures: ["document"] }, async (tab) => {
    const doc = await tab.evaluate((id) => window.__page.client.getDocument({ id }), ISSUED);
    await tab.evaluate((d) => {
      window.__fake.answer("get_document", { ...d, status: "void", void_reason: "Entered twice" });
      window.__fake.answer("document_balance", { balance_minor: 300, derived_status: "void" });
    }, doc);
    await documentShown(tab, ISSUED);
  }],
  ["records with the summary and register cards", { answer: records }, async (tab) => {
    await shown(tab, "#/records", ".records-table tbody tr");
    await tab.click(".summary-card .primary");
    await tab.waitForSelector(".summary-table");
    await tab.click(".register-card .primary");
    await tab.waitForSelector(".register-card .status-ok");
  }],
  ["parties", { fixtures: ["document"] }, (tab) => shown(tab, `#/parties/${P}`, "#view h2")],
  ["catalogue", { fixtures: ["document"] }, (tab) => shown(tab, `#/catalog/${P}`, "#view h2")],
  ["check with file and code verdicts", { answer: records }, async (tab) => {
    await shown(tab, "#/check", "section.check-document");
    await tab.evaluate(() => window.__fake.drop("drop", ["/home/ada/QUO-0003.pdf"], { x: 1, y: 1 }));
    await tab.waitForSelector(".check-document .card:first-of-type .status-box:not(:empty)");
    await tab.fill(".check-document input >> nth=0", "INV-0007");
    await tab.fill(".check-document input >> nth=1", "7K3M-Q9TX");
    await tab.click(".check-document .card:last-of-type .primary");
    await tab.waitForSelector(".check-document .card:last-of-type .status-box:not(:empty)");
  }],
  ["settings", {}, (tab) => shown(tab, "#/settings", "#view h2")],
  ["import plan", { answer: { inspect_import: importReport } }, async (tab) => {
    await shown(tab, "#/settings", ".import-block button");
    await tab.evaluate(() => window.__fake.queueDialogAnswer("open", "/home/a/backup.cvpack"));
    await tab.click(".import-block button");
    await tab.waitForSelector(".import-plan");
  }],
  ["batch card", { answer: batch }, async (tab) => {
    await shown(tab, "#/types", ".batch-action");
    await tab.click(".batch-action");
    await tab.fill(".batch-paste", "Full Name,E-mail");
    await tab.click(".batch-card .button-row >> nth=1 >> button");
    await tab.waitForSelector(".batch-check li");
  }],
  ["new-document chooser", { answer: { list_types: [{ id: "T1", name: "Invoice", purpose: "sales" }, { id: "T2", name: "Letter", purpose: "other" }] } }, async (tab) => {
    await tab.click(".sidebar-new");
    await tab.waitForSelector(".choice-modal");
  }],
  ["close dialog", {}, async (tab) => {
    // The request is answered only once the dialog is, so it is not awaited.
    await tab.evaluate(() => {
      window.__fake.requestClose();
    });
    await tab.waitForSelector(".modal");
  }],
  ["leave dialog", { fixtures: ["document"] }, async (tab) => {
    await shown(tab, `#/profile/${P}`, "#view form input");
    await tab.fill("#view form input[type='text'] >> nth=0", "Acme Renamed");
    await tab.click(".sidebar-item[data-section='home']");
    await tab.waitForSelector(".modal");
  }],
  ["language menu", {}, async (tab) => {
    await tab.click(".language-globe");
    await tab.waitForSelector(".language-menu:not([hidden])");
  }],
  ["notices", { answer: { licences_text: { fonts_text: "Copyright 2020.\n\nSIL Open Font License 1.1.", font_families: ["Noto Sans"], libraries_text: "----\nMIT License\n----\nUsed by:\n  - esbuild 0.28.2\n\nPermission is hereby granted…\n" } } },
    (tab) => shown(tab, "#/licences", ".licence-page")],
  ["a toast", {}, async (tab) => {
    await tab.evaluate(() => {
      window.__page.widgets.showToast("Saved.");
      window.__page.widgets.showToast("Could not save the layout: disk full", "error");
    });
    await tab.waitForSelector(".toast-error");
  }],
];

let harness;
before(async () => {
  harness = await openHarness();
});
after(async () => {
  await harness?.close();
});

const variants = [["en", "light"], ["en", "dark"], ["ar", "light"], ["ar", "dark"]];

for (const [name, setup, steps] of states) {
  test(`axe finds nothing serious on: ${name}`, async () => {
    const found = [];
    for (const [lang, colorScheme] of variants) {
      const page = await harness.newPage({ colorScheme, viewport: { width: 1100, height: 900 }, setup: { ...setup, answer: { system_locale: lang, ...setup.answer } } });
      const { tab } = page;
      try {
        const waitsForReady = !setup.answer?.app_bootstrap;
        if (waitsForReady) await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
        await steps(tab);
        await settled(tab);
        // Evaluated as the test driver's own script, outside the page's policy.
        await tab.evaluate(axeSource);
        const violations = await tab.evaluate(async () => {
          const result = await window.axe.run(document, { resultTypes: ["violations"] });
          return result.violations.filter((v) => v.impact === "serious" || v.impact === "critical")
            .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => `${n.target.join(" ")} ${n.failureSummary?.split("\n")[1] ?? ""}`).join(" | ")}`);
        });
        for (const v of violations) found.push(`${lang} ${colorScheme}: ${v}`);
        assert.deepEqual(page.problems, [], `${lang} ${colorScheme}`);
      } finally {
        await page.context.close();
      }
    }
    assert.deepEqual(found, []);
  });
}
