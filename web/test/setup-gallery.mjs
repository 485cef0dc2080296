// Photographs the setup screens with the fake bridge, in English and Arabic,
// light and dark: the type screen's layout editor with a block selected (its
// page is paper in both schemes), the types list, and a catalogue without
// lines.
//
//   node web/test/setup-gallery.mjs OUT_DIR

import { photograph, settled } from "./harness/gallery.js";

const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const TYPE = "7a1e0c55-4b1d-4e2a-9c3b-2d5f6e7a8b90";

const shots = [
  ["editor", { fixtures: ["types"] }, async (tab) => {
    await tab.evaluate((id) => { location.hash = `#/type/${id}`; }, TYPE);
    await tab.waitForSelector(".block-handle[tabindex='0']");
    await tab.focus(".block-handle[tabindex='0']");
    await tab.keyboard.press("Enter");
    await tab.$eval(".layout-card", (card) => card.scrollIntoView());
  }],
  ["types", { fixtures: ["types"] }, async (tab) => {
    await tab.evaluate(() => { location.hash = "#/types"; });
    await tab.waitForSelector(".types-screen .data-table");
  }],
  ["catalogue-empty", { fixtures: ["document"], answer: { list_catalog: [] } }, async (tab) => {
    await tab.evaluate((id) => { location.hash = `#/catalog/${id}`; }, P);
    await tab.waitForSelector("#view h2");
  }],
];

await photograph({
  script: import.meta.url, schemes: ["light", "dark"], shots,
  async take({ harness, shot: [name, setup, steps], lang, colorScheme, file }) {
    const { tab, context } = await harness.newPage({
      colorScheme, viewport: { width: 1100, height: 1300 },
      setup: { ...setup, answer: { system_locale: lang, ...setup.answer } },
    });
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await steps(tab);
    await settled(tab);
    await tab.screenshot({ path: file(`${name}-${lang}-${colorScheme}`) });
    await context.close();
  },
});
