// Every route in a window 320 CSS px wide (a small window, or a zoom of
// 400 %), left to right and right to left: the page reflows into one
// column, never scrolls sideways, never cuts a date across two lines, and
// starts its heading at the page's start edge. Only an element that
// scrolls on its own (a data table, the lines grid, a preview) may hold
// something wider than the window; a box that merely hides what overflows
// it would cut it off, so it does not count.

import assert from "node:assert/strict";
import { test } from "node:test";

import { screenTests } from "../harness/screen-tests.js";
import { narrowOptions, narrowRoutes, showNarrow } from "../narrow-routes.js";

const { withPage } = screenTests();

// What sticks out of the window sideways: the page's own overflow, the
// content column's, and every drawn element beyond either edge that no
// box scrolling on its own holds. Screen-reader text (clipped to nothing)
// is left out.
function sidewaysOverflow() {
  const width = innerWidth;
  const content = document.getElementById("content");
  const inScrollerOrClipped = (element) => {
    for (let at = element; at && at !== content && at !== document.body; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (style.clip !== "auto" || style.clipPath !== "none") return true;
      if (at !== element && ["auto", "scroll"].includes(style.overflowX)) return true;
    }
    return false;
  };
  const out = [];
  for (const element of document.querySelectorAll("body *")) {
    const box = element.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) continue;
    if (box.left >= -0.5 && box.right <= width + 0.5) continue;
    if (inScrollerOrClipped(element)) continue;
    out.push(`${element.tagName.toLowerCase()}.${[...element.classList].join(".")} from ${Math.round(box.left)} to ${Math.round(box.right)}`);
  }
  return {
    page: document.documentElement.scrollWidth - width,
    column: content.scrollWidth - content.clientWidth,
    out: out.slice(0, 5),
  };
}

// The dates (2026-03-14) of the screen's text that a line break cuts in two.
function brokenDates() {
  const broken = [];
  const walker = document.createTreeWalker(document.getElementById("app"), NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    for (const match of node.data.matchAll(/\d{4}-\d{2}-\d{2}/g)) {
      const range = document.createRange();
      range.setStart(node, match.index);
      range.setEnd(node, match.index + match[0].length);
      const tops = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
      if (tops.size > 1) broken.push(match[0]);
    }
  }
  return broken;
}

// How far the screen's heading stands from the page's start edge (a name
// in the other direction's script included).
function headingOffStart() {
  const heading = document.querySelector("#view h2");
  if (!heading) return 0;
  const range = document.createRange();
  range.selectNodeContents(heading);
  const text = range.getBoundingClientRect();
  const box = heading.getBoundingClientRect();
  return Math.round(document.documentElement.dir === "rtl" ? box.right - text.right : text.left - box.left);
}

for (const lang of ["en", "ar"]) {
  for (const route of narrowRoutes) {
    test(`${route.name} at 320 px (${lang}) reads whole in one column`, () => withPage(narrowOptions(route, lang), async (tab) => {
      await showNarrow(tab, route);
      assert.equal(await tab.evaluate(() => document.documentElement.dir), lang === "ar" ? "rtl" : "ltr");
      assert.deepEqual(await tab.evaluate(sidewaysOverflow), { page: 0, column: 0, out: [] });
      assert.deepEqual(await tab.evaluate(brokenDates), [], "dates cut at a line's end");
      assert.equal(await tab.evaluate(headingOffStart), 0, "the heading stands at the start edge");
      // The Menu button, the only way to the folded navigation, is offered
      // exactly when the navigation can be used.
      assert.equal(await tab.$eval(".menu-toggle", (toggle) => toggle.disabled), await tab.$eval("#sidebar", (nav) => nav.inert));
    }));
  }
}
