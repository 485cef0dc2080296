// Photographs the settings screen, its export and import card with a plan,
// and the batch card (with problems, confirming, issued) in English and Arabic, light and dark, full length.
//
//   node web/test/exchange-gallery.mjs OUT_DIR

import { mkdir } from "node:fs/promises";
import { join } from "node:path";

import { openHarness } from "./harness/page.js";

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
  catalog_lines: [{ id: "C1", profile_id: profileId, description: "Consulting hour", is_new: false }],
  parties_new: 3, parties_already_present: 1,
  documents: [{ id: "D1", status: "new", number_text: "INV-0001" }, { id: "D2", status: "duplicate", number_text: "INV-0002" }],
  payments_new: 2, payments_already_present: 0,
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
  } }, async (tab) => {
    await tab.evaluate(() => { location.hash = "#/types"; });
    await tab.waitForSelector(".batch-action");
    await tab.click(".batch-action");
    await tab.fill(".batch-paste", "Full Name,E-mail");
    await tab.click(".batch-card .button-row >> nth=1 >> button");
    await tab.waitForSelector(".batch-check .status-ok");
    await tab.click(".batch-mapping-area button.primary");
    await tab.waitForSelector(".batch-confirm:not([hidden])");
    await tab.locator(".batch-card").screenshot({ path: join(out, `batch-confirm-${tab.__name}.png`) });
    await tab.click(".batch-confirm button.primary");
    await tab.waitForSelector(".batch-issued");
  }],
  ["import-plan", { inspect_import: report }, async (tab) => {
    await tab.evaluate(() => window.__fake.queueDialogAnswer("open", "/home/a/backup.cvpack"));
    await tab.click(".import-block button");
    await tab.waitForSelector(".import-plan");
  }],
];

const out = process.argv[2];
if (!out) {
  console.error("usage: exchange-gallery.mjs OUT_DIR");
  process.exit(2);
}
await mkdir(out, { recursive: true });
const harness = await openHarness();
try {
  for (const lang of ["en", "ar"]) {
    for (const colorScheme of ["light", "dark"]) {
      for (const [name, answer, steps] of shots) {
        const { tab, context } = await harness.newPage({
          colorScheme, viewport: { width: 1000, height: 2400 }, setup: { answer: { system_locale: lang, security_state: security, ...answer } },
        });
        await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
        await tab.evaluate(() => { location.hash = "#/settings"; });
        await tab.waitForSelector("section.settings .export-import");
        await tab.waitForSelector(".update-control");
        tab.__name = `${lang}-${colorScheme}`;
        await steps(tab);
        await tab.waitForTimeout(150);
        const file = join(out, `${name}-${lang}-${colorScheme}.png`);
        if (name.startsWith("batch")) await tab.locator(".batch-card").screenshot({ path: file });
        else if (name === "import-plan") await tab.locator(".export-import").screenshot({ path: file });
        else await tab.screenshot({ path: file, fullPage: true });
        console.log(file);
        await context.close();
      }
    }
  }
} finally {
  await harness.close();
}
