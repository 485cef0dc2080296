// The page's start from end to end in the real window with the real back
// end: a fresh data folder shows the welcome, whose sample letterhead
// reaches the ready state on the sample's route; a PIN stored there makes
// the next start on the same data folder show the lock screen, which
// refuses a wrong PIN and lets the right one through to home; and closing
// with "Close" in the close dialog ends the program.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startWindow } from '../shell/window_fixture.mjs';

const pin = '482915';

// Both starts share one data folder, kept outside the fixture's folders,
// which each start makes and removes on its own.
let dataHome;
let w;
before(() => {
  dataHome = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-window-start-'));
});
after(async () => {
  if (w) await w.stop();
  fs.rmSync(dataHome, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
});

const start = () => startWindow({ env: { XDG_DATA_HOME: dataHome } });
// `w` is the current start's window.
const client = (body, args) => w.client(body, args);
const sidebarState = () =>
  w.page('const nav = document.querySelector("nav.sidebar"); return { inert: nav.inert, locked: nav.classList.contains("is-locked") };');
const firstRouteDrawn = () =>
  w.until('return performance.getEntriesByName("qv-first-route").length > 0 || null', [], 15000, 'the first route drawn');
const click = (selector) =>
  w.page('const b = document.querySelector(arguments[0]); if (!b) return false; b.click(); return true;', [selector]);

test('a fresh data folder shows the welcome, and the sample reaches the ready state on its route', async () => {
  w = await start();
  await w.until('return document.querySelector(".first-run .sample-letterhead") !== null || null', [], 15000, 'the welcome');
  assert.equal(await w.page('return document.getElementById("version").textContent'), 'v1.0.0');
  assert.equal(await w.page('return document.querySelector(".sample-letterhead").textContent'), 'Try with a sample letterhead');
  assert.deepEqual(await sidebarState(), { inert: true, locked: true });

  assert.equal(await click('.sample-letterhead'), true);
  await firstRouteDrawn();
  const hash = await w.page('return location.hash');
  const sample = await client('return await client.loadSampleLetterhead();');
  assert.equal(sample.created, false, 'the second load opens the sample the welcome made');
  const expected = sample.certificate_document_id
    ? `#/document/${sample.certificate_document_id}/${sample.profile_id}`
    : `#/type/${sample.type_id}`;
  assert.equal(hash, expected);
  assert.deepEqual(await sidebarState(), { inert: false, locked: false });
  assert.equal(await w.page('return document.querySelector(".first-run")'), null);
  const boot = await client('return await client.appBootstrap();');
  assert.equal(boot.first_run, false);
  assert.equal(boot.active_profile_id, sample.profile_id);
});

test('closing with "Close" in the close dialog ends the program', async () => {
  // From home, so that no screen with unsaved edits stands before the close
  // dialog, and the sample's draft screen is done with its own calls.
  await w.page('location.hash = "#/";');
  await w.until('return document.querySelector(\'.sidebar-item[data-section="home"]\').getAttribute("aria-current")', [], 10000, 'home');
  await client('await client.setPin({ pin: a[0] });', [pin]);
  assert.deepEqual(await w.hook({ hook: 'close' }), { ok: true });
  const buttons = await w.until('const m = document.querySelector(".modal"); return m && [...m.querySelectorAll("button")].map((b) => b.textContent);', [], 10000, 'the close dialog');
  assert.deepEqual(buttons, ['Keep running in the tray', 'Close', 'Cancel']);
  // The press ends the program, so the call that makes it may fail or never
  // answer while its window goes: the end is what is waited for.
  const pressing = w.page('[...document.querySelectorAll(".modal button")].find((x) => x.textContent === "Close").click();').catch(() => {});
  await w.waitForEnd(15000);
  await w.stop();
  w = null;
  await pressing;
});

test('with a PIN stored, the next start locks; a wrong PIN is refused and the right one reaches home', async () => {
  w = await start();
  await w.until('return document.querySelector(".lock-screen input[type=password]") !== null || null', [], 15000, 'the lock screen');
  assert.deepEqual(await sidebarState(), { inert: true, locked: true });
  const tryPin = async (value) => {
    await w.page(`const input = document.querySelector(".lock-screen input[type=password]");
      input.value = arguments[0];
      document.querySelector(".lock-screen button.primary").click();`, [value]);
  };
  await tryPin('111111');
  const refusal = await w.until('return document.querySelector(".lock-screen p.error").textContent || null', [], 10000, 'the refusal');
  assert.equal(refusal, 'Incorrect PIN.');
  assert.equal(await w.page('return performance.getEntriesByName("qv-first-route").length'), 0, 'nothing is drawn while locked');

  await tryPin(pin);
  await firstRouteDrawn();
  assert.equal(await w.page('return document.querySelector(".lock-screen")'), null);
  assert.equal(await w.page('return location.hash'), '');
  assert.equal(await w.page('return document.querySelector(\'.sidebar-item[data-section="home"]\').getAttribute("aria-current")'), 'page');
  assert.deepEqual(await sidebarState(), { inert: false, locked: false });
});
