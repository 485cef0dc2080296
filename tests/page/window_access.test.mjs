// The real window as its users meet it without a mouse or without sight:
// Ctrl+=, Ctrl+- and Ctrl+0 reach the shell (the screen tests' Chromium
// never zooms the GTK view) and are kept in the setting ui_zoom; and what
// the page says reaches the desktop's accessibility bus, where a listener
// stands in for the screen reader: the polite messages through the page's
// live region, the urgent ones through the window's own notification. The
// window runs on a private D-Bus session of its own.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { startWindow } from '../shell/window_fixture.mjs';
import { lineOf, startSessionBus } from './session_bus.mjs';

const listenerScript = fileURLToPath(new URL('./atspi_listen.py', import.meta.url));

let w;
let bus;
let listener;
const heardLines = [];
before(async () => {
  let address;
  ({ bus, address } = await startSessionBus());
  w = await startWindow({ env: { DBUS_SESSION_BUS_ADDRESS: address } });
  listener = spawn('/usr/bin/python3', [listenerScript], { env: w.env, stdio: ['ignore', 'pipe', 'inherit'] });
  await lineOf(listener, (l) => l === 'ready', 20000, 'accessibility listener');
  createInterface({ input: listener.stdout }).on('line', (line) => {
    try {
      heardLines.push(JSON.parse(line));
    } catch {
      // not an event line
    }
  });
});
after(async () => {
  listener?.kill();
  if (w) await w.stop();
  bus?.kill();
});

// Waits until the bus carried an event of a live region whose text holds
// `words`.
async function heard(words, ms = 20000) {
  const start = Date.now();
  for (;;) {
    const event = heardLines.find((e) => e.text.includes(words));
    if (event) return event;
    if (Date.now() - start > ms) throw new Error(`the bus carried nothing saying "${words}": ${JSON.stringify(heardLines.slice(-8))}`);
    await new Promise((resolve) => { setTimeout(resolve, 100); });
  }
}

const control = '\uE009';
const shift = '\uE008';
const chord = (...keys) => w.session.performActions([{
  type: 'key', id: 'keyboard',
  actions: [...keys.map((value) => ({ type: 'keyDown', value })), ...keys.reverse().map((value) => ({ type: 'keyUp', value }))],
}]);
// The shell's zoom keys come through the window, as the keyboard gives them.
const press = async (key) => assert.deepEqual(await w.hook({ hook: 'key', key, ctrl: true }), { ok: true });
const stored = () => w.pageAsync(`
  const { client } = await import(document.querySelector('script[type=module]').src);
  return await client.getUiSetting({ key: 'ui_zoom' });`);

test('Ctrl+= zooms in by 10 % a press, Ctrl+- out, Ctrl+0 back, and the zoom is stored', async () => {
  await w.until('return performance.getEntriesByName("qv-skeleton-filled").length > 0 || null', [], 10000, 'the filled skeleton');
  assert.equal(await w.page('return getComputedStyle(document.documentElement).fontSize'), '13px');
  const width = await w.page('return innerWidth');
  const zoomed = (factor) => w.until(`return Math.abs(innerWidth - arguments[0] / arguments[1]) <= 2 || null`, [width, factor], 10000, `zoom ${factor}`);
  await press('equal');
  await zoomed(1.1);
  await press('equal');
  await zoomed(1.2);
  assert.equal(await stored(), '120');
  // The page's own sizes follow: the root font is 13 CSS pixels at any zoom.
  assert.equal(await w.page('return getComputedStyle(document.documentElement).fontSize'), '13px');
  await w.hook({ hook: 'screenshot', path: `${w.root}/zoom-120.png` });
  await press('0');
  await zoomed(1);
  await press('minus');
  await zoomed(0.9);
  assert.equal(await stored(), '90');
});

test('what the page says reaches the accessibility bus: saves, a save error, an issue, Ctrl+P and Ctrl+Shift+K', async () => {
  await w.until('return document.querySelector(".sample-letterhead") || null', [], 10000, 'the welcome');
  await w.page('document.querySelector(".sample-letterhead").click()');
  await w.until('return document.querySelector(".document-screen h2") || null', [], 20000, 'the sample draft');
  const certificate = await w.page('return location.hash');

  // A typed change saves, and says so.
  await w.page(`const box = document.querySelector(".document-screen form textarea");
    box.value += " "; box.dispatchEvent(new Event("input", { bubbles: true }));`);
  const saved = await heard('Saved at');
  assert.equal(saved.live, 'polite');

  // A line that does not parse fails the save, said at once.
  const invoice = await w.pageAsync(`
    const { client } = await import(document.querySelector('script[type=module]').src);
    const profile = (await client.appBootstrap()).active_profile_id;
    const drafts = await client.listDocuments({ profileId: profile, filter: { status: "draft" } });
    const draft = drafts.find((d) => d.lines?.length);
    return "#/document/" + draft.id + "/" + profile;`);
  await w.page('location.hash = arguments[0]', [invoice]);
  await w.until('return document.querySelector(".lines-grid tbody input") || null', [], 20000, 'the invoice draft');
  await w.page(`const qty = document.querySelector(".lines-grid tbody input");
    qty.value = "x"; qty.dispatchEvent(new Event("input", { bubbles: true }));`);
  const failed = await heard('Could not save');
  assert.equal(failed.live, 'notification');

  // Issuing says its result.
  // The invoice's screen may still stand while the certificate's is drawn,
  // and its issue button is not the one to press: mark it, and wait for a
  // screen without the mark.
  await w.page('document.querySelector(".document-screen").dataset.left = "yes"');
  await w.page('location.hash = arguments[0]', [certificate]);
  await w.until('return document.querySelector(".document-screen:not([data-left]) .page-actions button.primary") || null',
    [], 20000, 'the certificate again');
  await w.page('document.querySelector(".document-screen:not([data-left]) .page-actions button.primary").click()');
  await w.until('return document.querySelector(".confirm-row:not([hidden]) button.primary") || null', [], 20000, 'the issue question');
  await w.page('document.querySelector(".confirm-row:not([hidden]) button.primary").click()');
  await w.until('return document.querySelector(".document-status:not([hidden])") || null', [], 30000, 'the issued certificate');
  assert.equal((await heard('Issued as CERT-')).live, 'notification');

  // Ctrl+P answers in a toast, and Ctrl+Shift+K shows the check screen with one.
  await chord(control, 'p');
  await heard('print');
  await chord(control, shift, 'k');
  await heard('Check a document: choose a PDF');
  assert.equal(await w.page('return document.activeElement.tagName'), 'H2', 'focus is on the heading, which the reader reads');
});

const gridScript = fileURLToPath(new URL('./atspi_grid.py', import.meta.url));
// The lines grid as the accessibility bus shows it, or a focus request of an
// assistive tool, each answered as one JSON line by a reader that stays on
// the bus.
let gridReader;
let gridAnswers;
async function grid(...words) {
  if (!gridReader) {
    gridReader = spawn('/usr/bin/python3', [gridScript], { env: w.env, stdio: ['pipe', 'pipe', 'inherit'] });
    await lineOf(gridReader, (l) => l === 'ready', 20000, 'the grid reader');
    gridAnswers = createInterface({ input: gridReader.stdout })[Symbol.asyncIterator]();
  }
  gridReader.stdin.write(`${words.join(' ')}\n`);
  const { value, done } = await gridAnswers.next();
  if (done) throw new Error('the grid reader ended');
  return JSON.parse(value);
}
after(() => gridReader?.kill());

// The page's own view of the grid's fields: each one's name and, for a box
// typed in, its value.
const pageFields = () => w.page(`return [...document.querySelectorAll(".lines-grid tbody :is(input, textarea, select, button)")]
  .map((f) => ({ name: f.getAttribute("aria-label"), value: f.matches("input, textarea") ? f.value : null }))`);

let longDraft;
test('every field of every line is on the accessibility bus with its name and value, the focus outside the grid', async () => {
  longDraft = await w.client(`
    const profile = (await client.appBootstrap()).active_profile_id;
    const types = await client.listTypes({ profileId: profile, includeArchived: false });
    const draft = await client.newDocument({ profileId: profile, typeId: types.find((t) => t.purpose === 'sales').id });
    draft.lines = Array.from({ length: 40 }, (_, i) => i + 1).map((n) => ({ id: crypto.randomUUID(), description: 'Item ' + n, qty: 100 * (n + 1), unit: 'h',
      unit_price: 1250000 * n, tax_rate: 20000, ...(n === 2 ? { discount: { kind: 'rate', value: 5000 } } : {}) }));
    await client.saveDraft({ document: draft, partyId: null });
    return '#/document/' + draft.id + '/' + profile;`);
  await w.page('const left = document.querySelector(".document-screen"); if (left) left.dataset.left = "yes"; location.hash = arguments[0]',
    [longDraft]);
  await w.until('return document.querySelectorAll(".document-screen:not([data-left]) .lines-grid tbody tr").length === 40 || null',
    [], 20000, 'the draft of 40 lines');
  await w.page('document.querySelector(".party-card input[data-draft=no]").focus()');
  const fields = await pageFields();
  assert.equal(fields.length, 40 * 8);
  // Rows out of view are there too.
  await w.until('return document.querySelectorAll(".lines-grid tbody tr.lines-far").length > 10 || null', [], 10000, 'rows out of view');
  const tree = await grid('tree');
  assert.ok(tree.table, 'the grid is on the bus');
  assert.deepEqual(tree.fields.map(({ name, value }) => ({ name, value: value === null || fields.find((f) => f.name === name)?.value === null ? null : value })),
    fields, 'each field once, in grid order, named and holding its value');
  assert.deepEqual(tree.headers, ['Description', 'Qty', 'Unit', 'Unit price', 'Discount', 'Tax %', 'Remove']);
  const quantity = tree.fields.find((f) => f.name === 'Line 2, quantity');
  assert.equal(quantity.value, '3');
  assert.ok(!quantity.states.includes('focused'));
});

test('a focus request of an assistive tool reaches each kind of grid field, and the page goes on answering', async () => {
  for (const field of ['description', 'quantity', 'unit', 'unit price', 'discount', 'discount type', 'tax rate']) {
    const name = `Line 2, ${field}`;
    assert.deepEqual(await grid('focus', name), { grabbed: true }, name);
    assert.equal(await w.until('return document.activeElement?.getAttribute("aria-label") === arguments[0] ? arguments[0] : null', [name],
      10000, `${name} focused`), name);
  }
  assert.deepEqual(await grid('focus', 'Remove line 2'), { grabbed: true });
  await w.until('return document.activeElement?.getAttribute("aria-label") === "Remove line 2" || null', [], 10000, 'Remove focused');
  // Still answering: the description typed in after its focus request saves.
  await grid('focus', 'Line 3, description');
  await w.page(`const box = document.activeElement; box.value += " more"; box.dispatchEvent(new Event("input", { bubbles: true }));`);
  await w.until('return /^Saved at /.test(document.querySelector(".autosave-slot")?.textContent ?? "") || null', [], 20000, 'the save');
});
