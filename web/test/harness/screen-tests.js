// The frame of a screen test file: one harness (build, server, chromium)
// for the whole file, and `withPage(options, body)`, which opens a tab with
// `harness.newPage(options)`, runs `body(tab, page)`, and fails the test on a
// policy violation or a page error.
//
//   const { withPage } = screenTests();
//   test("…", () => withPage({ setup: { answer: {…} } }, async (tab) => {…}));

import assert from "node:assert/strict";
import { after, before } from "node:test";

import { openHarness } from "./page.js";

export function screenTests() {
  let harness;
  before(async () => {
    harness = await openHarness();
  });
  after(async () => {
    await harness?.close();
  });
  async function withPage(options, body) {
    const page = await harness.newPage(options);
    try {
      await body(page.tab, page);
      assert.deepEqual(await page.tab.evaluate(() => window.__violations), [], "policy violations");
      assert.deepEqual(page.problems, []);
    } finally {
      await page.context.close();
    }
  }
  return { withPage };
}
