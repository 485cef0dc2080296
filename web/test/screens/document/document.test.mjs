// The document screen in chromium with the fake bridge: saves in order and
// never after a delete, a new draft that stores nothing, issuing when the
// file manager fails, the actions, payments, the credit-note link and the
// wording dialog.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, test } from "node:test";

import { openHarness } from "../../harness/page.js";
import { advance, driveTime, idle } from "../../harness/time.js";

const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const INVOICE_TYPE = "a1000000-0000-4000-8000-000000000001";
const LETTER_TYPE = "a1000000-0000-4000-8000-000000000002";
const DRAFT = "d1000000-0000-4000-8000-000000000001";
const ISSUED = "d1000000-0000-4000-8000-000000000002";
const LETTER = "d1000000-0000-4000-8000-000000000003";
const CREDIT = "d1000000-0000-4000-8000-000000000004";
// The answers the screens are given, for tests that answer with a variant of one.
const documentFixture = JSON.parse(readFileSync(new URL("../../fixtures/document.json", import.meta.url), "utf8"));

let harness;
before(async () => {
  harness = await openHarness();
});
after(async () => {
  await harness?.close();
});

async function withPage(setup, body) {
  const page = await harness.newPage({ setup: { fixtures: ["document"], ...setup }, viewport: { width: 1100, height: 900 } });
  try {
    await body(page.tab);
    assert.deepEqual(await page.tab.evaluate(() => window.__violations), [], "policy violations");
    assert.deepEqual(page.problems, []);
  } finally {
    await page.context.close();
  }
}

async function open(tab, route) {
  await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
  await tab.evaluate((r) => {
    location.hash = r;
  }, route);
  await tab.waitForSelector(".document-screen h2");
}

const calls = (tab, name) => tab.evaluate((n) => window.__fake.callsOf(n).map((c) => c.args), name);
const callOrder = (tab) => tab.evaluate(() => window.__fake.calls.map((c) => c.name));
const toasts = (tab) => tab.evaluate(() => [...document.querySelectorAll(".toast")].map((t) => t.textContent));
// What save_draft answers for a draft of `count` lines: the amounts it stored.
const storedAmounts = (count) => Array.from({ length: count }, () => ({ qty: 100, unit_price: 10000, tax_rate: 20000 }));
const nameInput = ".party-card label:has(> span:text-is('Name')) input";

// Moves driven time past the screen's pause between typing and saving.
async function pastAutosave(tab) {
  const pause = await tab.evaluate(async () => (await window.__page.loadDocumentScreen()).autosaveDelayMs);
  await advance(tab, pause);
}

async function clickButton(tab, scope, label) {
  await tab.click(`${scope} button:text-is("${label}")`);
}

test("autosaves reach the back end one at a time, in order, and the last stored draft is the last typed", async () => {
  await withPage({ answer: { save_draft: storedAmounts(1) } }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await driveTime(tab);
    await tab.evaluate(() => window.__fake.delay("save_draft", "hold"));
    await tab.fill(nameInput, "A");
    await pastAutosave(tab);
    assert.equal((await calls(tab, "save_draft")).length, 1);
    await tab.fill(nameInput, "AB");
    await pastAutosave(tab);
    await tab.fill(nameInput, "ABC");
    await pastAutosave(tab);
    await idle(tab);
    assert.equal((await calls(tab, "save_draft")).length, 1, "nothing is sent while a save is answering");
    await tab.evaluate(() => window.__fake.release("save_draft"));
    await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length === 2);
    await idle(tab);
    const sent = await calls(tab, "save_draft");
    assert.deepEqual(sent.map((args) => args.document.party.name), ["A", "ABC"]);
    assert.equal(sent[1].document.due_date, "2026-01-29");
    // Said once, in the autosave line at the top, in the clock's own form.
    assert.match(await tab.textContent(".autosave-slot"), /^Saved at \d{1,2}:\d\d/);
    assert.equal(await tab.textContent(".save-status"), "");
    assert.equal(await tab.evaluate(() => document.querySelector("#view").textContent.split("Saved at").length - 1), 1);
  });
});

test("an autosave is one call: the amounts go as typed with the draft, and the grid keeps what was typed", async () => {
  await withPage({ answer: { save_draft: [{ qty: 300, unit_price: 1250000, tax_rate: 20000 }] } }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await driveTime(tab);
    await tab.fill("input[aria-label='Line 1, quantity']", "3");
    await pastAutosave(tab);
    await tab.waitForFunction(() => document.querySelector(".autosave-slot")?.textContent.startsWith("Saved"));
    const sent = await calls(tab, "save_draft");
    assert.equal(sent.length, 1);
    assert.equal(sent[0].lineTexts.length, sent[0].document.lines.length);
    assert.equal(sent[0].lineTexts[0].qty, "3");
    assert.equal((await calls(tab, "parse_line_amounts")).length, 0);
    // The placeholders the draft's lines carry never reach the grid.
    assert.equal(await tab.inputValue("input[aria-label='Line 1, quantity']"), "3");
  });
});

test("a delete waits for the save in flight and is the last call", async () => {
  await withPage({ answer: { save_draft: storedAmounts(1), delete_document: null } }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await driveTime(tab);
    await tab.evaluate(() => window.__fake.delay("save_draft", "hold"));
    await tab.fill(nameInput, "Typed");
    await pastAutosave(tab);
    assert.equal((await calls(tab, "save_draft")).length, 1);
    await tab.fill(nameInput, "Typed more");
    await clickButton(tab, ".remove-card", "Delete this Draft");
    await clickButton(tab, ".remove-card", "Delete Draft");
    await idle(tab);
    assert.equal((await calls(tab, "delete_document")).length, 0, "the delete waits for the save in flight");
    await tab.evaluate(() => window.__fake.release("save_draft"));
    await tab.waitForFunction(() => window.__fake.callsOf("delete_document").length === 1);
    // The pause of the typing before the delete has passed: no save follows.
    await pastAutosave(tab);
    await idle(tab);
    const order = await callOrder(tab);
    assert.equal(order[order.length - 1], "delete_document");
    assert.equal((await calls(tab, "save_draft")).length, 1);
    assert.equal(await tab.textContent("#view"), "Draft deleted.");
  });
});

test("typing then closing at once: the save leaves and is answered before the window goes; a failed one keeps it open once", async () => {
  await withPage({ answer: { save_draft: storedAmounts(1), get_ui_setting: "close" } }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await tab.evaluate(() => window.__fake.delay("save_draft", "hold"));
    await tab.fill(nameInput, "Typed");
    await tab.evaluate(() => { window.__closing = window.__fake.requestClose(); });
    await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length === 1);
    assert.deepEqual(await tab.evaluate(() => window.__fake.windowLog), [], "the window waits for the answer");
    await tab.evaluate(() => window.__fake.release("save_draft"));
    await tab.evaluate(() => window.__closing);
    assert.deepEqual(await tab.evaluate(() => window.__fake.windowLog), ["destroy"]);
    assert.deepEqual((await calls(tab, "save_draft")).map((args) => args.document.party.name), ["Typed"]);
  });
  await withPage({ answer: { save_draft: storedAmounts(1), get_ui_setting: "tray", keep_in_tray: null }, fail: { save_draft: "disk full" } }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await tab.fill(nameInput, "Typed");
    await tab.evaluate(() => window.__fake.requestClose());
    assert.equal((await calls(tab, "keep_in_tray")).length, 0);
    assert.ok((await toasts(tab)).includes(
      "Your latest typing could not be saved, so Quorvane stayed open. See the reason on the document, or close again to close without it."));
    await tab.evaluate(() => window.__fake.requestClose());
    assert.equal((await calls(tab, "keep_in_tray")).length, 1);
  });
});

test("typing then leaving or changing language at once saves before the next screen is drawn", async () => {
  await withPage({ answer: { save_draft: storedAmounts(1) } }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await tab.evaluate(() => window.__fake.delay("save_draft", "hold"));
    await tab.fill(nameInput, "Left");
    await tab.evaluate(() => { location.hash = "#/records"; });
    await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length === 1);
    await idle(tab);
    assert.ok(await tab.$(".document-screen"), "the next screen waits for the answer");
    await tab.evaluate(() => { window.__fake.release("save_draft"); window.__fake.reset("save_draft"); });
    await tab.waitForFunction(() => !document.querySelector(".document-screen"));
    assert.deepEqual((await calls(tab, "save_draft")).map((args) => args.document.party.name), ["Left"]);
    await open(tab, `#/document/${DRAFT}/${P}`);
    await tab.fill(nameInput, "Left, then French");
    await tab.evaluate(() => window.__page.language.chooseLanguage("fr"));
    await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length === 2);
    assert.equal((await calls(tab, "save_draft"))[1].document.party.name, "Left, then French");
  });
});

test("a new draft left untouched stores nothing, and survives a redraw in another language", async () => {
  await withPage({}, async (tab) => {
    await open(tab, `#/document/new/${P}/${INVOICE_TYPE}`);
    const [made] = await tab.evaluate(() => window.__fake.callsOf("new_document").length ? [window.location.hash] : []);
    const newId = made.split("/")[2];
    assert.match(made, new RegExp(`^#/document/[0-9a-f-]{36}/${P}$`));
    assert.equal(await tab.textContent(".document-screen h2"), "New document");
    assert.equal(await tab.inputValue(".details-card label:has(> span:text-is('Due date')) input"), "2026-01-29");
    await tab.evaluate(() => window.__page.language.chooseLanguage("fr"));
    await tab.waitForFunction(() => document.querySelector(".document-screen h2")?.textContent === "Nouveau document");
    assert.equal((await calls(tab, "get_document")).filter((args) => args.id === newId).length, 0);
    assert.equal((await calls(tab, "new_document")).length, 1);
    await driveTime(tab);
    await tab.evaluate(() => {
      location.hash = "#/";
    });
    await tab.waitForSelector("#view section.home");
    await pastAutosave(tab);
    await idle(tab);
    assert.equal((await calls(tab, "save_draft")).length, 0);
    assert.equal((await calls(tab, "render_preview")).length, 0, "warnings wait for the first save");
  });
});

test("picking a saved party fills the card, moves the due date by its terms, and a stale search answer is dropped", async () => {
  await withPage({ answer: { save_draft: storedAmounts(1) } }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await tab.evaluate(() => window.__fake.delay("search_parties", "hold"));
    await tab.fill(".party-card input[placeholder='Start typing a name']", "G");
    await tab.waitForFunction(() => window.__fake.callsOf("search_parties").length === 1);
    await tab.evaluate(() => {
      window.__fake.reset("search_parties");
      window.__fake.answer("search_parties", []);
    });
    await tab.fill(".party-card input[placeholder='Start typing a name']", "Zed");
    await tab.waitForSelector(".party-no-match");
    // The first search, for "G", answers only now, after the second.
    await tab.evaluate(() => {
      window.__fake.reset("search_parties");
      window.__fake.release("search_parties");
    });
    await idle(tab);
    assert.equal(await tab.textContent(".party-no-match"), 'No saved party matches "Zed" in Acme. Saved parties belong to one profile.');
    assert.equal(await tab.$$eval(".party-pick-results a", (links) => links.length), 0, "the older answer did not draw");
    await tab.evaluate(() => window.__fake.reset("search_parties"));
    await tab.fill(".party-card input[placeholder='Start typing a name']", "Glo");
    await tab.click(".party-pick-results a:text-is('Globex')");
    assert.equal(await tab.inputValue(".party-card textarea"), "1 Main Street\nSpringfield\n12345");
    assert.equal(await tab.inputValue(".details-card label:has(> span:text-is('Due date')) input"), "2026-02-14");
    assert.equal(await tab.textContent(".party-state .note"), "Saved party picked.");
    await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length === 1);
    const [saved] = await calls(tab, "save_draft");
    assert.equal(saved.partyId, "b1000000-0000-4000-8000-000000000001");
    await tab.fill(nameInput, "Globex Europe");
    assert.equal(await tab.textContent(".party-state .note"), "One-off party (not saved).");
    await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length === 2);
    const [, oneOff] = await calls(tab, "save_draft");
    assert.equal(oneOff.partyId, null);
    assert.equal(oneOff.document.party.address, "1 Main Street\nSpringfield\n12345");
  });
});

test("lines: a catalogue line keeps its catalog_id, bad amounts name the line, removing moves the focus", async () => {
  await withPage({ answer: { save_draft: storedAmounts(2) } }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    assert.equal(await tab.getAttribute(".lines-grid tbody tr textarea", "aria-label"), "Line 1, description");
    await clickButton(tab, ".lines-card", "Add from catalog");
    await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length === 1);
    const [saved] = await calls(tab, "save_draft");
    assert.equal(saved.document.lines[1].catalog_id, "c1000000-0000-4000-8000-000000000001");
    assert.equal(saved.document.lines[1].description, "Consulting hour");
    assert.equal(await tab.getAttribute(".lines-grid tbody tr:nth-child(2) button", "aria-label"), "Remove line 2");
    assert.deepEqual(await toasts(tab), ["Line added from the catalog."]);

    await tab.evaluate(() =>
      window.__fake.fail("save_draft", "refused: a line's amounts cannot be read", "LineAmounts", {
        errors: [
          { line: 0, field: "qty", message: "takes at most 2 decimal places", reason: "too_many_places", places: 2 },
          { line: 1, field: "unit_price", message: "is not a number", reason: "not_a_number" },
        ],
      }),
    );
    await tab.fill(".lines-grid tbody tr:nth-child(1) input[aria-label='Line 1, quantity']", "1.234");
    await tab.waitForFunction(() => document.querySelector(".save-status")?.textContent.startsWith("Could not save"));
    assert.equal(
      await tab.textContent(".save-status"),
      "Could not save: Line 1: Qty takes at most 2 decimal places. Line 2: Unit price is not a number.",
    );
    await tab.click(".lines-grid tbody tr:nth-child(2) button");
    assert.equal(await tab.evaluate(() => document.activeElement.getAttribute("aria-label")), "Line 1, description");
    await tab.click(".lines-grid tbody tr:nth-child(1) button");
    assert.equal(await tab.evaluate(() => document.activeElement.textContent), "Add line");
    await tab.click(".lines-card button:text-is('Add line')");
    assert.equal(await tab.inputValue("input[aria-label='Line 1, quantity']"), "1");
    assert.equal(await tab.inputValue("input[aria-label='Line 1, tax rate']"), "20");
  });
});

test("lines: a long description wraps in its column and grows its row, and stays one paragraph", async () => {
  await withPage({}, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    const box = ".lines-grid tbody tr:nth-child(1) textarea";
    const measure = () => tab.evaluate((selector) => {
      const element = document.querySelector(selector);
      return { height: element.getBoundingClientRect().height, scroll: element.scrollHeight, client: element.clientHeight };
    }, box);
    const before = await measure();
    const long = "Design of the spring catalogue, forty pages with photographs, two rounds of corrections and the print files";
    await tab.fill(box, `${long}\nsecond line`);
    const after = await measure();
    assert.ok(after.height > before.height * 2, `the box grows: ${before.height} to ${after.height}`);
    assert.ok(after.scroll <= after.client + 1, "no text is cut off");
    assert.equal(await tab.inputValue(box), `${long} second line`);
    await tab.focus(box);
    await tab.keyboard.press("End");
    await tab.keyboard.press("Enter");
    assert.equal(await tab.inputValue(box), `${long} second line`);
    await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length > 0);
    const saved = await calls(tab, "save_draft");
    assert.equal(saved.at(-1).document.lines[0].description, `${long} second line`);
  });
});

// The line inputs are laid out on their own (their height does not come
// from their text), so a change of their style could flatten them.
test("lines: every line input is as tall as the screen's other inputs, the discount as tall as its kind", async () => {
  await withPage({}, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    const heights = await tab.evaluate((name) => {
      const height = (element) => element.getBoundingClientRect().height;
      const row = document.querySelector(".lines-grid tbody tr");
      return {
        field: height(document.querySelector(name)),
        line: [...row.querySelectorAll("textarea, input")].filter((input) => !input.closest(".discount-cell")).map(height),
        discount: height(row.querySelector(".discount-cell input")),
        kind: height(row.querySelector(".discount-cell select")),
      };
    }, ".party-card input");
    assert.ok(heights.field > 20);
    assert.deepEqual(heights.line, Array(5).fill(heights.field));
    assert.equal(heights.discount, heights.kind);
  });
});


// A row far from the view is clipped away: one the keyboard reaches must be
// drawn again at once, or the box typed in would be invisible.
test("lines: rows far from the view are not drawn, and a far row reached by the keyboard is", async () => {
  const draft = documentFixture.answers.find((a) => a.cmd === "get_document" && a.args.id === DRAFT).result;
  const lines = Array.from({ length: 80 }, (_, i) => ({
    id: `9a000000-0000-4000-8000-${String(i).padStart(12, "0")}`, description: `Line ${i + 1}`, qty: 100, unit: "h", unit_price: 10000, tax_rate: 20000,
  }));
  const answer = {
    get_document: { ...draft, lines },
    format_line_amounts: lines.map(() => ({ qty: "1", unit_price: "1.00", tax_rate: "20", discount: null })),
  };
  await withPage({ answer }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    const drawn = () => tab.$$eval(".lines-grid tbody tr", (rows) => rows.map((row) => getComputedStyle(row).clipPath === "none"));
    // The screen opens on its first cards, the lines below the view.
    await tab.waitForFunction(() => document.querySelectorAll(".lines-grid tbody tr.lines-far").length === 80);
    assert.ok((await drawn()).every((shown) => !shown), "no line is drawn below the view");
    await tab.focus(".lines-grid tbody tr:first-child textarea");
    await tab.waitForFunction(() => !document.querySelector(".lines-grid tbody tr:first-child").classList.contains("lines-far"));
    const near = await drawn();
    assert.ok(near.at(-1) === false && near.filter(Boolean).length < 40, `only the rows near the view are drawn: ${near.filter(Boolean).length}`);
    // Read in the same turn as the focus, before the page can learn the row
    // came near.
    const focusedClip = await tab.evaluate(() => {
      const row = document.querySelector(".lines-grid tbody tr:last-child");
      row.querySelector("button").focus();
      return getComputedStyle(row).clipPath;
    });
    assert.equal(focusedClip, "none", "the focused row is drawn at once");
    await tab.waitForFunction(() => !document.querySelector(".lines-grid tbody tr:last-child").classList.contains("lines-far"));
    await tab.focus(".lines-grid tbody tr:first-child textarea");
    await tab.waitForFunction(() => document.querySelector(".lines-grid tbody tr:last-child.lines-far"));
    assert.equal((await drawn()).at(-1), false, "scrolled away and left, it is not drawn again");
  });
});

const longDraft = (count) => {
  const draft = documentFixture.answers.find((a) => a.cmd === "get_document" && a.args.id === DRAFT).result;
  const lines = Array.from({ length: count }, (_, i) => ({
    id: `9a000000-0000-4000-8000-${String(i).padStart(12, "0")}`, description: `Line ${i + 1}`, qty: 100 * (i + 1), unit: "h", unit_price: 10000, tax_rate: 20000,
  }));
  return {
    get_document: { ...draft, lines },
    format_line_amounts: lines.map((_, i) => ({ qty: String(i + 1), unit_price: "1.00", tax_rate: "20", discount: i === 1 ? { kind: "fixed", value: "2" } : null })),
  };
};

// A screen reader reads the fields of the lines the user is not on, and of
// those out of view: a row skipped or drawn as marks drops them from what
// the browser hands it.
test("lines: every field of every line, in view or not, is in the accessibility tree with its name and value", async () => {
  await withPage({ answer: longDraft(60) }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await tab.focus(".party-card input[data-draft=no]");
    const cdp = await tab.context().newCDPSession(tab);
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    const fieldRoles = new Set(["textbox", "combobox", "button"]);
    const named = new Map(nodes.filter((node) => !node.ignored && fieldRoles.has(node.role?.value) && node.name?.value)
      .map((node) => [node.name.value, node]));
    const fields = await tab.$$eval(".lines-grid tbody :is(input, textarea, select, button)", (controls) => controls.map((control) => ({
      name: control.getAttribute("aria-label"),
      value: control instanceof HTMLSelectElement ? control.selectedOptions[0].textContent : control instanceof HTMLButtonElement ? null : control.value,
    })));
    assert.equal(fields.length, 60 * 8);
    const missing = fields.filter(({ name, value }) => !named.has(name) || (value !== null && (named.get(name).value?.value ?? "") !== value));
    assert.deepEqual(missing, [], "each field is there, named and holding its value");
    assert.equal(named.get("Line 60, quantity").value.value, "60");
    assert.equal(named.get("Line 2, discount type").value.value, "amount");
    const headers = nodes.filter((node) => !node.ignored && node.role?.value === "columnheader").map((node) => node.name?.value);
    assert.deepEqual(headers, ["Description", "Qty", "Unit", "Unit price", "Discount", "Tax %", "Remove"]);
  });
});

// A key press in a long draft must touch its own row alone.
test("lines: a key press changes its own row alone", async () => {
  await withPage({ answer: longDraft(40) }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await tab.focus(".lines-grid tbody tr:nth-child(20) input[aria-label='Line 20, quantity']");
    await tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    // Every node a key press changes, up to the frame after it.
    await tab.evaluate(() => {
      window.__changed = [];
      new MutationObserver((records) => window.__changed.push(...records.map((r) => r.target))).observe(document.body, {
        subtree: true, childList: true, attributes: true, characterData: true,
      });
    });
    await tab.keyboard.press("7");
    const changed = await tab.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => {
      const rows = [...document.querySelectorAll(".lines-grid tbody tr")];
      resolve(window.__changed.map((node) => {
        const row = (node instanceof Element ? node : node.parentElement).closest(".lines-grid tbody tr");
        return row ? rows.indexOf(row) + 1 : node.nodeName;
      }));
    }))));
    assert.ok(changed.every((at) => at === 20), `changed: ${changed}`);
    assert.match(await tab.inputValue(".lines-grid tbody tr:nth-child(20) input[aria-label='Line 20, quantity']"), /7/);
  });
});

// An issue stored before a later step failed is an issued document: the
// screen shows it so instead of a failed issue that invites a retry.
test("an issue answered as stored and then failed shows the issued document, not a retry", async () => {
  const setup = { answer: { save_draft: storedAmounts(1) }, fail: { issue_document: { error: "stored; then: sqlite error: disk I/O error", kind: "StoredThen", detail: { then: "sqlite error: disk I/O error" } } } };
  await withPage(setup, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    // What the back end holds once the issue is stored: the issued document.
    const issued = documentFixture.answers.find((a) => a.cmd === "get_document" && a.args.id === ISSUED).result;
    await tab.evaluate((stored) => window.__fake.answer("get_document", stored), { ...issued, id: DRAFT });
    await clickButton(tab, ".issue-card", "Issue document");
    await clickButton(tab, ".issue-card", "Issue now");
    await tab.waitForSelector(".actions-card");
    const lines = await tab.$$eval(".issue-result p", (ps) => ps.map((p) => p.textContent));
    assert.deepEqual(lines, ["Issued, but then: sqlite error: disk I/O error"]);
    assert.ok(!(await tab.textContent("#view")).includes("Could not issue"));
    assert.equal(await tab.$(".issue-card"), null);
    assert.match(await tab.textContent(".document-status"), /^Status: Issued\./);
  });
});

// The kind decides, not the words: a refusal that merely reads like a
// stored issue is a failed issue, with the retry offered.
test("a refusal worded like a stored issue but of another kind is a failed issue", async () => {
  const text = "stored; then: sqlite error: disk I/O error";
  const setup = { answer: { save_draft: storedAmounts(1) }, fail: { issue_document: { error: text, kind: "Message" } } };
  await withPage(setup, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await clickButton(tab, ".issue-card", "Issue document");
    await clickButton(tab, ".issue-card", "Issue now");
    await tab.waitForSelector(".issue-result p");
    assert.ok((await tab.textContent(".issue-result")).includes(`Could not issue`));
    assert.ok((await tab.textContent(".issue-result")).includes(text));
    assert.equal(await tab.$(".actions-card"), null);
  });
});

// An issue whose commit the disk failed may be found stored: the screen
// reloads the document, shows it issued when it is, and otherwise keeps the
// failure without offering a retry.
test("an issue answered as maybe stored shows the document as it stands, never a retry", async () => {
  const failure = "the change may have been stored; then: sqlite error: disk I/O error";
  const issued = documentFixture.answers.find((a) => a.cmd === "get_document" && a.args.id === ISSUED).result;
  for (const stored of [true, false]) {
    const setup = { answer: { save_draft: storedAmounts(1) }, fail: { issue_document: { error: failure, kind: "MayHaveBeenStored", detail: { then: "sqlite error: disk I/O error" } } } };
    await withPage(setup, async (tab) => {
      await open(tab, `#/document/${DRAFT}/${P}`);
      if (stored) await tab.evaluate((doc) => window.__fake.answer("get_document", doc), { ...issued, id: DRAFT });
      await clickButton(tab, ".issue-card", "Issue document");
      await clickButton(tab, ".issue-card", "Issue now");
      if (stored) {
        await tab.waitForSelector(".actions-card");
        const lines = await tab.$$eval(".issue-result p", (ps) => ps.map((p) => p.textContent));
        assert.deepEqual(lines, ["Issued, but then: sqlite error: disk I/O error"]);
        assert.match(await tab.textContent(".document-status"), /^Status: Issued\./);
        return;
      }
      await tab.waitForSelector(".issue-result p");
      assert.ok((await tab.textContent(".issue-result")).includes(failure));
      const buttons = await tab.$$eval('[data-document-action="issue"], [data-document-action="issueTop"]', (bs) =>
        bs.map((b) => b.disabled));
      assert.deepEqual(buttons, [true, true]);
    });
  }
});

test("issuing when the file manager fails still reports the issue and turns the screen read-only", async () => {
  const setup = { answer: { save_draft: storedAmounts(1) }, fail: { reveal_pdf: "no file manager answered" } };
  await withPage(setup, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await clickButton(tab, ".issue-card", "Issue document");
    await clickButton(tab, ".issue-card", "Issue now");
    await tab.waitForSelector(".actions-card");
    const result = await tab.$$eval(".issue-result p", (ps) => ps.map((p) => [p.textContent, p.className]));
    assert.equal(result[0][0], "Issued as INV-2. PDF saved to: /home/user/Documents/Quorvane/Acme (0b7c1f4e)/INV-2 Globex.pdf");
    assert.match(result[0][1], /status-ok/);
    assert.deepEqual(result[1], ["no file manager answered", "status-box status-info"]);
    assert.ok(!(await tab.textContent("#view")).includes("Could not issue"));
    assert.equal(await tab.textContent(".document-screen h2"), "Document INV-2");
    assert.equal(await tab.evaluate(() => [...document.querySelectorAll(".document-form input, .document-form button")].every((e) => e.disabled)), true);
    assert.equal(await tab.isVisible(".page-actions"), false);
    assert.equal(await tab.isVisible(".autosave-slot"), false);
    assert.equal(await tab.isVisible(".save-status"), false, "no stale Saved at");
    const final = await tab.evaluate(() => {
      const form = document.querySelector(".document-form");
      const name = form.querySelector(".party-card label.field input");
      const style = getComputedStyle(name);
      const before = (a, b) => Boolean(document.querySelector(a).compareDocumentPosition(document.querySelector(b)) & Node.DOCUMENT_POSITION_FOLLOWING);
      return {
        looks: [style.borderTopColor, style.backgroundColor],
        emptyShown: [...form.querySelectorAll("label.field")].filter((l) => !l.hidden && l.querySelector("input:not([type=checkbox]), textarea")?.value === "").length,
        actionsFirst: before(".actions-area", ".document-form") && before(".payments-area", ".document-form"),
      };
    });
    assert.deepEqual(final, { looks: ["rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"], emptyShown: 0, actionsFirst: true });
    assert.equal(await tab.$(".issue-card"), null);
    assert.equal(await tab.$(".remove-card"), null);
    assert.match(await tab.textContent(".document-status"), /^Status: Issued\./);
    assert.deepEqual(
      await tab.$$eval(".actions-buttons button", (bs) => bs.map((b) => b.textContent)),
      ["Open PDF", "Print…", "Save PDF as…", "Share…", "Mark as sent", "Void…"],
    );
    assert.equal(await tab.getAttribute(".actions-buttons button[data-command='print']", "title"), "Print the issued PDF (Ctrl+P)");
    const order = await callOrder(tab);
    assert.ok(order.lastIndexOf("save_draft") < order.indexOf("issue_document"));
  });
});

test("voiding sends the first 200 characters of a reason, and null for a blank one", async () => {
  for (const [typed, sent, message] of [
    ["r".repeat(250), "r".repeat(200), "Voided. The number stays with this document, and the register shows your reason."],
    ["   ", null, "Voided. The number stays with this document."],
  ]) {
    await withPage({}, async (tab) => {
      await open(tab, `#/document/${ISSUED}/${P}`);
      await clickButton(tab, ".actions-card", "Void…");
      assert.equal(await tab.evaluate(() => document.activeElement.closest(".void-reason") !== null), true);
      await tab.evaluate((text) => {
        document.querySelector(".void-reason input").value = text;
      }, typed);
      await clickButton(tab, ".actions-card", "Void document");
      await tab.waitForFunction(() => window.__fake.callsOf("void_document").length === 1);
      const [args] = await calls(tab, "void_document");
      assert.equal(args.reason, sent);
      await tab.waitForFunction(() => document.querySelector(".actions-note")?.textContent !== "");
      assert.equal(await tab.textContent(".actions-note"), message);
      assert.deepEqual(await tab.$$eval(".actions-buttons button", (bs) => bs.map((b) => b.textContent)), [
        "Open PDF", "Print…", "Save PDF as…", "Share…",
      ]);
    });
  }
});

test("Save PDF as without a known path writes the stored copy first and proposes its name", async () => {
  await withPage({ answer: { save_pdf_as: "/tmp/copy.pdf" } }, async (tab) => {
    await open(tab, `#/document/${ISSUED}/${P}`);
    await tab.evaluate(() => window.__fake.queueDialogAnswer("save", "/tmp/copy.pdf"));
    await clickButton(tab, ".actions-card", "Save PDF as…");
    await tab.waitForFunction(() => window.__fake.callsOf("save_pdf_as").length === 1);
    const order = await callOrder(tab);
    assert.ok(order.indexOf("regenerate_pdf") < order.indexOf("save_pdf_as"));
    const dialogs = await tab.evaluate(() => window.__fake.dialogCalls);
    assert.deepEqual(dialogs, [{ kind: "save", options: { defaultPath: "INV-1 Initech.pdf", filters: [{ name: "PDF", extensions: ["pdf"] }] } }]);
    const [args] = await calls(tab, "save_pdf_as");
    assert.deepEqual(args, { source: "/home/user/Documents/Quorvane/Acme (0b7c1f4e)/INV-1 Initech.pdf", dest: "/tmp/copy.pdf" });
    await tab.waitForFunction(() => document.querySelector(".actions-note")?.textContent !== "");
    assert.equal(await tab.textContent(".actions-note"), "Saved a copy to: /tmp/copy.pdf");
  });
});

test("sharing: the folder fallback says so, and a chosen target marks the document sent", async () => {
  await withPage({ answer: { share_pdf: "revealed" } }, async (tab) => {
    await open(tab, `#/document/${ISSUED}/${P}`);
    await clickButton(tab, ".actions-card", "Share…");
    await tab.waitForFunction(() => document.querySelector(".actions-note")?.textContent !== "");
    assert.equal(
      await tab.textContent(".actions-note"),
      "Sharing is not available right now, so the PDF's folder was opened instead. Once you have sent it, click Mark as sent.",
    );
    const path = "/home/user/Documents/Quorvane/Acme (0b7c1f4e)/INV-1 Initech.pdf";
    await tab.evaluate((p) => window.__fake.emit("share-target-chosen", p), path);
    await idle(tab);
    assert.equal((await calls(tab, "set_status")).length, 0, "a fallback leaves nothing pending");
  });
  await withPage({ answer: { share_pdf: "shared" } }, async (tab) => {
    await open(tab, `#/document/${ISSUED}/${P}`);
    await clickButton(tab, ".actions-card", "Share…");
    await tab.waitForFunction(() => document.querySelector(".actions-note")?.textContent !== "");
    assert.equal(
      await tab.textContent(".actions-note"),
      "The share window has the PDF. When you pick where to send it, this document is marked as Sent.",
    );
    await tab.evaluate(() => window.__fake.emit("share-target-chosen", "/somewhere/else.pdf"));
    await tab.evaluate(() => window.__fake.emit("share-target-chosen", "/home/user/Documents/Quorvane/Acme (0b7c1f4e)/INV-1 Initech.pdf"));
    await tab.waitForFunction(() => window.__fake.callsOf("set_status").length === 1);
    assert.deepEqual(await calls(tab, "set_status"), [{ id: ISSUED, to: "sent" }]);
    await tab.waitForFunction(() => document.querySelector(".actions-note")?.textContent === "Shared and marked as Sent.");
  });
});

test("payments: an amount is sent in minor units, an overpaid balance reads without a minus, a payment beyond it is confirmed first, a gone payment is named", async () => {
  const setup = {
    answer: {
      parse_line_amounts: { lines: [{ qty: 0, unit_price: 250500000, tax_rate: 0 }], errors: [] },
      document_balance: { balance_minor: -700, derived_status: "paid" },
      list_payments: [{ id: "f1", document_id: ISSUED, date: "2026-01-15", amount: 1000, method: "Bank transfer" }],
    },
    fail: { delete_payment: { error: "not found", kind: "NotFound" } },
  };
  await withPage(setup, async (tab) => {
    await open(tab, `#/document/${ISSUED}/${P}`);
    await tab.waitForFunction(() => document.querySelector(".payments-card .payments-balance")?.textContent !== "");
    assert.equal(await tab.textContent(".payments-card .payments-balance"), "Overpaid by EUR 7.00.");
    assert.match(await tab.textContent(".document-status"), /^Status: Paid\./);
    // The balance is settled already: the form says so beside the amount,
    // and the payment is sent only once its overpayment is confirmed.
    assert.equal(
      await tab.textContent(".payment-add .payments-settled:not([hidden])"),
      "The balance is already settled: a payment now is more than is owed.",
    );
    await tab.fill(".payment-add label:has(> span:text-is('Amount (EUR)')) input", "250.5");
    await tab.fill(".payment-add label:has(> span:text-is('Method')) input", "Bank");
    await clickButton(tab, ".payments-card", "Add payment");
    await tab.waitForSelector(".payments-card .confirm-row:not([hidden]) p");
    assert.equal(
      await tab.textContent(".payments-card .confirm-row p"),
      "This payment is EUR 250.50 more than the balance of INV-1. Record it anyway?",
    );
    assert.equal((await calls(tab, "add_payment")).length, 0);
    await clickButton(tab, ".payments-card", "Record the payment");
    await tab.waitForFunction(() => window.__fake.callsOf("add_payment").length === 1);
    const [{ payment }] = await calls(tab, "add_payment");
    assert.equal(payment.amount, 25050);
    assert.equal(payment.method, "Bank");
    assert.equal("reference" in payment, false);
    assert.match(payment.id, /^[0-9a-f-]{36}$/);
    // The answer's warning is said once the payment is in.
    await tab.waitForFunction(() => document.querySelector(".payments-note")?.textContent.startsWith("Payment added."));
    assert.equal(await tab.textContent(".payments-note"), "Payment added. It is EUR 7.00 more than the balance of INV-1.");
    assert.equal(await tab.inputValue(".payment-add label:has(> span:text-is('Amount (EUR)')) input"), "");
    await tab.click(".payment-table button:text-is('Delete')");
    assert.equal(await tab.textContent(".payments-card .confirm-row p"), "Delete the payment of EUR 10.00 on 2026-01-15? This cannot be undone.");
    await clickButton(tab, ".payments-card", "Delete payment");
    await tab.waitForFunction(() => document.querySelector(".payments-note")?.textContent.startsWith("Not done"));
    assert.equal(
      await tab.textContent(".payments-note"),
      "Not done. That payment is already deleted, and the list now shows what is left.",
    );
  });
  await withPage({}, async (tab) => {
    await open(tab, `#/document/${ISSUED}/${P}`);
    await tab.waitForSelector(".payment-add");
    await tab.fill(".payment-add label:has(> span:text-is('Date')) input", "");
    await clickButton(tab, ".payments-card", "Add payment");
    assert.equal(await tab.textContent(".payments-note"), "Date is required. Amount is required.");
    assert.equal((await calls(tab, "parse_line_amounts")).length, 0);
  });
});

// The panel's buttons answer through one listener on the card: a row's
// delete button must act for its own payment, also in a table drawn again.
test("payments: each row's Delete asks about and deletes its own payment, also after the table is drawn again", async () => {
  const payments = [
    { id: "f1", document_id: ISSUED, date: "2026-01-15", amount: 1000, method: "Bank transfer" },
    { id: "f2", document_id: ISSUED, date: "2026-01-20", amount: 2500, method: "Cash" },
  ];
  await withPage({ answer: { list_payments: payments } }, async (tab) => {
    await open(tab, `#/document/${ISSUED}/${P}`);
    await tab.waitForSelector(".payment-table tbody tr:nth-child(2)");
    for (const [row, amount, date] of [[2, "EUR 25.00", "2026-01-20"], [1, "EUR 10.00", "2026-01-15"]]) {
      await tab.click(`.payment-table tbody tr:nth-child(${row}) button:text-is('Delete')`);
      assert.equal(
        await tab.textContent(".payments-card .confirm-row p"),
        `Delete the payment of ${amount} on ${date}? This cannot be undone.`,
      );
    }
    await clickButton(tab, ".payments-card", "Delete payment");
    await tab.waitForFunction(() => document.querySelector(".payments-note")?.textContent === "Payment deleted.");
    await tab.click(".payment-table tbody tr:nth-child(2) button:text-is('Delete')");
    await clickButton(tab, ".payments-card", "Delete payment");
    await tab.waitForFunction(() => window.__fake.callsOf("delete_payment").length === 2);
    assert.deepEqual((await calls(tab, "delete_payment")).map((args) => args.id), ["f1", "f2"]);
  });
});

test("the credit link offers issued invoices in the note's currency, and says why a refused link cannot stand", async () => {
  const docs = [
    { id: "X1", status: "issued", purpose: "sales", currency: "EUR", number_text: "INV-7", party: { name: "Globex" } },
    { id: "X2", status: "issued", purpose: "sales", currency: "USD", number_text: "INV-8", party: { name: "Initech" } },
    { id: "X3", status: "void", purpose: "sales", currency: "EUR", number_text: "INV-9", party: { name: "Gone" } },
    { id: "X4", status: "issued", purpose: "estimate", currency: "EUR", number_text: "EST-1", party: { name: "Globex" } },
    { id: "X5", status: "draft", purpose: "sales", currency: "EUR", party: { name: "Globex" } },
    { id: "X6", status: "sent", purpose: "sales", currency: "EUR", number_text: "INV-6", party: { name: "Hooli" } },
  ];
  await withPage({ answer: { list_documents: docs } }, async (tab) => {
    await open(tab, `#/document/${CREDIT}/${P}`);
    await tab.waitForSelector(".credit-card select");
    assert.deepEqual(await tab.$$eval(".credit-card option", (os) => os.map((o) => o.textContent)), [
      "Choose the document this credit note reduces", "INV-7, Globex", "INV-6, Hooli",
    ]);
    assert.equal(await tab.textContent(".credit-state"), "Not linked to a document yet.");
    await tab.selectOption(".credit-card select", "X1");
    await tab.evaluate(() => window.__fake.fail("link_credit_note",
      "refused: INV-7 is void: a credit note corrects an issued invoice", "CreditTarget", { fault: "void", document: "INV-7" }));
    await clickButton(tab, ".credit-card", "Link credit note");
    await tab.waitForSelector(".credit-outcome:not(:empty)");
    assert.equal(await tab.textContent(".credit-outcome"),
      "Could not link: INV-7 is void: a credit note corrects an issued invoice.");
    await tab.evaluate(() => window.__fake.reset("link_credit_note"));
    await tab.evaluate(() => window.__fake.answer("link_credit_note", { original_doc_id: "X3" }));
    await clickButton(tab, ".credit-card", "Link credit note");
    await tab.waitForFunction(() => document.querySelector(".credit-state")?.textContent !== "Not linked to a document yet.");
    assert.equal(await tab.textContent(".credit-state"),
      "It was linked to a document a credit note cannot correct. Choose the issued invoice it corrects.");
    assert.deepEqual(await calls(tab, "link_credit_note"), [{ id: CREDIT, originalId: "X1" }, { id: CREDIT, originalId: "X1" }]);
  });
});

// An empty sales draft's confirmation says, above its button and before
// the draft takes a number, what it lacks; the focus is on it, and the
// keyboard issues from there. A draft with lines that come to nothing says
// only that; a letter nothing.
test("the issue confirmation says what an empty sales draft lacks, and the keyboard lands on it", async () => {
  const draft = documentFixture.answers.find((a) => a.cmd === "get_document" && a.args.id === DRAFT).result;
  const empty = { ...draft, party: { name: "" }, lines: [] };
  await withPage({ answer: { get_document: empty, save_draft: storedAmounts(0) } }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await tab.focus(".page-actions button:text-is('Issue document')");
    await tab.keyboard.press("Enter");
    await tab.waitForSelector(".issue-card .confirm-details li");
    assert.deepEqual(await tab.$$eval(".issue-card .confirm-row > *", (nodes) => nodes.map((n) => n.textContent)), [
      "Issue this document? Its PDF becomes the permanent record and cannot be edited afterward.",
      "Before this draft takes its number, note:no partyno linesthe total is zero",
      "Issue now", "Cancel",
    ]);
    const focus = await tab.evaluate(() => {
      const active = document.activeElement;
      const box = active.getBoundingClientRect();
      return {
        text: active.textContent,
        inConfirmation: Boolean(active.closest(".issue-card [role=group]")),
        described: document.getElementById(active.getAttribute("aria-describedby"))?.textContent,
        inView: box.top >= 0 && box.bottom <= innerHeight,
      };
    });
    assert.deepEqual(focus, { text: "Issue now", inConfirmation: true,
      described: "Before this draft takes its number, note:no partyno linesthe total is zero", inView: true });
    // The draft was saved before it was checked; nothing else about issuing changed.
    assert.equal((await calls(tab, "issue_document")).length, 0);
    assert.ok((await calls(tab, "save_draft")).length >= 1);
    await tab.keyboard.press("Enter");
    await tab.waitForSelector(".actions-card");
    assert.deepEqual(await calls(tab, "issue_document"), [{ id: DRAFT }]);
  });

  const checked = documentFixture.answers.find((a) => a.cmd === "render_preview" && a.args.pages === "first").result;
  const zero = { ...checked, warnings: [...checked.warnings, { code: "zero_total" }] };
  await withPage({ answer: { save_draft: storedAmounts(1), render_preview: zero } }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    await clickButton(tab, ".issue-card", "Issue document");
    await tab.waitForSelector(".issue-card .confirm-row:not([hidden])");
    assert.deepEqual(await tab.$$eval(".issue-card .confirm-details li", (items) => items.map((li) => li.textContent)),
      ["the total is zero"]);
    assert.match(await tab.textContent(".warnings-strip"), /its total is zero/);
  });

  await withPage({}, async (tab) => {
    await open(tab, `#/document/${LETTER}/${P}`);
    await clickButton(tab, ".issue-card", "Issue document");
    await tab.waitForSelector(".issue-card .confirm-row:not([hidden])");
    assert.equal(await tab.$(".issue-card .confirm-details"), null);
  });
});

test("the wording dialog writes an Arabic letter right to left, with missing details in brackets", async () => {
  await withPage({}, async (tab) => {
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    const types = await tab.evaluate(() => window.__page.client.listTypes({ profileId: "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11", includeArchived: true }));
    for (const type of types) if (type.id === LETTER_TYPE) type.layout.label_lang = "ar";
    await tab.evaluate((t) => window.__fake.answer("list_types", t), types);
    await open(tab, `#/document/${LETTER}/${P}`);
    assert.equal(await tab.textContent(".details-card label:has(textarea) > span"), "Main text");
    assert.equal(await tab.getAttribute(".details-card textarea", "rows"), "10");
    assert.ok(await tab.$(".details-card label:has-text('Subject')"));
    await clickButton(tab, ".details-card", "Start from a wording");
    await tab.waitForSelector(".wording-modal");
    assert.equal(await tab.evaluate(() => document.activeElement.tagName), "SELECT");
    assert.equal(await tab.getAttribute(".wording-preview", "dir"), "rtl");
    assert.equal(await tab.getAttribute(".wording-preview", "lang"), "ar");
    assert.match(await tab.textContent(".wording-preview"), /\[المسمى الوظيفي\]/);
    assert.equal(await tab.isVisible(".wording-modal .warnings"), false);
    await tab.fill(".wording-fields label:has(> span:text-is('Job title')) input", "محاسب");
    await tab.selectOption(".wording-modal select", "experience_letter");
    assert.equal(await tab.inputValue(".wording-fields label:has(> span:text-is('Job title')) input"), "محاسب", "values stay across wordings");
    await clickButton(tab, ".wording-modal", "Insert");
    const notes = await tab.inputValue(".details-card textarea");
    assert.match(notes, /^نشهد بأنكم عملتم لدينا بوظيفة محاسب/);
    assert.equal(await tab.inputValue(".details-card label:has(> span:text-is('Subject')) input"), "شهادة خبرة");
    assert.match(await tab.textContent(".details-card .warnings"), /\[تاريخ البدء\]/);
    const [toast] = await toasts(tab);
    assert.equal(toast, "Experience letter put in Main text and Subject. Still in square brackets: Start date, as it should print, End date, as it should print, Main responsibilities.");
    await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length === 1);
    await clickButton(tab, ".details-card", "Start from a wording");
    await tab.waitForSelector(".wording-modal");
    assert.equal(await tab.textContent(".wording-modal .warnings"), "Main text and Subject already hold text. Insert will replace both.");
    assert.equal(await tab.textContent(".wording-modal .modal-buttons button.primary"), "Replace and insert");
    await tab.keyboard.press("Escape");
    assert.equal(await tab.$(".wording-modal"), null);
  });
});

test("the route without a document or a type shows the type picker, and Start opens a new draft", async () => {
  await withPage({}, async (tab) => {
    await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
    await tab.evaluate((p) => {
      location.hash = `#/document/new/${p}`;
    }, P);
    await tab.waitForSelector("#view h2:text-is('New document')");
    assert.deepEqual(await tab.$$eval("#view select option", (os) => os.map((o) => o.textContent)), [
      "Invoice", "Letter", "Credit Note", "Estimate",
    ]);
    assert.equal(await tab.inputValue("#view select"), INVOICE_TYPE, "the invoice comes first, chosen");
    await tab.click("#view button:text-is('Start')");
    await tab.waitForSelector(".document-screen h2");
    assert.deepEqual(await calls(tab, "new_document"), [{ profileId: P, typeId: INVOICE_TYPE }]);
  });
});

test("duplicating an issued invoice saves the copy and opens it at the copy's address", async () => {
  await withPage({}, async (tab) => {
    await open(tab, `#/document/${ISSUED}/${P}`);
    const copy = documentFixture.answers.find((entry) => entry.cmd === "duplicate_document").result.document;
    await tab.evaluate((doc) => window.__fake.answer("get_document", doc), copy);
    await tab.selectOption(".duplicate-card select", { label: "Estimate" });
    await clickButton(tab, ".duplicate-card", "Duplicate");
    await tab.waitForFunction(() => [...document.querySelectorAll(".toast")].some((t) => t.textContent.startsWith("Duplicated")));
    const [args] = await calls(tab, "duplicate_document");
    assert.deepEqual(args, { id: ISSUED, targetTypeId: "a1000000-0000-4000-8000-000000000004" });
    const [saved] = await calls(tab, "save_draft");
    assert.equal(saved.partyId, null);
    assert.equal(saved.document.id, copy.id);
    assert.equal(await tab.evaluate(() => location.hash), `#/document/${copy.id}/${P}`);
    assert.equal(await tab.textContent(".document-screen h2"), "New document");
    assert.equal((await calls(tab, "set_status")).length + (await calls(tab, "void_document")).length, 0);
  });
});

test("an issued document shows its dates in the profile's date style and its line descriptions whole", async () => {
  const profile = documentFixture.answers.find((a) => a.cmd === "get_profile").result;
  const setup = {
    answer: {
      get_profile: { ...profile, date_style: "d_month_yyyy" },
      list_payments: [{ id: "f1", document_id: ISSUED, date: "2026-01-20", amount: 1000, method: "Bank transfer" }],
    },
  };
  await withPage(setup, async (tab) => {
    await open(tab, `#/document/${ISSUED}/${P}`);
    await tab.waitForSelector(".payment-table td");
    assert.equal(await tab.inputValue(".details-card label:has(> span:text-is('Issue date')) input"), "15 January 2026");
    assert.ok((await tab.$$eval(".payment-table td", (tds) => tds.map((td) => td.textContent))).includes("20 January 2026"));
    assert.deepEqual(await tab.$$eval(".lines-grid tbody td:first-child", (tds) => tds.map((td) => [td.querySelector("textarea").hidden, td.querySelector(".line-text")?.textContent])),
      await tab.$$eval(".lines-grid tbody td:first-child textarea", (boxes) => boxes.map((box) => [true, box.value])), "descriptions read whole, as text");
  });
});

test("a draft's date boxes read and write the profile's date style, and a slip is named without losing the date", async () => {
  const profile = documentFixture.answers.find((a) => a.cmd === "get_profile").result;
  await withPage({ answer: { get_profile: { ...profile, date_style: "dmy" } } }, async (tab) => {
    await open(tab, `#/document/${DRAFT}/${P}`);
    const issue = ".details-card label:has(> span:text-is('Issue date')) input";
    const due = ".details-card label:has(> span:text-is('Due date')) input";
    assert.equal(await tab.inputValue(issue), "15/01/2026");
    assert.equal(await tab.getAttribute(issue, "placeholder"), "DD/MM/YYYY");
    assert.equal(await tab.getAttribute(issue, "type"), "text");
    const lastSaved = async () => (await calls(tab, "save_draft")).at(-1)?.document;

    await tab.fill(issue, "31/02/2026");
    await tab.press(issue, "Tab");
    await tab.waitForFunction(() => window.__fake.callsOf("save_draft").length > 0);
    const error = await tab.textContent(".details-card .date-error");
    assert.match(error, /^Write the date as DD\/MM\/YYYY, for example \d\d\/\d\d\/\d{4}\.$/);
    assert.equal(await tab.getAttribute(issue, "aria-invalid"), "true");
    assert.equal((await lastSaved()).issue_date, "2026-01-15", "a slip keeps the date the box held");

    const before = (await calls(tab, "save_draft")).length;
    await tab.fill(issue, "1.2.2026");
    await tab.press(issue, "Tab");
    assert.equal(await tab.inputValue(issue), "01/02/2026");
    assert.equal(await tab.textContent(".details-card .date-error"), "");
    assert.equal(await tab.getAttribute(issue, "aria-invalid"), null);
    await tab.waitForFunction((n) => window.__fake.callsOf("save_draft").length > n, before);
    const saved = await lastSaved();
    assert.equal(saved.issue_date, "2026-02-01");
    assert.match(await tab.inputValue(due), /^\d\d\/\d\d\/2026$/);
    assert.equal(saved.due_date.split("-").reverse().join("/"), await tab.inputValue(due), "the due date follows, in the style");
  });
});
