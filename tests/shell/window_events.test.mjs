// The real window's events and the tray: a second launch forwarding a PDF,
// a hostile path reaching the page as text, app commands, a two-file drop,
// keep_in_tray and the tray's items through the test hook, and quitting.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { startWindow } from './window_fixture.mjs';

let w;
before(async () => {
  w = await startWindow();
  // The page records every event it receives through the bridge module.
  await w.pageAsync(`
    const { bridge } = await import(document.querySelector('script[type=module]').src);
    globalThis.__seen = [];
    for (const e of ['quorvane://open-file', 'quorvane://app-command', bridge.DRAG_DROP_EVENT]) {
      await bridge.listen(e, (payload) => {
        globalThis.__seen.push({ e, payload });
        globalThis.__wake?.();
      });
    }
    globalThis.__call = bridge.invokeCommand;
    await bridge.invokeCommand('opened_files');`);
});
after(async () => {
  if (w) await w.stop();
});

// The events the page has received, once there are at least `count`: the
// page waits for its listeners to be called.
const seenWhen = (count) => w.pageAsync(`
  while (globalThis.__seen.length < a[0]) await new Promise((resolve) => { globalThis.__wake = resolve; });
  return globalThis.__seen.splice(0);`, [count]);
const call = (name, args = {}) => w.pageAsync('return await globalThis.__call(a[0], a[1]);', [name, args]);
const state = () => w.hook({ hook: 'state' });

test('a second launch forwards its PDF, and a hostile path arrives as exact text', async () => {
  const hostile = `/tmp/a "b" 'c' </script><img src=x onerror="globalThis.__ran=1">\u2028مرحبا.pdf`;
  const r = w.launchAgain(['/tmp/report.pdf', 'notes.txt', hostile]);
  assert.equal(r.status, 0, r.stderr);
  const events = await seenWhen(2);
  assert.deepEqual(events, [
    { e: 'quorvane://open-file', payload: { kind: 'check', path: '/tmp/report.pdf' } },
    { e: 'quorvane://open-file', payload: { kind: 'check', path: hostile } },
  ]);
  assert.equal(await w.page('return globalThis.__ran'), null);
  assert.deepEqual(await call('opened_files'), [], 'nothing is queued once the page is ready');
});

test('an app command shows the window and reaches the page; a near miss is ignored', async () => {
  await w.hook({ hook: 'app-command', id: 'Register' });
  await w.hook({ hook: 'app-command', id: 'register' });
  const events = await seenWhen(1);
  assert.deepEqual(events, [{ e: 'quorvane://app-command', payload: 'register' }]);
});

test('a two-file drop reaches the page with its paths and position', async () => {
  await w.hook({ hook: 'drop', paths: ['/tmp/one.pdf', '/tmp/ك two.png'], x: 10, y: 20 });
  const events = await seenWhen(1);
  assert.deepEqual(events, [{
    e: 'webview://drag-drop',
    payload: { type: 'drop', paths: ['/tmp/one.pdf', '/tmp/ك two.png'], position: { x: 10, y: 20 } },
  }]);
  assert.equal(await w.page('return location.href'), 'quorvane://app/index.html', 'a drop never navigates');
});

test('keep_in_tray hides the window once per call with one tray, and tray-open shows it again', async () => {
  assert.deepEqual(await state(), { visible: true, tray: false });
  assert.deepEqual(await w.hook({ hook: 'tray', id: 'tray-open' }), { ok: false, error: 'no tray icon' });
  assert.equal(await call('hide_main_window'), null);
  assert.deepEqual(await state(), { visible: false, tray: false });
  assert.equal(await call('hide_main_window'), null, 'hiding a hidden window answers null');
  assert.equal(await call('keep_in_tray'), null);
  assert.deepEqual(await state(), { visible: false, tray: true });
  assert.deepEqual(await w.hook({ hook: 'tray', id: 'tray-open' }), { ok: true });
  assert.deepEqual(await state(), { visible: true, tray: true });
  assert.equal(await call('keep_in_tray'), null);
  assert.deepEqual(await state(), { visible: false, tray: true });
  // A second launch without files shows the window again.
  assert.equal(w.launchAgain([]).status, 0);
  await w.until('return document.visibilityState === "visible" || null', [], 10000, 'the window shown');
  assert.equal((await state()).visible, true);
});

test('the page may not open message boxes through the grant', async () => {
  await assert.rejects(call('builtin:dialog.message', { message: 'x' }), /refused: the page may not use builtin:dialog\.message/);
});

test('tray-quit ends the program', async () => {
  assert.deepEqual(await w.hook({ hook: 'tray', id: 'tray-quit' }), { ok: true });
  await w.waitForEnd();
});
