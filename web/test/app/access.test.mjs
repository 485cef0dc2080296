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

const P = "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11";
const DRAFT = "d1000000-0000-4000-8000-000000000001";
const ISSUED = "d1000000-0000-4000-8000-000000000002";
const documentSetup = (more = {}) => ({ setup: { fixtures: ["document"], ...more }, viewport: { width: 1100, height: 900 } });
async function openDocument(tab, id) {
  await firstRoute(tab);
  await tab.evaluate((r) => { location.hash = r; }, `#/document/${id}/${P}`);
  await tab.waitForSelector(".document-screen h2");
  await tab.waitForFunction(() => document.activeElement !== document.body);
}
const focused = (tab) => tab.evaluate(() => {
  const e = document.activeElement;
  return e.getAttribute("aria-label") ?? e.textContent ?? e.tagName;
});
const spoken = (tab, text) => tab.waitForFunction((t) => document.getElementById("sr-polite")?.textContent === t, text);

test("an issued document opens with focus on its heading; a draft on its first field", async () => {
  await withPage(documentSetup(), async (tab) => {
    await openDocument(tab, ISSUED);
    assert.deepEqual(await tab.evaluate(() => [document.activeElement.tagName, document.activeElement.textContent]),
      ["H2", "Document INV-1"]);
  });
  await withPage(documentSetup(), async (tab) => {
    await openDocument(tab, DRAFT);
    assert.equal(await tab.evaluate(() => document.activeElement.closest(".party-card") !== null), true);
  });
});

test("lines grid: removing a line says so and moves focus off the remove buttons; a bad amount marks its field", async () => {
  const stored = [{ qty: 100, unit_price: 10000, tax_rate: 20000 }, { qty: 100, unit_price: 10000, tax_rate: 20000 }];
  await withPage(documentSetup({ answer: { save_draft: stored } }), async (tab) => {
    await openDocument(tab, DRAFT);
    assert.equal(await tab.evaluate(() => document.querySelector(".lines-grid thead th:last-child").textContent), "Remove");
    await tab.click(".lines-card button:text-is('Add line')");
    // Two presses of Enter on "Remove line 2" remove one line: focus has left
    // the remove buttons, and Enter in a description adds nothing.
    await tab.focus("button[aria-label='Remove line 2']");
    await tab.keyboard.press("Enter");
    await spoken(tab, "Line 2 removed");
    assert.equal(await focused(tab), "Line 1, description");
    await tab.keyboard.press("Enter");
    assert.equal(await tab.evaluate(() => document.querySelectorAll(".lines-grid tbody tr").length), 1);

    await tab.evaluate(() => window.__fake.fail("save_draft", "refused: a line's amounts cannot be read", "LineAmounts", {
      errors: [{ line: 0, field: "qty", message: "takes at most 2 decimal places", reason: "too_many_places", places: 2 }],
    }));
    await tab.fill("input[aria-label='Line 1, quantity']", "1.234");
    await tab.waitForFunction(() => document.querySelector(".save-status")?.textContent.startsWith("Could not save"));
    const marks = () => tab.evaluate(() => {
      const qty = document.querySelector("input[aria-label='Line 1, quantity']");
      const ids = (qty.getAttribute("aria-describedby") ?? "").split(" ").filter(Boolean);
      return [qty.getAttribute("aria-invalid"), ids.map((id) => document.getElementById(id)?.textContent)];
    });
    const [invalid, descriptions] = await marks();
    assert.equal(invalid, "true");
    assert.ok(descriptions.includes("Line 1: Qty takes at most 2 decimal places."), descriptions.join(" | "));
    await tab.evaluate((p) => window.__fake.answer("save_draft", [p[0]]), stored);
    await tab.fill("input[aria-label='Line 1, quantity']", "1");
    await tab.waitForFunction(() => document.querySelector(".autosave-slot")?.textContent.startsWith("Saved"));
    assert.deepEqual(await marks(), [null, []]);

    await tab.click(".lines-grid tbody tr:nth-child(1) button");
    await spoken(tab, "Line 1 removed");
    assert.equal(await focused(tab), "Add line");
  });
});

test("Enter in a payment field adds the payment", async () => {
  await withPage(documentSetup(), async (tab) => {
    await openDocument(tab, ISSUED);
    // An open balance the payment stays within, so that no overpayment is asked about.
    await tab.evaluate(() => window.__fake.answer("document_balance", { balance_minor: 10000000, derived_status: "issued" }));
    const amount = ".payment-add label:has(> span:text-matches('Amount')) input";
    await tab.fill(amount, "300");
    await tab.press(amount, "Enter");
    await tab.waitForFunction(() => window.__fake.callsOf("add_payment").length === 1);
  });
});

const focusText = (tab) => tab.evaluate(() => document.activeElement.textContent);

test("the language menu moves by arrow keys and closes on Tab or Escape with focus back on its button", async () => {
  await withPage({}, async (tab) => {
    await firstRoute(tab);
    await tab.focus(".language-globe");
    await tab.keyboard.press("Enter");
    assert.equal(await focusText(tab), "Follow system (English)");
    const walk = [];
    for (const key of ["ArrowDown", "ArrowDown", "End", "ArrowDown", "ArrowUp", "Home"]) {
      await tab.keyboard.press(key);
      walk.push(await focusText(tab));
    }
    assert.deepEqual(walk, ["English", "العربية", "Français", "Follow system (English)", "Français", "Follow system (English)"]);
    for (const key of ["Tab", "Escape"]) {
      if (key === "Escape") await tab.keyboard.press("Enter");
      await tab.keyboard.press(key);
      assert.deepEqual(await tab.evaluate(() => [document.querySelector(".language-menu").hidden,
        document.activeElement.className, document.querySelector(".language-globe").getAttribute("aria-expanded")]),
      [true, "language-globe", "false"], key);
    }
    // Space chooses, as Enter does.
    await tab.keyboard.press("Enter");
    await tab.keyboard.press("ArrowDown");
    await tab.keyboard.press("ArrowDown");
    await tab.keyboard.press(" ");
    await tab.waitForFunction(() => document.documentElement.lang === "ar");
  });
});

test("the chooser's options and the party search results answer the arrow keys, one tab stop each", async () => {
  const types = [{ id: "T1", name: "Invoice", purpose: "sales" }, { id: "T2", name: "Letter", purpose: "other" },
    { id: "T3", name: "Certificate", purpose: "other" }];
  await withPage({ setup: { answer: { list_types: types } } }, async (tab) => {
    await firstRoute(tab);
    await tab.keyboard.press("Control+n");
    await tab.waitForSelector(".choice-modal");
    const names = [];
    for (const key of ["ArrowDown", "ArrowDown", "ArrowDown", "ArrowUp", "End", "Home"]) {
      await tab.keyboard.press(key);
      names.push(await tab.evaluate(() => document.activeElement.querySelector(".choice-name").textContent));
    }
    assert.deepEqual(names, ["Letter", "Certificate", "Invoice", "Certificate", "Certificate", "Invoice"]);
    assert.deepEqual(await tab.evaluate(() => [document.activeElement.getAttribute("role"),
      document.activeElement.getAttribute("aria-selected"), document.activeElement.parentElement.getAttribute("role"),
      [...document.querySelectorAll(".choice-option")].map((o) => o.tabIndex)]), ["option", "true", "listbox", [0, -1, -1]]);
    await tab.keyboard.press("ArrowDown");
    await tab.keyboard.press("Tab");
    assert.equal(await focusText(tab), "Cancel");
    // Focus goes round inside the dialog at both ends, never to the page
    // behind it.
    const optionName = () => tab.evaluate(() => document.activeElement.querySelector(".choice-name")?.textContent);
    await tab.keyboard.press("Tab");
    assert.equal(await optionName(), "Letter");
    await tab.keyboard.press("Shift+Tab");
    assert.equal(await focusText(tab), "Cancel");
    await tab.keyboard.press("Tab");
    assert.equal(await optionName(), "Letter");
    await tab.keyboard.press("Enter");
    await tab.waitForFunction(() => location.hash.startsWith("#/document/"));
  });
  await withPage(documentSetup(), async (tab) => {
    await openDocument(tab, DRAFT);
    const search = ".party-card input[placeholder='Start typing a name']";
    await tab.fill(search, "Glo");
    await tab.waitForSelector(".party-pick-results a");
    await tab.press(search, "ArrowDown");
    assert.deepEqual(await tab.evaluate(() => [document.activeElement.textContent, document.activeElement.getAttribute("role")]), ["Globex", "option"]);
    await tab.keyboard.press("ArrowUp");
    assert.equal(await tab.evaluate(() => document.activeElement.placeholder), "Start typing a name");
    await tab.keyboard.press("ArrowDown");
    await tab.keyboard.press(" ");
    assert.equal(await tab.inputValue(".party-card textarea"), "1 Main Street\nSpringfield\n12345");
    // Named by its label's words alone, not by them and its value too.
    assert.equal(await tab.getByRole("textbox", { name: "Address", exact: true }).count(), 1);
  });
});

test("a toast waits while the pointer rests on it or focus is inside it; Ctrl+Shift+M focuses the newest, which closes by keyboard", async () => {
  await withPage({}, async (tab) => {
    await firstRoute(tab);
    await tab.evaluate(() => { window.__time = window.__page.scheduler.driveTime(); });
    const advance = (ms) => tab.evaluate((by) => window.__time.advance(by), ms);
    const shown = () => tab.evaluate(() => [...document.querySelectorAll(".toast")].map((t) => t.textContent));
    await tab.evaluate(() => window.__page.widgets.showToast("Layout saved."));
    await tab.hover(".toast");
    await advance(6000);
    assert.deepEqual(await shown(), ["Layout saved."]);
    await tab.mouse.move(600, 10);
    await advance(3900);
    assert.deepEqual(await shown(), ["Layout saved."], "the rest of its time, not all of it again or none");
    await advance(200);
    assert.deepEqual(await shown(), []);

    await tab.focus(".sidebar-new");
    await tab.evaluate(() => {
      window.__page.widgets.showToast("Could not save the layout: disk full", "error");
      window.__page.widgets.showToast("Saved.");
    });
    await tab.keyboard.press("Control+Shift+M");
    const close = await tab.evaluate(() => {
      const e = document.activeElement;
      return [e.className, e.getAttribute("aria-label"), document.getElementById(e.getAttribute("aria-describedby")).textContent];
    });
    assert.deepEqual(close, ["toast-close", "Dismiss", "Saved."]);
    await advance(20000);
    assert.deepEqual(await shown(), ["Saved."], "the focused toast waits; the other one ends");
    await tab.keyboard.press("Enter");
    assert.deepEqual(await shown(), []);
    assert.equal(await tab.evaluate(() => document.activeElement.className), "primary sidebar-new");
  });
});

test("the layout editor by keyboard: handles are named toggle buttons that select, move and resize; a new block takes focus", async () => {
  const typeId = "7a1e0c55-4b1d-4e2a-9c3b-2d5f6e7a8b90";
  await withPage({ viewport: { width: 1200, height: 900 } }, async (tab) => {
    await firstRoute(tab);
    await tab.evaluate((id) => { location.hash = `#/type/${id}`; }, typeId);
    await tab.waitForSelector(".block-handle[data-block-id='b13']");
    const tree = await tab.evaluate(() => {
      const layer = document.querySelector(".editor-handles");
      const handles = [...layer.querySelectorAll(".block-handle")];
      return {
        group: [layer.getAttribute("role"), layer.getAttribute("aria-label")],
        svgHidden: document.querySelector(".editor-page svg").getAttribute("aria-hidden"),
        roles: [...new Set(handles.map((h) => `${h.getAttribute("role")} ${h.tabIndex} ${h.getAttribute("aria-pressed")}`))],
        names: handles.map((h) => h.getAttribute("aria-label")),
      };
    });
    assert.deepEqual(tree.group, ["group", "Page layout"]);
    assert.equal(tree.svgHidden, "true");
    assert.deepEqual(tree.roles, ["button 0 false"]);
    assert.equal(new Set(tree.names).size, tree.names.length, "every handle has a name of its own");
    assert.ok(tree.names.every((n) => /^Block: .+ \d+$/.test(n)), tree.names.join(" | "));

    const block = async (id) => {
      const saves = await tab.evaluate(() => window.__fake.callsOf("save_type").map((c) => c.args));
      const layout = saves.length ? saves[saves.length - 1].docType.layout : null;
      return layout?.blocks.find((b) => b.id === id);
    };
    const before = await tab.evaluate(async (id) => (await window.__page.client.getType({ id })).layout.blocks, typeId);
    const original = (id) => before.find((b) => b.id === id);
    const handle = (id) => `.block-handle[data-block-id='${id}']`;
    const [first, second] = before.filter((b) => b.kind !== "line_table").map((b) => b.id);

    await tab.focus(handle(first));
    await tab.keyboard.press("Enter");
    await tab.focus(handle(second));
    await tab.keyboard.press("Shift+Enter");
    assert.deepEqual(await tab.evaluate((ids) => ids.map((id) => document.querySelector(`.block-handle[data-block-id='${id}']`).getAttribute("aria-pressed")), [first, second]), ["true", "true"]);
    assert.equal(await tab.evaluate(() => document.querySelector(".toolbar-align button").disabled), false, "two selected");

    await tab.keyboard.press("Shift+ArrowRight");
    await tab.waitForFunction(() => window.__fake.callsOf("save_type").length === 1);
    assert.equal((await block(first)).x, original(first).x + 10);
    assert.equal((await block(second)).x, original(second).x + 10);

    // Alt and the arrows resize by the end edge, snapped to the 2 mm grid;
    // Alt+Left here shrinks the block instead of going back.
    const grid = 2 * 72 / 25.4;
    const snapped = (v) => Math.round(v / grid) * grid;
    await tab.focus(handle(first));
    await tab.keyboard.press("Enter");
    await tab.keyboard.press("Alt+Shift+ArrowRight");
    await tab.waitForFunction(() => window.__fake.callsOf("save_type").length === 2);
    const wider = await block(first);
    assert.ok(Math.abs(wider.w - snapped(original(first).w + 10)) < 1e-6, `w ${wider.w}`);
    await tab.keyboard.press("Alt+ArrowLeft");
    await tab.waitForFunction(() => window.__fake.callsOf("save_type").length === 3);
    assert.ok((await block(first)).w < wider.w, "one press moves the edge by a grid line at least");
    assert.match(await tab.evaluate(() => location.hash), /^#\/type\//);
    await tab.keyboard.press("Alt+ArrowDown");
    await tab.waitForFunction(() => window.__fake.callsOf("save_type").length === 4);
    assert.ok((await block(first)).h > original(first).h);

    // A block added from the palette takes focus once its handle is drawn.
    let made = 1;
    while (before.some((b) => b.id === `b${made}`)) made += 1;
    await tab.evaluate(async ([id, made]) => {
      const preview = await window.__page.client.renderPreview({ typeId: id, documentId: null, layoutOverride: null, pages: "first" });
      window.__fake.answer("render_preview", { ...preview, block_rects: [...preview.block_rects, { block_id: made, page: 1, x: 36, y: 36, w: 240, h: 20 }] });
    }, [typeId, `b${made}`]);
    await tab.focus(".palette button[data-kind='custom']");
    await tab.keyboard.press("Enter");
    await tab.waitForFunction((id) => document.activeElement.dataset?.blockId === id, `b${made}`);
    assert.deepEqual(await tab.evaluate(() => [document.activeElement.getAttribute("aria-label"), document.activeElement.getAttribute("aria-pressed")]),
      [`Block: Custom text ${before.filter((b) => b.kind === "custom").length + 1}`, "true"]);
  });
});

test("announcements arrive as new children of their live region, joined when asked for together and each said once", async () => {
  await withPage({}, async (tab) => {
    await firstRoute(tab);
    const children = (id) => tab.evaluate((i) => [...document.getElementById(i).children].map((c) => c.textContent), id);
    await tab.evaluate(() => {
      const { announce } = window.__page.a11y;
      announce("INV-0007 issued.");
      announce("INV-0007 was issued. Its PDF is in your documents folder.");
      announce("Could not save: line 1 Qty is not a number", "assertive");
      announce("Could not save: line 1 Qty is not a number Fix the field named.", "assertive");
    });
    await tab.waitForFunction(() => document.getElementById("sr-assertive").children.length > 0);
    assert.deepEqual(await children("sr-polite"), ["INV-0007 issued.", "INV-0007 was issued. Its PDF is in your documents folder."]);
    assert.deepEqual(await children("sr-assertive"), ["Could not save: line 1 Qty is not a number Fix the field named."]);
  });
});

test("the main job by keyboard alone: Ctrl+N, a type by arrows, the party and a line, issue, a payment, Ctrl+P", async () => {
  await withPage(documentSetup(), async (tab) => {
    await firstRoute(tab);
    // Tab on until the focused element matches, as a keyboard user does.
    const tabTo = async (test, what, limit = 80) => {
      for (let i = 0; i < limit; i += 1) {
        if (await tab.evaluate(test)) return;
        await tab.keyboard.press("Tab");
      }
      throw new Error(`Tab never reached ${what}`);
    };
    await tab.keyboard.press("Control+n");
    await tab.waitForSelector(".choice-modal");
    await tabTo(() => document.activeElement.querySelector?.(".choice-name")?.textContent === "Invoice", "Invoice", 1);
    await tab.keyboard.press("Enter");
    await tab.waitForSelector(".document-screen .party-card");
    await tab.waitForFunction(() => document.activeElement.closest(".party-card") !== null);
    await tabTo(() => document.activeElement.closest("label")?.querySelector("span")?.textContent === "Name", "Name");
    await tab.keyboard.type("Globex");
    await tabTo(() => document.activeElement.textContent === "Add line", "Add line");
    await tab.keyboard.press("Enter");
    await tab.keyboard.type("Design work");
    await tab.keyboard.press("Tab");
    await tab.keyboard.type("2");
    await tabTo(() => document.activeElement.classList.contains("primary") && document.activeElement.closest(".page-actions"), "Issue");
    await tab.keyboard.press("Enter");
    await tab.waitForFunction(() => document.activeElement.closest(".confirm-row") && document.activeElement.classList.contains("primary"));
    await tab.keyboard.press("Enter");
    await tab.waitForFunction(() => window.__fake.callsOf("issue_document").length === 1);
    await tab.waitForFunction(() => document.activeElement.tagName === "H2");
    await tabTo(() => document.activeElement.closest?.(".payment-add label")?.textContent.startsWith("Amount"), "the payment's amount");
    await tab.evaluate(() => window.__fake.answer("document_balance", { balance_minor: 10000000, derived_status: "issued" }));
    await tab.keyboard.type("300");
    await tab.keyboard.press("Enter");
    await tab.waitForFunction(() => window.__fake.callsOf("add_payment").length === 1);
    // The fake reads the issued document back as the program would.
    await tab.evaluate(async () => {
      const { document: issued } = await window.__page.client.issueDocument({ id: "d1000000-0000-4000-8000-000000000001" });
      window.__fake.answer("get_document", { ...issued, id: location.hash.split("/")[2] });
    });
    await tab.keyboard.press("Control+p");
    await tab.waitForFunction(() => window.__fake.callsOf("print_pdf").length === 1);
  });
});

test("issuing says its result once, and focus lands on the heading named by the issued document", async () => {
  await withPage(documentSetup(), async (tab) => {
    await openDocument(tab, DRAFT);
    await tab.evaluate(() => {
      window.__fake.answer("reveal_pdf", "/home/user/Documents/Quorvane/INV.pdf");
      window.__said = [];
      for (const id of ["sr-polite", "sr-assertive"]) {
        new MutationObserver((changes) => {
          for (const change of changes) for (const node of change.addedNodes) window.__said.push([id, node.textContent]);
        }).observe(document.getElementById(id), { childList: true });
      }
    });
    await tab.click(".page-actions button.primary");
    await tab.click(".confirm-row:not([hidden]) button.primary");
    await tab.waitForFunction(() => document.activeElement.tagName === "H2" && document.activeElement.textContent.startsWith("Document "));
    await tab.waitForFunction(() => window.__said.some(([, text]) => text.startsWith("Issued as")));
    await tab.evaluate(() => window.__fake.idle());
    // Every fill asked for with the result's has run once the announcer's
    // next tick has.
    await tab.evaluate(() => new Promise((resolve) => window.__page.scheduler.afterFrame(30, resolve)));
    // The draft's save before the issue says so too.
    const said = (await tab.evaluate(() => window.__said)).filter(([, text]) => !text.startsWith("Saved at"));
    assert.deepEqual(said.map(([id]) => id), ["sr-assertive"], JSON.stringify(said));
    assert.match(said[0][1], /^Issued as INV-\d+\. PDF saved to: /);
    // A toast still shows the news, unannounced.
    assert.match(await tab.textContent("#toast-container .toast"), /issued/);
    assert.match(await tab.locator(":focus").ariaSnapshot(), /^- heading "Document INV-\d+" \[level=2\]$/);
  });
});
