// The built page in the real window: it starts under the window's policy
// (its script runs, its style sheet applies), a command through the client
// and an event through the bridge make their round trip, and a language
// choice is stored by the back end and turns the page right to left.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { startWindow } from '../shell/window_fixture.mjs';

let w;
before(async () => {
  w = await startWindow();
});
after(async () => {
  if (w) await w.stop();
});

test('the page fills its skeleton and its style sheet applies', async () => {
  await w.until('return performance.getEntriesByName("qv-skeleton-filled").length > 0 || null', [], 10000, 'the filled skeleton');
  assert.equal(await w.page('return document.getElementById("version").textContent'), 'v1.0.0');
  assert.equal(await w.page('return document.querySelector(".tagline").textContent'), 'Documents from your own letterhead.');
  assert.equal(await w.page('return getComputedStyle(document.body).margin'), '0px');
  assert.deepEqual(await w.page('return ["sr-polite", "sr-assertive"].map((id) => Boolean(document.getElementById(id)))'),
    [true, true]);
});

test('a command and an event make their round trip', async () => {
  const answer = await w.pageAsync(`
    const { bridge, client } = await import(document.querySelector('script[type=module]').src);
    globalThis.__seen = [];
    let heard;
    globalThis.__heard = new Promise((resolve) => { heard = resolve; });
    await bridge.listen(client.events.appCommand, (payload) => {
      globalThis.__seen.push(payload);
      heard();
    });
    return await client.getUiSetting({ key: 'close_choice' });`);
  assert.equal(answer, null);
  await w.hook({ hook: 'app-command', id: 'register' });
  const seen = await w.pageAsync('await globalThis.__heard; return globalThis.__seen;');
  assert.deepEqual(seen, ['register']);
});

test('a language choice is stored and applied', async () => {
  const dir = await w.pageAsync(`
    const { language } = await import(document.querySelector('script[type=module]').src);
    await language.chooseLanguage('ar');
    return document.documentElement.dir;`);
  assert.equal(dir, 'rtl');
  const stored = await w.client(`
    return await client.getUiSetting({ key: 'ui_language' });`);
  assert.equal(stored, 'ar');
});
