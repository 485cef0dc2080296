// Issuing from a list and moving the books, end to end in the real window
// with the real back end: the invoice type's batch card saying that a list
// cannot give lines, a pasted list of three rows issued as certificates from
// the types list's batch card; a full pack exported from the settings screen; the
// pack opened with a second instance on a fresh data folder (private XDG and
// runtime folders of its own), planned and applied there; and the language
// switched to Arabic on that settings screen.
//
// The native save dialog is the one piece WebDriver cannot reach: the test
// answers it by replacing the bridge's `dialog.save` in the running page,
// so the page still calls the real export command with the chosen path.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startWindow } from '../shell/window_fixture.mjs';

let first;
let second;
let scratch;
let packPath;
let sample;
before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-window-exchange-'));
  packPath = path.join(scratch, 'books.cvpack');
  first = await startWindow();
});
after(async () => {
  if (second) await second.stop();
  if (first) await first.stop();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const modules = "await import(document.querySelector('script[type=module]').src)";
const client = (w, body, args) => w.pageAsync(`const { client } = ${modules}; ${body}`, args);
const has = (w, selector, ms, what) =>
  w.until('return document.querySelector(arguments[0]) !== null || null', [selector], ms ?? 15000, what ?? selector);
const textOf = (w, selector) => w.page('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
const click = (w, selector) =>
  w.page('const b = document.querySelector(arguments[0]); if (!b) return false; b.click(); return true;', [selector]);
const go = (w, hash) => w.page('location.hash = arguments[0];', [hash]);

const openBatchCard = (name) => first.page(`
    const row = [...document.querySelectorAll('tr')].find((tr) => tr.querySelector('.batch-action') && tr.querySelector('td')?.textContent === arguments[0]);
    if (!row) return false;
    row.querySelector('.batch-action').click();
    return true;`, [name]);

test('a pasted list of three rows, dated in the profile\'s style, is issued as certificates from the types list; the invoice type is offered none', async () => {
  await has(first, '.first-run .sample-letterhead', 15000, 'the welcome');
  await click(first, '.sample-letterhead');
  await first.until('return performance.getEntriesByName("qv-first-route").length > 0 || null', [], 15000, 'the ready state');
  sample = await client(first, 'return await client.loadSampleLetterhead();');
  const types = await client(first, 'return await client.listTypes({ profileId: a[0], includeArchived: false });', [sample.profile_id]);
  const invoice = types.find((t) => t.purpose === 'sales');
  const type = types.find((t) => t.name === 'Certificate');
  assert.ok(invoice && type, 'the sample made an invoice type and a certificate type');

  // The list's dates are written as the profile writes them.
  const profile = await client(first, 'return await client.getProfile({ id: a[0] });', [sample.profile_id]);
  await client(first, 'return await client.saveProfile({ profile: a[0] });', [{ ...profile, date_style: 'dmy' }]);
  await go(first, '#/types');
  await has(first, '.batch-action', 15000, 'the types list with its batch action');
  assert.equal(await openBatchCard(invoice.name), false, 'an invoice, which needs lines, is offered no list');
  const refused = await client(first, 'try { await client.issueBatch({ typeId: a[0], rows: [{ party_name: "Ann" }], signerId: null }); return "issued"; } catch (e) { return String(e?.message ?? e); }', [invoice.id]);
  assert.equal(refused, 'Documents of this type need lines; a list cannot give them.');

  assert.equal(await openBatchCard(type.name), true);
  await has(first, '.batch-card .batch-paste');
  await first.page(`
    const area = document.querySelector('.batch-paste');
    area.value = arguments[0];
    area.dispatchEvent(new Event('input', { bubbles: true }));
    [...document.querySelectorAll('.batch-card button')].find((b) => b.textContent === 'Read pasted rows').click();`,
  ['Name,Email,Reference,Date\nAnn Example,ann@example.com,R-1,20/12/2026\nBo Example,,R-2,21/12/2026\nCy Example,cy@example.com,R-3,22/12/2026']);
  await first.until('return /all 3 rows are ready/.test(document.querySelector(".batch-check")?.textContent ?? "") || null', [], 20000, 'the checked list');
  assert.equal(await textOf(first, '.batch-mapping-area button.primary'), 'Issue 3 documents');
  await click(first, '.batch-mapping-area button.primary');
  await has(first, '.batch-confirm:not([hidden]) button.primary');
  await click(first, '.batch-confirm button.primary');
  await has(first, '.batch-issued', 60000, 'the issued batch');
  const rows = await first.page('return [...document.querySelectorAll(".batch-issued li")].map((li) => li.textContent.replace(/[\\u2068\\u2069]/g, ""))');
  assert.equal(rows.length, 3);
  assert.match(rows[0], /, Ann Example$/);
  assert.match(rows[2], /, Cy Example$/);

  const docs = await client(first, 'return await client.listDocuments({ profileId: a[0], filter: {} });', [sample.profile_id]);
  const issued = docs.filter((d) => ['Ann Example', 'Bo Example', 'Cy Example'].includes(d.party_name ?? d.party?.name));
  assert.equal(issued.length, 3, JSON.stringify(docs.map((d) => [d.number_text, d.status])));
  for (const doc of issued) assert.equal(doc.status, 'issued');
  assert.deepEqual(issued.map((d) => d.issue_date).sort(), ['2026-12-20', '2026-12-21', '2026-12-22']);
});

test('a full pack is exported from the settings screen', async () => {
  await go(first, '#/settings');
  await has(first, 'section.settings .export-import');
  await first.pageAsync(`
    const { bridge } = ${modules};
    globalThis.__saveAsked = [];
    bridge.dialog.save = async (options) => { globalThis.__saveAsked.push(options); return a[0]; };`, [packPath]);
  await first.page('document.querySelectorAll(".export-block button")[1].click();');
  const note = await first.until('return document.querySelector(".export-note").textContent || null', [], 60000, 'the export');
  assert.match(note, /^Exported to books\.cvpack: 1 profile, /);
  assert.match(note, / [1-9]\d* documents?[ ,]/);
  const asked = await first.page('return globalThis.__saveAsked');
  assert.equal(asked.length, 1);
  assert.deepEqual(asked[0].filters, [{ name: 'Quorvane pack', extensions: ['cvpack'] }]);
  assert.match(asked[0].defaultPath, /^quorvane-backup-\d{4}-\d{2}-\d{2}\.cvpack$/);
  assert.ok(fs.statSync(packPath).size > 0, 'the pack is on disk');
});

test('a second instance on a fresh data folder opens the pack, plans and applies it', async () => {
  second = await startWindow({ args: [packPath] });
  assert.notEqual(second.env.XDG_DATA_HOME, first.env.XDG_DATA_HOME);
  assert.notEqual(second.env.XDG_RUNTIME_DIR, first.env.XDG_RUNTIME_DIR);
  await has(second, '.first-run', 15000, 'the welcome on the fresh folder');
  // Continue, without the sample: the held pack opens on the settings screen.
  await second.page('[...document.querySelectorAll(".first-run button")].find((b) => !b.classList.contains("sample-letterhead")).click();');
  await has(second, '.import-plan', 30000, 'the import plan');
  assert.equal(await second.page('return location.hash'), '#/settings');
  assert.equal(await textOf(second, '.import-note'),
    'Opened books.cvpack. Below is what restoring it would change; nothing changes until you click Apply.');
  const counts = await second.page('return [...document.querySelectorAll(".import-plan ul li")].map((li) => li.textContent)');
  assert.ok(counts.includes('Profiles: 1 new, 0 replaced, 0 unchanged'), counts.join(' | '));
  assert.ok(counts.some((c) => /^Documents: [1-9]\d* new, 0 already present, 0 updated from a later copy, 0 duplicate$/.test(c)), counts.join(' | '));

  await click(second, '.import-plan button.primary');
  await second.until('return document.querySelector(".import-plan button.primary").textContent === "Applied" || null', [], 60000, 'the applied import');
  assert.match(await textOf(second, '.import-note'), /^Imported\. Added: 1 profile, /);
  const profiles = await client(second, 'return await client.listProfiles({ includeArchived: false });');
  assert.deepEqual(profiles.map((p) => p.id), [sample.profile_id]);
  const docs = await client(second, 'return await client.listDocuments({ profileId: a[0], filter: {} });', [sample.profile_id]);
  assert.equal(docs.filter((d) => d.status === 'issued').length >= 3, true);
  assert.equal(await second.page('return document.querySelector(".profile-picker select").value'), sample.profile_id);
});

test('the language is switched to Arabic on the settings screen', async () => {
  await second.page(`
    const select = [...document.querySelectorAll('section.settings select')].find((s) => [...s.options].some((o) => o.value === 'ar'));
    select.value = 'ar';
    select.dispatchEvent(new Event('change', { bubbles: true }));`);
  await second.until('return document.documentElement.dir === "rtl" || null', [], 15000, 'the page right to left');
  await second.until('return document.querySelector("section.settings h2")?.textContent === "الإعدادات" || null', [], 15000, 'the settings screen drawn again in Arabic');
  assert.equal(await client(second, 'return await client.getUiSetting({ key: "ui_language" });'), 'ar');
});
