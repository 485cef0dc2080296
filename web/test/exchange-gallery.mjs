// Photographs the settings screen, its export and import card with a plan,
// and the batch card in English and Arabic, light and dark, full length.
//
//   node web/test/exchange-gallery.mjs OUT_DIR

import { mkdir } from "node:fs/promises";
import { join } from "node:path";

import { openHarness } from "./harness/page.js";

const profileId = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const security = {
  has_pin: true, locked: false, backoff_remaining_secs: 0, biometric_available: false, biometric_enabled: false,
  biometric_label: "Windows Hello",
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

const shots = [
  ["settings", {}, async () => {}],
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
        await steps(tab);
        await tab.waitForTimeout(150);
        const file = join(out, `${name}-${lang}-${colorScheme}.png`);
        await tab.screenshot({ path: file, fullPage: true });
        console.log(file);
        await context.close();
      }
    }
  }
} finally {
  await harness.close();
}
