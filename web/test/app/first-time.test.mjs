// What a first-time user meets, in English and Arabic, with the fake
// bridge: the welcome leads with what to do, an empty Parties list says how
// to fill it, and voiding looks like the step it is.

import assert from "node:assert/strict";
import { test } from "node:test";

import { screenTests } from "../harness/screen-tests.js";
import { idle } from "../harness/time.js";

const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const ISSUED = "d1000000-0000-4000-8000-000000000002";
const ready = { first_run: false, active_profile_id: P, locked: false };
const screens = screenTests();

const text = (tab, key, values) => tab.evaluate(([k, v]) => window.__page.text.translate(k, v), [key, values]);
async function inLanguage(tab, lang) {
  await tab.waitForFunction(() => performance.getEntriesByName("qv-skeleton-filled").length > 0);
  if (lang !== "en") await tab.evaluate((code) => window.__page.language.chooseLanguage(code), lang);
  await idle(tab);
}

for (const lang of ["en", "ar"]) {
  test(`${lang}: the welcome leads with what to do first, and warns about uninstalling after the choice`, () =>
    screens.withPage({ setup: { answer: { app_bootstrap: { ...ready, first_run: true } } } }, async (tab) => {
      await tab.waitForSelector(".first-run .sample-letterhead");
      await inLanguage(tab, lang);
      await tab.waitForSelector(".first-run .sample-letterhead");
      const order = await tab.$$eval(".first-run > p, .first-run > .button-row", (nodes) =>
        nodes.map((node) => (node.classList.contains("button-row") ? "buttons" : node.textContent)));
      assert.deepEqual(order, [
        await text(tab, "firstrun.lead"), "buttons", await text(tab, "firstrun.sampleHint"), await text(tab, "firstrun.uninstall"),
      ]);
    }));

  test(`${lang}: an empty Parties list says how to fill it; a search that finds nothing says so instead`, () =>
    screens.withPage({ setup: { fixtures: ["document"], answer: { search_parties: [] } } }, async (tab) => {
      await inLanguage(tab, lang);
      await tab.evaluate(() => {
        location.hash = "#/parties/0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
      });
      await tab.waitForSelector(".party-table .data-table-empty");
      assert.equal(await tab.textContent(".party-table .data-table-empty"), await text(tab, "party.none"));
      await tab.fill(".party-toolbar input[type='search']", "Zed");
      await tab.waitForFunction(() => !document.querySelector(".party-table .data-table-empty"));
      assert.notEqual(await tab.textContent(".party-list .guide"), "");
    }));

  test(`${lang}: the void confirmation's button looks destructive`, () =>
    screens.withPage({ setup: { fixtures: ["document"] }, viewport: { width: 1100, height: 900 } }, async (tab) => {
      await inLanguage(tab, lang);
      await tab.evaluate((route) => {
        location.hash = route;
      }, `#/document/${ISSUED}/${P}`);
      await tab.waitForSelector(".actions-card");
      await tab.click(`.actions-card button:text-is("${await text(tab, "actions.void")}")`);
      const confirm = `.actions-confirm button:text-is("${await text(tab, "actions.voidDocument")}")`;
      await tab.waitForSelector(confirm);
      assert.equal(await tab.getAttribute(confirm, "class"), "danger");
      const colours = await tab.$eval(confirm, (b) => [getComputedStyle(b).backgroundColor, getComputedStyle(b).color]);
      assert.notDeepEqual(colours[0], "rgb(11, 95, 255)", "not the primary blue");
    }));
}
