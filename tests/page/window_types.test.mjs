// The type screen in the real window against the real back end: a block
// dragged on the sample's invoice type stays moved when the screen is opened
// again, labels filled in Arabic turn the page right to left, and a type
// made from Blank opens on its own screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { startWindow } from '../shell/window_fixture.mjs';

let w;
let invoiceId;
const entry = `await import(document.querySelector('script[type=module]').src)`;

// Each case has a window of its own on a new data folder with the sample
// letterhead loaded.
async function withWindow(body) {
  w = await startWindow();
  try {
    await w.until('return performance.getEntriesByName("qv-skeleton-filled").length > 0 || null', [], 15000, 'the page');
    invoiceId = await w.pageAsync(`
      const { client } = ${entry};
      await client.loadSampleLetterhead();
      await client.markFirstRunSeen();
      const boot = await client.appBootstrap();
      const types = await client.listTypes({ profileId: boot.active_profile_id, includeArchived: false });
      return types.find((t) => t.purpose === 'sales').id;`);
    await w.page('location.reload()');
    await w.until('return performance.getEntriesByName("qv-first-route").length > 0 || null', [], 15000, 'the home screen');
    await body();
  } finally {
    await w.stop();
  }
}

const open = async (hash, selector, what) => {
  await w.page('location.hash = arguments[0]', [hash]);
  await w.until('return document.querySelector(arguments[0]) ? true : null', [selector], 20000, what);
};

const savedAtLast = () =>
  w.until('return /\\d/.test(document.querySelector(".save-status")?.textContent ?? "") && !document.querySelector(".save-status").textContent.endsWith("…") || null', [], 20000, 'the save');

test('a dragged block is still moved when the type is opened again', () => withWindow(async () => {
  await open(`#/type/${invoiceId}`, ".block-handle[data-block-id='b13']", 'the invoice canvas');
  const before = await w.pageAsync(`const { client } = ${entry}; return (await client.getType({ id: arguments[0] })).layout.blocks.find((b) => b.id === 'b13');`, [invoiceId]);
  await w.page(`
    const handle = document.querySelector(".block-handle[data-block-id='b13']");
    handle.scrollIntoView();
    const r = handle.getBoundingClientRect();
    const at = (dx, dy) => ({ bubbles: true, pointerId: 1, pointerType: 'mouse', isPrimary: true, clientX: r.left + r.width / 2 + dx, clientY: r.top + r.height / 2 + dy });
    handle.dispatchEvent(new PointerEvent('pointerdown', at(0, 0)));
    handle.dispatchEvent(new PointerEvent('pointermove', at(30, 20)));
    handle.dispatchEvent(new PointerEvent('pointermove', at(60, 40)));
    handle.dispatchEvent(new PointerEvent('pointerup', at(60, 40)));`);
  await savedAtLast();
  await open('#/types', '.types-screen .data-table', 'the types list');
  await open(`#/type/${invoiceId}`, ".block-handle[data-block-id='b13']", 'the invoice canvas again');
  const after = await w.pageAsync(`const { client } = ${entry}; return (await client.getType({ id: arguments[0] })).layout.blocks.find((b) => b.id === 'b13');`, [invoiceId]);
  assert.ok(after.x > before.x + 10 && after.y > before.y + 5, `moved from ${before.x},${before.y} to ${after.x},${after.y}`);
  const shown = await w.page(`
    const handle = document.querySelector(".block-handle[data-block-id='b13']");
    const page = handle.closest('.editor-page');
    const scale = page.querySelector('svg').getBoundingClientRect().width / 595.28;
    return [parseFloat(handle.style.left) / scale, parseFloat(handle.style.top) / scale];`);
  assert.ok(Math.abs(shown[0] - after.x) < 2 && Math.abs(shown[1] - after.y) < 2, `handle at ${shown}`);
}));

test('labels filled in Arabic make the preview right to left', () => withWindow(async () => {
  await open(`#/type/${invoiceId}`, ".block-handle", 'the invoice canvas');
  await w.until('return document.querySelector(".label-language-card button:not([disabled])") ? true : null', [], 10000, 'the enabled card');
  await w.page(`
    const card = document.querySelector('.label-language-card');
    card.querySelector('select').value = 'ar';
    card.querySelector('.button-row button').click();`);
  await w.until(`
    const panel = document.querySelector('.label-conflicts');
    if (panel && !panel.hidden) panel.querySelector('button.primary').click();
    return /\\S/.test(document.querySelector('.label-language-status')?.textContent ?? '') || null;`, [], 20000, 'the fill');
  await w.until('return document.querySelector(".editor-canvas").dir === "rtl" || null', [], 10000, 'the right-to-left canvas');
  // The filled labels are stored once the editor's save line leaves "Saving…".
  await w.until('const text = document.querySelector(".save-status")?.textContent ?? ""; return (text !== "" && !text.endsWith("…")) || null;',
    [], 20000, 'the stored Arabic labels');
  const stored = await w.pageAsync(`const { client } = ${entry}; return await client.getType({ id: arguments[0] });`, [invoiceId]);
  assert.equal(stored.layout.label_lang, 'ar');
  assert.equal(stored.layout.dir, 'rtl');
  await w.until('return document.querySelectorAll(".editor-page .block-handle").length > 3 || null', [], 10000, 'the redrawn handles');
}));

test('a type made from Blank is saved and opened', () => withWindow(async () => {
  await open('#/types', '.types-screen .data-table', 'the types list');
  await w.page(`document.querySelector('.types-screen .toolbar-row button.primary').click();`);
  await w.until('return document.querySelector(".new-type-dialog input") ? true : null', [], 10000, 'the dialog');
  await w.page(`
    const input = document.querySelector('.new-type-dialog input');
    input.value = 'Site memo';
    document.querySelector('.new-type-dialog .button-row button.primary').click();`);
  await w.until('return document.querySelector("h2")?.textContent === "Edit type: Site memo" || null', [], 20000, 'the new type screen');
  const id = await w.page('return location.hash.split("/").pop()');
  const made = await w.pageAsync(`const { client } = ${entry}; return await client.getType({ id: arguments[0] });`, [id]);
  assert.deepEqual([made.name, made.number_prefix, made.next_number, made.purpose, 'paper' in made.layout], ['Site memo', 'SM-', 1, 'other', false]);
  await w.until('return document.querySelector(".editor-page svg") ? true : null', [], 20000, 'its canvas');
}));
