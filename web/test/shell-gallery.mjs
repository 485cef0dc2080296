// Photographs the shell's screens in English and Arabic, light and dark: the
// welcome, the lock screen, the ready shell with its sidebar, the
// new-document chooser (also in a short window), the quick-link dialog, the
// close dialog, the language menu and the notices.
//
//   node web/test/shell-gallery.mjs OUT_DIR

import { photograph, settled } from "./harness/gallery.js";

const profileId = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const types = [
  { id: "T1", name: "Invoice", purpose: "sales" }, { id: "T2", name: "Letter", purpose: "other" },
  { id: "T3", name: "Certificate", purpose: "other" }, { id: "T4", name: "Delivery Note", purpose: "other" },
];
const bar = "-".repeat(40);
const licences = {
  fonts_text: "Copyright 2020 The Inter Project Authors.\n\nThis Font Software is licensed under the SIL Open Font License, Version 1.1.",
  font_families: ["Inter", "Noto Naskh Arabic"],
  libraries_text: `${bar}\nMIT License (MIT)\n${bar}\nUsed by:\n  - esbuild 0.28.2\n  - sqlite 3.45\n  - zlib 1.3\n  - cjson 1.7\n\nPermission is hereby granted, free of charge…\n${bar}\nzlib License\n${bar}\nThis software is provided 'as-is'…\n`,
};

const shots = [
  ["welcome", { app_bootstrap: { first_run: true, active_profile_id: null, locked: false } }, async (tab) => tab.waitForSelector(".first-run")],
  ["lock", { app_bootstrap: { first_run: false, active_profile_id: profileId, locked: true }, security_state: { biometric_label: "Biometric unlock", backoff_remaining_secs: 4.5 } }, async (tab) => {
    await tab.waitForSelector(".lock-screen");
    await tab.click(".lock-screen button.link");
  }],
  ["ready", {}, async (tab) => {
    await tab.evaluate(() => { location.hash = "#/records"; });
    await tab.waitForFunction(() => document.querySelector(".page-bar").hidden === false);
  }],
  ["chooser", { list_types: types }, async (tab) => {
    await tab.click(".sidebar-new");
    await tab.waitForSelector(".choice-modal");
  }],
  ["chooser-short", { list_types: [...types, ...types.map((t) => ({ ...t, id: `${t.id}b`, name: `${t.name} (copy)` }))] }, async (tab) => {
    await tab.click(".sidebar-new");
    await tab.waitForSelector(".choice-modal");
  }, { width: 900, height: 600 }],
  ["quicklink", { list_types: types }, async (tab) => {
    await tab.click(".quick-add");
    await tab.waitForSelector(".choice-modal");
  }],
  ["close", {}, async (tab) => {
    await tab.evaluate(() => { window.__fake.requestClose(); });
    await tab.waitForSelector(".modal");
  }],
  ["language", {}, async (tab) => {
    await tab.click(".language-globe");
    await tab.waitForSelector(".language-menu:not([hidden])");
  }],
  ["notices", { licences_text: licences }, async (tab) => {
    await tab.evaluate(() => { location.hash = "#/licences"; });
    await tab.waitForSelector(".licence-page");
  }],
];

await photograph({
  script: import.meta.url, shots, schemes: ["light", "dark"],
  async take({ harness, shot: [name, answer, steps, viewport], lang, colorScheme, file }) {
    const { tab, context } = await harness.newPage({
      colorScheme, viewport: viewport ?? { width: 1000, height: 720 }, setup: { answer: { system_locale: lang, ...answer } },
    });
    if (!answer.app_bootstrap || !answer.app_bootstrap.first_run && !answer.app_bootstrap.locked) {
      await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    }
    await steps(tab);
    await settled(tab);
    await tab.screenshot({ path: file(`shell-${name}-${lang}-${colorScheme}`) });
    await context.close();
  },
});
