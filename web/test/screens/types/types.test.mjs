// The profiles and types lists, the new type dialog and the type screen with
// its layout editor, in chromium with the fake bridge and the types fixture.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { openHarness } from "../../harness/page.js";
import { idle } from "../../harness/time.js";

const typeId = "7a1e0c55-4b1d-4e2a-9c3b-2d5f6e7a8b90";
let harness;
before(async () => {
  harness = await openHarness();
});
after(async () => {
  await harness?.close();
});

async function withPage(options, body) {
  const page = await harness.newPage({ viewport: { width: 1200, height: 900 }, ...options });
  try {
    await body(page.tab, page);
    assert.deepEqual(await page.tab.evaluate(() => window.__violations), [], "policy violations");
    assert.deepEqual(page.problems, []);
  } finally {
    await page.context.close();
  }
}

const go = (tab, hash) => tab.evaluate((h) => { location.hash = h; }, hash);
const callsOf = (tab, name) => tab.evaluate((n) => window.__fake.callsOf(n).map((c) => c.args), name);
// The block `id` as the first `save_type` sent it.
const firstSavedBlock = async (tab, id) => (await callsOf(tab, "save_type"))[0].docType.layout.blocks.find((b) => b.id === id);
// Whether a value is `wanted` snapped to the sample type's 2 mm grid.
const grid = 2 * 72 / 25.4;
const nearSnapped = (value, wanted) => Math.abs(value - Math.round(wanted / grid) * grid) < 1e-6;

async function openType(tab) {
  await go(tab, `#/type/${typeId}`);
  await tab.waitForSelector(".block-handle[data-block-id='b13']");
  await tab.evaluate(() => window.__fake.calls.splice(0));
}

test("the types table isolates numbers, shows (none), and adds the missing built-ins once", async () => {
  await withPage({}, async (tab) => {
    await tab.evaluate(() => {
      const f = window.__fake;
      f.answer("list_types", [
        { id: "a", profile_id: "p", name: "Invoice", number_prefix: "INV-", next_number: 7, pad: 4, purpose: "sales", reset_yearly: false, layout: { blocks: [] } },
        { id: "b", profile_id: "p", name: "Plain", number_prefix: "", next_number: 12, purpose: "other", reset_yearly: false, layout: { paper: "Letter", blocks: [] } },
      ]);
      f.answer("missing_builtin_types", ["letter", "certificate"]);
      f.delay("add_missing_builtin_types", "hold");
    });
    await go(tab, "#/types");
    await tab.waitForSelector(".types-screen .data-table");
    const cells = await tab.$$eval(".types-screen tbody tr", (rows) => rows.map((r) => [...r.cells].slice(0, 4).map((c) => c.textContent)));
    assert.deepEqual(cells, [["Invoice", "\u2066INV-\u2069", "\u2066INV-0007\u2069", "A4"], ["Plain", "(none)", "\u206612\u2069", "Letter"]]);
    const add = tab.locator("button.add-builtins");
    assert.equal(await add.textContent(), "Add Letter and Certificate");
    assert.match(await add.getAttribute("title"), /\(LTR-, CERT-\)/);
    await add.click();
    await add.click({ force: true }).catch(() => {});
    // Held until both presses are in, however slowly the machine runs them.
    await tab.evaluate(() => window.__fake.release("add_missing_builtin_types"));
    await tab.waitForFunction(() => window.__fake.callsOf("list_types").length >= 2);
    assert.equal((await callsOf(tab, "add_missing_builtin_types")).length, 1);
    await tab.evaluate(() => window.__fake.answer("missing_builtin_types", []));
  });
});

test("a new type from a source and from Blank is saved with numbering from 1 and opened", async () => {
  await withPage({}, async (tab) => {
    await go(tab, "#/types");
    await tab.waitForSelector(".types-screen .data-table");
    await tab.click("text=New document type");
    await tab.waitForSelector(".new-type-dialog");
    await tab.fill(".new-type-dialog input", " proforma INVOICE ");
    await tab.click("text=Create type");
    assert.equal(await tab.textContent(".new-type-status"), 'This profile already has a type called "proforma INVOICE". Choose a different name.');
    await tab.fill(".new-type-dialog input", "Receipt copy");
    await tab.selectOption(".new-type-dialog select", { label: "Proforma invoice" });
    await tab.click("text=Create type");
    await tab.waitForFunction(() => location.hash.startsWith("#/type/") && !location.hash.endsWith("7a1e0c55-4b1d-4e2a-9c3b-2d5f6e7a8b90"));
    const [saved] = await callsOf(tab, "save_type");
    const source = await tab.evaluate((id) => window.__page.client.getType({ id }), typeId);
    assert.deepEqual([saved.docType.name, saved.docType.number_prefix, saved.docType.next_number, saved.docType.pad, saved.docType.purpose],
      ["Receipt copy", "RC-", 1, 4, "sales"]);
    assert.deepEqual(saved.docType.layout, source.layout);
    assert.equal(location_hash_id(await tab.evaluate(() => location.hash)), saved.docType.id);

    await go(tab, "#/types");
    await tab.waitForSelector(".types-screen .data-table");
    await tab.click("text=New document type");
    await tab.fill(".new-type-dialog input", "Note");
    await tab.click("text=Create type");
    await tab.waitForFunction(() => window.__fake.callsOf("save_type").length === 2);
    assert.deepEqual(await callsOf(tab, "preset_layout"), [{ builtin: "blank", paper: null, lang: "en" }]);
    const blank = (await callsOf(tab, "save_type"))[1].docType;
    assert.deepEqual([blank.name, blank.number_prefix, blank.purpose, "pad" in blank], ["Note", "NOT-", "other", false]);
  });
});

function location_hash_id(hash) {
  return hash.split("/").at(-1);
}

test("a form save and two layout commits reach the back end in order, the last carrying everything", async () => {
  await withPage({}, async (tab) => {
    await openType(tab);
    await tab.evaluate(() => window.__fake.delay("save_type", 250));
    await tab.fill(".type-form input[type=text]", "Renamed");
    await tab.click(".form-actions >> text=Save type");
    const handle = tab.locator(".block-handle[data-block-id='b13']");
    await handle.scrollIntoViewIfNeeded();
    const box = await handle.boundingBox();
    await tab.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await tab.keyboard.press("ArrowRight");
    // A queued save takes the record as it stands when its turn comes, so the
    // second move waits until the first one's save has left.
    await tab.waitForFunction(() => window.__fake.callsOf("save_type").length === 2, null, { timeout: 20000 });
    await tab.keyboard.press("Shift+ArrowDown");
    await tab.waitForFunction(() => window.__fake.callsOf("save_type").length === 3, null, { timeout: 20000 });
    const sent = (await callsOf(tab, "save_type")).map((a) => a.docType);
    const b13 = (t) => t.layout.blocks.find((b) => b.id === "b13");
    assert.deepEqual(sent.map((t) => [t.name, b13(t).x, b13(t).y]), [["Renamed", 36, 96], ["Renamed", 37, 96], ["Renamed", 37, 106]]);
    await tab.waitForFunction(() => document.querySelector(".save-status")?.textContent.startsWith("Saved at"));
  });
});

test("the next run date reads in the profile's date style, and a slip stops the save", async () => {
  await withPage({}, async (tab) => {
    const profile = await tab.evaluate(() => window.__page.client.getProfile({ id: "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11" }));
    await tab.evaluate((p) => window.__fake.answer("get_profile", { ...p, date_style: "mdy" }), profile);
    await openType(tab);
    const run = ".type-form label:has(> span:text-is('Next run date')) input";
    await tab.selectOption(".type-form label:has(> span:text-is('Recurring')) select", "month");
    assert.equal(await tab.getAttribute(run, "placeholder"), "MM/DD/YYYY");
    await tab.fill(run, "31/01/2026");
    await tab.click(".form-actions >> text=Save type");
    await tab.waitForFunction(() => document.querySelector(".form-actions .status-error"));
    assert.match(await tab.textContent(".form-actions .status-error"), /^Could not save: Write the date as MM\/DD\/YYYY, for example/);
    assert.equal((await callsOf(tab, "save_type")).length, 0);

    await tab.fill(run, "1/31/2026");
    await tab.press(run, "Tab");
    assert.equal(await tab.inputValue(run), "01/31/2026");
    await tab.click(".form-actions >> text=Save type");
    await tab.waitForFunction(() => window.__fake.callsOf("save_type").length === 1);
    const [sent] = (await callsOf(tab, "save_type")).map((a) => a.docType);
    assert.deepEqual(sent.recurring, { interval: "month", next_run_date: "2026-01-31", create_as_issued: false });
  });
});

test("a drag by the pointer moves the block; a click under 3 px saves nothing", async () => {
  await withPage({}, async (tab) => {
    await openType(tab);
    const handle = tab.locator(".block-handle[data-block-id='b13']");
    await handle.scrollIntoViewIfNeeded();
    const box = await handle.boundingBox();
    const scale = await tab.evaluate(() => document.querySelector(".editor-page svg").getBoundingClientRect().width / 596);
    await tab.mouse.move(box.x + 40, box.y + box.height / 2);
    await tab.mouse.down();
    await tab.mouse.move(box.x + 41, box.y + box.height / 2 + 1);
    await tab.mouse.up();
    assert.equal(await tab.evaluate(() => document.querySelector(".inspector h4")?.textContent), "Block: custom (b13)");
    await idle(tab);
    assert.deepEqual(await callsOf(tab, "save_type"), []);
    await tab.mouse.move(box.x + 40, box.y + box.height / 2);
    await tab.mouse.down();
    for (let step = 1; step <= 5; step += 1) await tab.mouse.move(box.x + 40 + step * 20, box.y + box.height / 2 + step * 10);
    await tab.mouse.up();
    await tab.waitForFunction(() => window.__fake.callsOf("save_type").length === 1);
    const block = await firstSavedBlock(tab, "b13");
    assert.ok(nearSnapped(block.x, 36 + 100 / scale), `x ${block.x}`);
    assert.ok(nearSnapped(block.y, 96 + 50 / scale), `y ${block.y}`);
    await tab.waitForFunction(() => window.__fake.callsOf("render_preview").length >= 1);
  });
});

// The fixture's rectangles come from the back end, where the line table's is
// its box; here it is answered last and 20 pt below its box, as a table
// pushed down by the flow would be.
test("the line table's handle lies under the others, opens its columns and drags its box by the travel", async () => {
  await withPage({}, async (tab) => {
    await tab.evaluate(async (id) => {
      const preview = await window.__page.client.renderPreview({ typeId: id, documentId: null, layoutOverride: null, pages: "first" });
      const table = preview.block_rects.find((r) => r.block_id === "b6");
      const rects = [...preview.block_rects.filter((r) => r !== table), { ...table, y: table.y + 20 }];
      window.__fake.answer("render_preview", { ...preview, block_rects: rects });
    }, typeId);
    await openType(tab);
    // Stacked under every other handle, whatever its place in the reading order.
    const stacks = await tab.$$eval(".editor-page .block-handle", (all) => all.map((h) => [h.dataset.blockId, Number(getComputedStyle(h).zIndex)]));
    const under = stacks.find(([id]) => id === "b6")[1];
    assert.ok(stacks.every(([id, z]) => id === "b6" || z > under), JSON.stringify(stacks));
    const scale = await tab.evaluate(() => document.querySelector(".editor-page svg").getBoundingClientRect().width / 595.28);
    const box = await tab.locator(".block-handle[data-block-id='b6']").evaluate((h) => {
      const page = h.parentElement.getBoundingClientRect();
      const r = h.getBoundingClientRect();
      return { x: r.left - page.left, y: r.top - page.top, w: r.width, h: r.height };
    });
    for (const [got, wanted] of [[box.x, 36], [box.y, 316], [box.w, 523], [box.h, 364]]) {
      assert.ok(Math.abs(got - wanted * scale) < 1.5, `${got} against ${wanted * scale}`);
    }

    // A press inside the table's box but on a block after it selects that block.
    await tab.locator(".block-handle[data-block-id='b7']").scrollIntoViewIfNeeded();
    const b7 = await tab.locator(".block-handle[data-block-id='b7']").boundingBox();
    await tab.mouse.click(b7.x + b7.width / 2, b7.y + b7.height / 2);
    assert.equal(await tab.textContent(".inspector h4"), "Block: totals (b7)");

    const handle = tab.locator(".block-handle[data-block-id='b6']");
    await handle.scrollIntoViewIfNeeded();
    const at = await handle.boundingBox();
    const start = { x: at.x + 60, y: at.y + at.height - 40 };
    await tab.mouse.click(start.x, start.y);
    assert.equal(await tab.textContent(".inspector h4"), "Block: line_table (b6)");
    assert.ok(await tab.locator(".inspector .columns-panel").isVisible());
    assert.deepEqual(await callsOf(tab, "save_type"), []);

    await tab.mouse.move(start.x, start.y);
    await tab.mouse.down();
    for (let step = 1; step <= 4; step += 1) await tab.mouse.move(start.x + step * 10, start.y - step * 15);
    const moving = await handle.boundingBox();
    assert.ok(Math.abs(moving.y - (at.y - 60)) < 1.5, "the handle follows the pointer from where the table is placed");
    await tab.mouse.up();
    await tab.waitForFunction(() => window.__fake.callsOf("save_type").length === 1);
    const block = await firstSavedBlock(tab, "b6");
    assert.ok(nearSnapped(block.x, 36 + 40 / scale), `x ${block.x}`);
    assert.ok(nearSnapped(block.y, 296 - 60 / scale), `y ${block.y}`);
    assert.ok(nearSnapped(block.w, 523) && nearSnapped(block.h, 364), `size ${block.w} x ${block.h}`);
  });
});

test("redraws keep the page's SVG element and handles, moving only what changed", async () => {
  await withPage({}, async (tab) => {
    await openType(tab);
    await tab.evaluate(() => {
      window.__svg = document.querySelector(".editor-page svg");
      window.__groups = new Set(window.__svg.querySelectorAll("[data-tid]"));
      window.__handles = new Map([...document.querySelectorAll(".block-handle")].map((h) => [h.dataset.blockId, h]));
      window.__styles = () => new Map([...document.querySelectorAll(".block-handle")].map((h) => [h.dataset.blockId, h.style.cssText]));
      window.__before = window.__styles();
    });
    const same = () => tab.evaluate(() => ({
      svg: document.querySelector(".editor-page svg") === window.__svg && document.querySelectorAll(".editor-page svg").length === 1,
      handles: [...document.querySelectorAll(".block-handle")].every((h) => window.__handles.get(h.dataset.blockId) === h),
      count: document.querySelectorAll(".block-handle").length,
    }));
    const count = await tab.evaluate(() => window.__handles.size);

    // A narrower window scales every handle; the drawing stays.
    await tab.setViewportSize({ width: 560, height: 900 });
    await tab.waitForFunction(() => window.__styles().get("b13") !== window.__before.get("b13"));
    assert.deepEqual(await same(), { svg: true, handles: true, count });
    await tab.setViewportSize({ width: 1200, height: 900 });
    await tab.waitForFunction(() => window.__styles().get("b13") === window.__before.get("b13"));

    // A new preview: its drawing moves into the same element, the handle of
    // the block that moved moves, the one whose block is gone goes, and no
    // other handle is touched.
    await tab.evaluate(async (id) => {
      const preview = await window.__page.client.renderPreview({ typeId: id, documentId: null, layoutOverride: null, pages: "first" });
      const rects = preview.block_rects.filter((r) => r.block_id !== "b1").map((r) => (r.block_id === "b13" ? { ...r, x: r.x + 1 } : r));
      // The page's outermost group renamed, as the engine names a group
      // whose content changed; every group inside it is drawn as before.
      const outer = /data-tid="([^"]*)"/.exec(preview.svg_pages[0])[1];
      window.__outer = outer;
      const svg = preview.svg_pages[0].replace("<svg", '<svg data-drawing="second"').replace(`data-tid="${outer}"`, 'data-tid="renamed"');
      window.__fake.answer("render_preview", { ...preview, svg_pages: [svg], block_rects: rects });
      window.__fake.calls.splice(0);
      // Every write to the page box outside its drawing, from the click on:
      // a handle put back where it was costs the browser a style and layout
      // pass though nothing on screen changes.
      window.__writes = [];
      const page = document.querySelector(".editor-page");
      const drawing = page.querySelector("svg");
      const name = (node) => node.dataset?.blockId ?? node.nodeName;
      new MutationObserver((records) => {
        for (const r of records) {
          if (drawing.contains(r.target)) continue;
          if (r.type === "attributes") window.__writes.push(`${name(r.target)} ${r.attributeName}`);
          for (const n of r.addedNodes) window.__writes.push(`added ${name(n)}`);
          for (const n of r.removedNodes) window.__writes.push(`removed ${name(n)}`);
        }
      }).observe(page, { attributes: true, childList: true, subtree: true });
    }, typeId);
    const b13 = tab.locator(".block-handle[data-block-id='b13']");
    await b13.scrollIntoViewIfNeeded();
    const box = await b13.boundingBox();
    await tab.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await tab.keyboard.press("ArrowRight");
    await tab.waitForFunction(() => document.querySelector(".editor-page svg").getAttribute("data-drawing") === "second");
    assert.deepEqual(await same(), { svg: true, handles: true, count: count - 1 });
    const groups = await tab.evaluate(() => {
      const now = [...document.querySelectorAll(".editor-page svg [data-tid]")];
      return {
        renamed: now.filter((g) => g.getAttribute("data-tid") === "renamed").length,
        others: now.length - 1,
        kept: now.filter((g) => window.__groups.has(g)).length,
        before: window.__groups.size,
      };
    });
    assert.ok(groups.others > 100, `${groups.others} groups`);
    // The renamed group too is the one shown before, its name changed.
    assert.deepEqual(groups, { renamed: 1, others: groups.before - 1, kept: groups.before, before: groups.before });
    const changed = await tab.evaluate(() => {
      const now = window.__styles();
      return [...window.__before.keys()].filter((id) => now.get(id) !== window.__before.get(id));
    });
    assert.deepEqual(changed.sort(), ["b1", "b13"]);
    // The gone block's handle leaves and the moved one's style is written;
    // no other handle is touched, nor taken out and put back in its place.
    const writes = await tab.evaluate(() => window.__writes);
    // The click selected b13, which its handle shows.
    assert.deepEqual([...new Set(writes)].sort(), ["b13 aria-pressed", "b13 style", "removed b1"]);
  });
});

test("arrows in the inspector's text area move the caret, not the block", async () => {
  await withPage({}, async (tab) => {
    await openType(tab);
    await tab.locator(".block-handle[data-block-id='b13']").scrollIntoViewIfNeeded();
    const box = await tab.locator(".block-handle[data-block-id='b13']").boundingBox();
    await tab.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    const area = tab.locator(".text-block-props textarea");
    await area.focus();
    await tab.keyboard.press("End");
    await tab.keyboard.press("ArrowLeft");
    await tab.keyboard.press("ArrowLeft");
    const caret = await area.evaluate((a) => [a.selectionStart, a.value.length]);
    assert.equal(caret[0], caret[1] - 2);
    await idle(tab);
    assert.deepEqual(await callsOf(tab, "save_type"), []);
  });
});

test("the mark drop zone imports a file dropped inside it and ignores drops outside", async () => {
  await withPage({}, async (tab) => {
    await openType(tab);
    await tab.evaluate(() => window.__fake.answer("import_image", null));
    await tab.locator(".block-handle[data-block-id='b1']").scrollIntoViewIfNeeded();
    const box = await tab.locator(".block-handle[data-block-id='b1']").boundingBox();
    await tab.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    const zone = await tab.locator(".mark-drop-zone").evaluate((z) => {
      const r = z.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height, ratio: window.devicePixelRatio };
    });
    const at = (x, y) => ({ x: x * zone.ratio, y: y * zone.ratio });
    await tab.evaluate(([p]) => window.__fake.drop("over", [], p), [at(zone.x + 5, zone.y + 5)]);
    assert.ok(await tab.locator(".mark-drop-zone.drag-over").count());
    await tab.evaluate(([p]) => window.__fake.drop("drop", ["/tmp/outside.png"], p), [at(zone.x - 20, zone.y - 20)]);
    assert.equal(await tab.locator(".mark-drop-zone.drag-over").count(), 0);
    assert.deepEqual(await callsOf(tab, "import_image"), []);
    await tab.evaluate(([p]) => window.__fake.drop("drop", ["/tmp/logo.png", "/tmp/other.png"], p), [at(zone.x + zone.w, zone.y + zone.h)]);
    await tab.waitForFunction(() => window.__fake.callsOf("import_image").length === 1);
    assert.deepEqual(await callsOf(tab, "import_image"), [{ profileId: "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11", kind: "logo", path: "/tmp/logo.png", whiteTransparent: false }]);
    await tab.waitForFunction(() => document.querySelector(".save-status")?.textContent.startsWith("Saved at"));
    assert.deepEqual(await callsOf(tab, "save_type"), [], "an import leaves the layout alone");
  });
});

test("the conflict panel cancels, keeps typed labels, or replaces them", async () => {
  await withPage({}, async (tab) => {
    await tab.evaluate(async (id) => {
      const type = await window.__page.client.getType({ id });
      type.layout.blocks.find((b) => b.kind === "party").props.labels = { heading: "Customer" };
      window.__fake.answer("get_type", type);
    }, typeId);
    await openType(tab);
    const card = tab.locator(".label-language-card");
    const fill = async (lang) => {
      await card.locator("select").selectOption(lang);
      await card.getByRole("button", { name: "Fill labels" }).click();
    };
    await fill("es");
    await tab.waitForSelector(".label-conflicts:not([hidden])");
    assert.match(await tab.textContent(".label-conflicts li"), /^Party fields, Heading: yours is "Customer", the Español one is "Facturar a"$/);
    await tab.click(".label-conflicts >> text=Cancel");
    assert.ok(await tab.locator(".label-conflicts").isHidden());
    assert.deepEqual(await callsOf(tab, "save_type"), []);

    await fill("es");
    await tab.click(".label-conflicts >> text=Keep my labels");
    await tab.waitForFunction(() => window.__fake.callsOf("save_type").length === 1);
    let sent = (await callsOf(tab, "save_type")).at(-1).docType;
    const party = (t) => t.layout.blocks.find((b) => b.kind === "party").props.labels;
    assert.deepEqual([sent.layout.label_lang, party(sent).heading, party(sent).phone], ["es", "Customer", "Teléfono"]);
    assert.match(await card.locator(".label-language-status").textContent(), /One label you typed was kept\.$/);

    await fill("en");
    await tab.click(".label-conflicts >> text=Replace with English");
    await tab.waitForFunction(() => window.__fake.callsOf("save_type").length === 2);
    sent = (await callsOf(tab, "save_type")).at(-1).docType;
    // Labels whose default is empty in both languages stay as the empty text.
    assert.deepEqual([sent.layout.label_lang, party(sent).heading, party(sent).phone], ["en", undefined, undefined]);
  });
});

test("the profiles screen: tiles, the latest five documents, and Make active", async () => {
  await withPage({}, async (tab) => {
    await go(tab, "#/profiles");
    await tab.waitForSelector(".profile-card");
    assert.equal(await tab.textContent(".profile-card .active-badge"), "Active profile");
    assert.deepEqual(await tab.$$eval(".profile-card .profile-tile-title", (t) => t.map((x) => x.textContent)),
      ["Profile details", "Document types", "Parties", "Line catalog", "Activity"]);
    assert.equal(await tab.textContent(".profile-tile-wide .profile-tile-text"), "No documents yet. Use + New document to start one.");
    assert.equal(await tab.locator(".profile-tile-wide button").count(), 0);

    await tab.evaluate(() => {
      const f = window.__fake;
      const doc = (number, date, total) => ({
        id: `d-${number}-${date}`, profile_id: "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11", number_text: number, issue_date: date,
        party: { name: "Acme Trading" }, currency: "EUR", total_minor: total, derived_status: "issued", status: "issued",
      });
      f.answer("list_documents", [
        doc("INV-9", "2026-03-01", 100), doc("INV-10", "2026-03-01", null), doc(null, "2026-03-01", 5),
        doc("INV-1", "2026-01-01", 1), doc("INV-2", "2026-01-02", 2), doc("INV-12", "2026-04-01", 123456), doc("INV-3", "2026-01-03", 3),
      ]);
      f.answer("currency_digits", 2);
      f.answer("list_profiles", [
        { id: "0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11", display_name: "Acme", legal_name: "Acme Ltd" },
        { id: "p2", display_name: "", legal_name: "Other" },
      ]);
      f.answer("set_active_profile", null);
    });
    await go(tab, "#/types");
    await tab.waitForSelector(".types-screen");
    await go(tab, "#/profiles");
    await tab.waitForSelector(".profile-card + .profile-card");
    const rows = await tab.$$eval(".profile-card:first-of-type .profile-tile-wide tbody tr", (r) => r.map((row) => [...row.cells].map((c) => c.textContent)));
    assert.deepEqual(rows.map((r) => r[0]), ["INV-12", "INV-10", "INV-9", "(draft)", "INV-3"]);
    assert.deepEqual(rows.slice(0, 2).map((r) => r[2]), ["EUR 1,234.56", "\u2014"]);
    assert.equal(await tab.textContent(".profile-card:first-of-type .profile-tile-wide .profile-tile-text"), "The 5 latest documents.");
    assert.equal(await tab.textContent(".profile-card:nth-of-type(2) h3"), "(untitled profile)");
    await tab.click(".profile-card:nth-of-type(2) .make-active");
    await tab.waitForFunction(() => window.__fake.callsOf("set_active_profile").length === 1);
    assert.deepEqual(await callsOf(tab, "set_active_profile"), [{ profileId: "p2" }]);
  });
});

// By keyboard alone: focus fell to the page's body after a block was
// deleted, Delete did nothing on a selected block and Escape did not let go
// of it.
for (const lang of ["en", "ar"]) {
  test(`${lang}: the editor by keyboard: Delete removes the selection in one step, focus stays on a handle, Escape deselects`, async () => {
    await withPage({}, async (tab) => {
      await tab.waitForFunction(() => performance.getEntriesByName("qv-first-route").length > 0);
      if (lang !== "en") await tab.evaluate((code) => window.__page.language.chooseLanguage(code), lang);
      await openType(tab);
      const live = () => tab.$$eval(".editor-page .block-handle:not(.is-inert)", (hs) => hs.map((h) => h.dataset.blockId));
      const handle = (id) => `.block-handle[data-block-id='${id}']`;
      const blocksSaved = async () => (await callsOf(tab, "save_type")).at(-1).docType.layout.blocks.map((b) => b.id);
      const order = await live();
      const [first, second, third] = [order[2], order[3], order[4]];

      // Enter selects, Shift+Enter adds; Delete takes both out in one save
      // and focus moves on to the next handle.
      await tab.focus(handle(first));
      await tab.keyboard.press("Enter");
      await tab.focus(handle(second));
      await tab.keyboard.press("Shift+Enter");
      assert.equal(await tab.getAttribute(handle(second), "aria-pressed"), "true");
      await tab.keyboard.press("Delete");
      await idle(tab);
      assert.equal((await callsOf(tab, "save_type")).length, 1, "one change");
      const kept = await blocksSaved();
      assert.equal(kept.includes(first) || kept.includes(second), false);
      assert.equal(await tab.evaluate(() => document.activeElement.dataset.blockId), third);
      assert.equal(await tab.textContent(".inspector"), await tab.evaluate(() => window.__page.text.translate("inspector.noBlock")));
      await tab.click(".toolbar-history button >> nth=0");
      await idle(tab);
      const undone = await blocksSaved();
      assert.ok(undone.includes(first) && undone.includes(second), "one undo brings both back");

      // Escape lets go of the selection; focus in the inspector goes back to
      // the block's handle.
      await tab.focus(handle(third));
      await tab.keyboard.press("Enter");
      await tab.focus(".inspector .block-actions button >> nth=0");
      await tab.keyboard.press("Escape");
      assert.equal(await tab.getAttribute(handle(third), "aria-pressed"), "false");
      assert.equal(await tab.evaluate(() => document.activeElement.dataset.blockId), third);

      // The inspector's Delete does the same; with no block left, focus goes
      // to the palette.
      await tab.keyboard.press("Enter");
      await tab.click(".inspector .block-actions button.danger");
      assert.notEqual(await tab.evaluate(() => document.activeElement.dataset.blockId ?? null), null, "a handle has the focus");
      const rest = await tab.$$eval(".editor-page .block-handle:not(.is-inert)", (hs) => hs.map((h) => h.dataset.blockId));
      await idle(tab);
      const current = (await blocksSaved()).filter((id) => rest.includes(id));
      for (const [i, id] of current.entries()) {
        await tab.focus(handle(id));
        await tab.keyboard.press(i === 0 ? "Enter" : "Shift+Enter");
      }
      await tab.keyboard.press("Delete");
      await idle(tab);
      assert.deepEqual(await blocksSaved(), []);
      assert.equal(await tab.evaluate(() => Boolean(document.activeElement.closest(".palette"))), true, "the palette has the focus");
    });
  });
}
