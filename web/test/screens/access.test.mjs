// What a person without a mouse or without sight meets: landmarks, focus
// where the task starts, the lines grid's announcements and marks, the
// keyboard patterns of menus and lists, toasts that wait, the layout editor
// by keyboard, reflow and contrast.

import assert from "node:assert/strict";
import { test } from "node:test";

import { screenTests } from "../harness/screen-tests.js";

const { withPage } = screenTests();
const firstRoute = (tab) => tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);

test("the header, the navigation and main are sibling landmarks, and toasts stand in a named region", async () => {
  await withPage({}, async (tab) => {
    await firstRoute(tab);
    const frame = await tab.evaluate(() => {
      window.__page.widgets.showToast("Saved.");
      const region = document.getElementById("toast-container");
      return {
        app: [...document.getElementById("app").children].map((e) => e.tagName.toLowerCase()),
        main: [...document.querySelector("main").children].map((e) => e.id || e.className),
        heading: !!document.querySelector("main #view h2"),
        toasts: [region.parentElement.tagName, region.getAttribute("role"), region.getAttribute("aria-label")],
      };
    });
    assert.deepEqual(frame, {
      app: ["header", "nav", "main"], main: ["page-bar", "view"], heading: true,
      toasts: ["BODY", "region", "Notifications"],
    });
  });
});
