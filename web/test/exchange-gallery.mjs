// Photographs the settings screen, its export and import card with a plan,
// and the batch card (with problems, confirming, issued) in English and Arabic, light and dark, full length.
//
//   node web/test/exchange-gallery.mjs OUT_DIR

import { photograph, settled } from "./harness/gallery.js";

const profileId = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const security = {
  has_pin: true, locked: false, backoff_remaining_secs: 0, biometric_available: false, biometric_enabled: false,
  biometric_label: "Biometric unlock",
};
const report = {
  profiles: [{ id: profileId, display_name: "Acme", is_new: false }],
  types: [
    { id: "T1", profile_id: profileId, name: "Invoice", is_new: false, prefix: "INV-", pad: 4, numbering: { device_choice_next_number: 12, after_max_next_number: 40 } },
    { id: "T2", profile_id: "x", name: "Receipt", is_new: true, prefix: "R-", pad: 2, numbering: { device_choice_next_number: 123, after_max_next_number: 130 } },
  ],
  catalog_lines: [{ id: "C1", profile_id: profileId, description: "Consulting hour", is_new: false,
    kept: { edited_on: "2026-03-14", exported_on: "2025-03-01" } }],
  signers: [{ id: "S1", profile_id: profileId, name: "Dana Roe", is_new: false,
    kept: { edited_on: "2026-02-02", exported_on: "2025-03-01" } }],
  parties_new: 3, parties_already_present: 1,
  documents: [{ id: "D1", status: "new", number_text: "INV-0001" }, { id: "D2", status: "duplicate", number_text: "INV-0002" },
    { id: "D3", status: "updated", number_text: "INV-0003", move: { from: "draft", to: "issued" } },
    { id: "D4", status: "updated", number_text: "INV-0004", move: { from: "sent", to: "void" } }],
  payments_new: 2, payments_already_present: 0,
  issued_twice: [{ id: "D5", profile_id: profileId, number_here: "INV-0002", number_in_pack: "INV-0005", pack_duplicate: "D2",
    payments_left_out: [{ id: "P1", date: "2026-03-02", amount: 21450, currency: "EUR", digits: 2 }] }],
};

const type = {
  id: "T1", profile_id: profileId, name: "Invoice", prefix: "INV-", pad: 4, next_number: 7,
  layout: { dir: "ltr", paper: "A4", blocks: [{ id: "s", kind: "signature", x: 0, y: 0, w: 10, h: 10 }] },
};
const types = {
  get_profile: { id: profileId, display_name: "Acme", paper_size: "A4" },
  missing_builtin_types: [],
  list_types: [type],
  list_signers: [{ id: "S1", profile_id: profileId, name: "Dana Roe", title: "Director" }],
  read_batch_list: {
    headers: ["Full Name", "E-mail", "Your Ref.", "Extra"], delimiter: ",",
    rows: [["Harbour Lights Café", "accounts@example.com", "R-101", "x"], ["مؤسسة النور", "", "R-102", ""]],
  },
  check_batch: [{ row: 2, field: "party_email", code: "bad_email", value: "info@" }],
};

async function openBatchCard(tab) {
  await tab.evaluate(() => { location.hash = "#/types"; });
  await tab.waitForSelector(".batch-action");
  await tab.click(".batch-action");
  await tab.fill(".batch-paste", "Full Name,E-mail");
  await tab.click(".batch-card .button-row >> nth=1 >> button");
  await tab.waitForSelector(".batch-check li");
}

const shots = [
  ["settings", {}, async () => {}],
  ["batch-card", types, openBatchCard],
  ["batch-issued", { ...types, check_batch: [], issue_batch: {
    kind: "issued", warned: 0, folder_warning: null,
    documents: [{ document_id: "D1", number_text: "INV-0007", party_name: "Harbour Lights Café", pdf_path: "/p/1.pdf" },
      { document_id: "D2", number_text: "INV-0008", party_name: "مؤسسة النور", pdf_path: "/p/2.pdf" }],
  } }, async (tab, look) => {
    await tab.evaluate(() => { location.hash = "#/types"; });
    await tab.waitForSelector(".batch-action");
    await tab.click(".batch-action");
    await tab.fill(".batch-paste", "Full Name,E-mail");
    await tab.click(".batch-card .button-row >> nth=1 >> button");
    await tab.waitForSelector(".batch-check .status-ok");
    await tab.click(".batch-mapping-area button.primary");
    await tab.waitForSelector(".batch-confirm:not([hidden])");
    await settled(tab);
    await tab.locator(".batch-card").screenshot({ path: look.file(`batch-confirm-${look.lang}-${look.colorScheme}`) });
    await tab.click(".batch-confirm button.primary");
    await tab.waitForSelector(".batch-issued");
  }],
  ["import-plan", { inspect_import: report }, async (tab) => {
    await tab.evaluate(() => window.__fake.queueDialogAnswer("open", "/home/a/backup.cvpack"));
    await tab.click(".import-block button");
    await tab.waitForSelector(".import-plan");
  }],
];

await photograph({
  script: import.meta.url, schemes: ["light", "dark"], shots,
  async take({ harness, shot: [name, answer, steps], lang, colorScheme, file }) {
    const { tab, context } = await harness.newPage({
      colorScheme, viewport: { width: 1000, height: 2400 }, setup: { answer: { system_locale: lang, security_state: security, ...answer } },
    });
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await tab.evaluate(() => { location.hash = "#/settings"; });
    await tab.waitForSelector("section.settings .export-import");
    await tab.waitForSelector(".update-control");
    await steps(tab, { file, lang, colorScheme });
    await settled(tab);
    const path = file(`${name}-${lang}-${colorScheme}`);
    if (name.startsWith("batch")) await tab.locator(".batch-card").screenshot({ path });
    else if (name === "import-plan") await tab.locator(".export-import").screenshot({ path });
    else await tab.screenshot({ path, fullPage: true });
    await context.close();
  },
});
