// What a first-time or returning user met on the way, in English and
// Arabic: headings that skip a level, PIN boxes without a visible label,
// targets under 24 px, a focused card flush under the header, a records
// screen wider than the others, a cut void reason, a chooser whose Cancel is
// out of view, a catalogue that says nothing when empty, and a due date
// before the issue date taken without a word.

import assert from "node:assert/strict";
import { test } from "node:test";

import { screenTests } from "../../harness/screen-tests.js";
import { advance, driveTime, idle } from "../../harness/time.js";
import { documentRow, manyRows, rowList, rowRecord } from "../../records-rows.js";

const { withPage } = screenTests();
const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const DRAFT = "d1000000-0000-4000-8000-000000000001";
const ISSUED = "d1000000-0000-4000-8000-000000000002";
const TYPE = "7a1e0c55-4b1d-4e2a-9c3b-2d5f6e7a8b90";
const languages = ["en", "ar"];

const firstRoute = (tab) => tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
const go = async (tab, hash, selector) => {
  await tab.evaluate((h) => { location.hash = h; }, hash);
  await tab.waitForSelector(selector);
  await idle(tab);
};
const text = (tab, key, values) => tab.evaluate(([k, v]) => window.__page.text.translate(k, v), [key, values]);
const withLanguage = (lang, options = {}) => ({ ...options, setup: { ...options.setup, answer: { system_locale: lang, ...options.setup?.answer } } });

// The levels of the visible headings in document order.
const headingLevels = (tab) => tab.$$eval("h1, h2, h3, h4, h5, h6", (hs) => hs.filter((h) => h.checkVisibility()).map((h) => Number(h.tagName[1])));
function assertNoSkip(levels, what) {
  assert.equal(levels[0], 1, `${what}: starts at the page's title`);
  levels.forEach((level, i) => assert.ok(i === 0 || level <= levels[i - 1] + 1, `${what}: h${levels[i - 1]} then h${level}`));
}

const locked = { app_bootstrap: { first_run: false, active_profile_id: P, locked: true }, security_state: { biometric_available: true, biometric_label: "Biometric unlock" } };

for (const lang of languages) {
  test(`${lang}: the welcome and lock screens' headings follow the page's title without a gap; every PIN box has a visible label`, async () => {
    await withPage(withLanguage(lang, { setup: { answer: { app_bootstrap: { first_run: true, active_profile_id: null, locked: false } } } }), async (tab) => {
      await tab.waitForSelector(".first-run");
      assertNoSkip(await headingLevels(tab), "welcome");
    });
    await withPage(withLanguage(lang, { setup: { answer: locked } }), async (tab) => {
      await tab.waitForSelector(".lock-screen");
      assertNoSkip(await headingLevels(tab), "lock");
      await tab.click(".lock-screen button.link");
      const labels = await tab.$$eval("input[type=password]", (boxes) => boxes.map((box) => {
        const label = box.labels?.[0];
        return label && label.checkVisibility() ? label.querySelector("span")?.textContent ?? "" : "";
      }));
      assert.deepEqual(labels, [await text(tab, "lock.pinPlaceholder"), await text(tab, "lock.newPinPlaceholder"), await text(tab, "lock.confirmNewPlaceholder")]);
    });
    await withPage(withLanguage(lang), async (tab) => {
      await firstRoute(tab);
      await go(tab, "#/settings", ".pin-control input");
      const labels = await tab.$$eval(".pin-control input[type=password]", (boxes) => boxes.map((box) => box.labels?.[0]?.querySelector("span")?.textContent ?? ""));
      assert.deepEqual(labels, [await text(tab, "pin.newPlaceholder"), await text(tab, "pin.confirmPlaceholder")]);
    });
  });
}

// Every control a pointer is asked to hit, under 24 by 24 px: a link inside a
// row that opens the row does the row's work (which is big enough), and a
// check box is hit through its label.
const smallTargets = (tab) => tab.evaluate(() => {
  const small = [];
  for (const target of document.querySelectorAll("button, a[href], input, select, textarea, [role=button], [tabindex='0'], summary")) {
    if (!target.checkVisibility()) continue;
    if (target.closest("tr.row-link") && target.matches("a")) continue;
    const box = (target.type === "checkbox" && target.closest("label")) || target;
    const { width, height } = box.getBoundingClientRect();
    if (width < 24 || height < 24) small.push(`${target.tagName.toLowerCase()}.${target.className} ${Math.round(width)}x${Math.round(height)}`);
  }
  return [...new Set(small)];
});

test("every target is at least 24 by 24 px, the quick links' remove buttons included", async () => {
  const screens = [
    ["#/", "section.home", []],
    [`#/document/${DRAFT}/${P}`, ".document-screen h2", ["document"]],
    [`#/document/${ISSUED}/${P}`, ".actions-card", ["document"]],
    [`#/type/${TYPE}`, ".block-handle", ["types"]],
    ["#/settings", ".pin-control", []],
    [`#/catalog/${P}`, "#view h2", ["document"]],
    [`#/parties/${P}`, "#view h2", ["document"]],
  ];
  for (const [hash, selector, fixtures] of screens) {
    await withPage({ setup: { fixtures }, viewport: { width: 1100, height: 900 } }, async (tab) => {
      await firstRoute(tab);
      await go(tab, hash, selector);
      assert.deepEqual(await smallTargets(tab), [], hash);
      assert.ok(await tab.$(".quick-remove"), "quick links drawn");
    });
  }
});

for (const lang of languages) {
  test(`${lang}: what is scrolled to or focused stops short of the header, and a focused records row stays out from under the table's header`, async () => {
    await withPage(withLanguage(lang, { setup: { fixtures: ["document"] }, viewport: { width: 1100, height: 700 } }), async (tab) => {
      await firstRoute(tab);
      await go(tab, `#/document/${DRAFT}/${P}`, ".document-screen h2");
      const gap = await tab.evaluate(() => {
        const content = document.getElementById("content");
        const card = document.querySelector(".details-card");
        content.scrollTop = content.scrollHeight;
        card.querySelector("input").focus();
        const focusedGap = card.querySelector("input").getBoundingClientRect().top - content.getBoundingClientRect().top;
        content.scrollTop = content.scrollHeight;
        card.scrollIntoView({ block: "start" });
        return [focusedGap, card.getBoundingClientRect().top - content.getBoundingClientRect().top];
      });
      assert.ok(gap[0] >= 12 && gap[1] >= 12, `gaps ${gap.join(", ")}`);
    });
    const rows = rowList(manyRows(60).map(rowRecord));
    await withPage(withLanguage(lang, { setup: { answer: { list_document_rows: rows, currency_digits: 2 } }, viewport: { width: 1100, height: 700 } }), async (tab) => {
      await firstRoute(tab);
      await go(tab, "#/records", ".records-table tbody tr");
      const under = await tab.evaluate(() => {
        const wrap = document.querySelector(".records .table-wrap");
        wrap.scrollTop = wrap.scrollHeight;
        const row = document.querySelector(".records-table tbody tr:nth-child(10) a");
        row.focus();
        return row.getBoundingClientRect().top - document.querySelector(".records-table thead").getBoundingClientRect().bottom;
      });
      assert.ok(under >= 0, `the row stands ${under} px under the header's bottom`);
    });
  });

  test(`${lang}: the records screen keeps the others' width and scrolls its table inside its card in the smallest window`, async () => {
    const answer = { list_document_rows: rowList([documentRow({ id: "d1", number_text: "INV-0001", party: { name: "Northwind Trading Company International" } })].map(rowRecord)), currency_digits: 2 };
    await withPage(withLanguage(lang, { setup: { answer }, viewport: { width: 1600, height: 900 } }), async (tab) => {
      await firstRoute(tab);
      await go(tab, "#/settings", "#view h2");
      const settings = await tab.$eval("#view", (v) => v.getBoundingClientRect().width);
      await go(tab, "#/records", ".records-table tbody tr");
      assert.equal(await tab.$eval("#view", (v) => v.getBoundingClientRect().width), settings);
      await tab.setViewportSize({ width: 900, height: 600 });
      await idle(tab);
      const fit = await tab.evaluate(() => {
        const content = document.getElementById("content");
        const wrap = document.querySelector(".records .table-wrap");
        return { page: content.scrollWidth <= content.clientWidth, inside: wrap.scrollWidth > wrap.clientWidth, wrapEnd: wrap.getBoundingClientRect().right <= content.getBoundingClientRect().right };
      });
      assert.deepEqual(fit, { page: true, inside: true, wrapEnd: true });
    });
  });

  test(`${lang}: the void reason box is as wide as its row and shows its whole text`, async () => {
    await withPage(withLanguage(lang, { setup: { fixtures: ["document"] }, viewport: { width: 1100, height: 900 } }), async (tab) => {
      await firstRoute(tab);
      await go(tab, `#/document/${ISSUED}/${P}`, ".actions-card");
      await tab.click(".actions-card button.danger, .actions-card button:last-of-type");
      await tab.waitForSelector(".void-reason input");
      const fits = await tab.evaluate(() => {
        const box = document.querySelector(".void-reason input");
        const style = getComputedStyle(box);
        const context = document.createElement("canvas").getContext("2d");
        context.font = `${style.fontSize} ${style.fontFamily}`;
        const inner = box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        return { placeholder: context.measureText(box.placeholder).width <= inner, row: box.getBoundingClientRect().width / box.closest(".confirm-row").clientWidth };
      });
      assert.equal(fits.placeholder, true, "the placeholder reads whole");
      assert.ok(fits.row > 0.9, `the box takes ${fits.row} of its row`);
    });
  });

  test(`${lang}: the new-document chooser keeps its Cancel in view in a short window`, async () => {
    const types = Array.from({ length: 14 }, (_, i) => ({ id: `T${i}`, name: `Type ${i + 1}`, purpose: "other" }));
    await withPage(withLanguage(lang, { setup: { answer: { list_types: types } }, viewport: { width: 900, height: 600 } }), async (tab) => {
      await firstRoute(tab);
      await tab.click(".sidebar-new");
      await tab.waitForSelector(".choice-modal");
      const cancel = await tab.evaluate(() => {
        const button = [...document.querySelectorAll(".choice-modal .modal-buttons button")].at(-1);
        const box = button.getBoundingClientRect();
        return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2) === button && box.bottom <= innerHeight;
      });
      assert.equal(cancel, true, "Cancel is on screen and not covered");
      await tab.keyboard.press("End");
      await tab.focus(".choice-modal .choice-option >> nth=-1");
      assert.equal(await tab.evaluate(() => {
        const option = document.activeElement.getBoundingClientRect();
        const list = document.querySelector(".choice-modal .choice-list").getBoundingClientRect();
        return option.bottom <= list.bottom + 1;
      }), true, "the last type scrolls into the list's view");
    });
  });

  test(`${lang}: an empty line catalogue says how to fill it`, async () => {
    await withPage(withLanguage(lang, { setup: { fixtures: ["document"], answer: { list_catalog: [] } } }), async (tab) => {
      await firstRoute(tab);
      await go(tab, `#/catalog/${P}`, "#view h2");
      await tab.waitForSelector(".catalog-table .data-table-empty");
      assert.equal(await tab.textContent(".catalog-table .data-table-empty"), await text(tab, "catalog.none"));
      await tab.fill(".party-toolbar input[type=search]", "zzz");
      await tab.waitForFunction(() => document.querySelector(".catalog-table .data-table-empty") === null);
    });
  });

  test(`${lang}: a due date before the issue date is named under its box, and the draft still saves`, async () => {
    await withPage(withLanguage(lang, { setup: { fixtures: ["document"] }, viewport: { width: 1100, height: 900 } }), async (tab) => {
      await firstRoute(tab);
      await go(tab, `#/document/${DRAFT}/${P}`, ".details-card");
      await driveTime(tab);
      const due = ".details-card label.field:nth-of-type(2) input";
      await tab.fill(due, "2020-01-01");
      const note = await tab.evaluate((s) => {
        const box = document.querySelector(s);
        const after = box.closest("label").nextElementSibling;
        return [after.className, after.textContent, box.getAttribute("aria-invalid"), box.getAttribute("aria-describedby").split(" ").includes(after.id)];
      }, due);
      assert.deepEqual(note, ["field-error status-box status-error", await text(tab, "document.dueBeforeIssue"), "true", true]);
      const pause = await tab.evaluate(async () => (await window.__page.loadDocumentScreen()).autosaveDelayMs);
      await advance(tab, pause);
      await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length === 1);
      assert.equal(await tab.$$eval(".warnings-strip li", (items) => items.some((li) => /due/i.test(li.textContent))), false, "no layout finding of its own");
      await tab.fill(due, "2099-01-01");
      assert.equal(await tab.evaluate((s) => document.querySelector(s).closest("label").nextElementSibling.textContent, due), "");
      assert.equal(await tab.getAttribute(due, "aria-invalid"), null);
    });
  });
}
