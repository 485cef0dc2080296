// Setting a profile up in the real window against the real back end: a new
// profile through its form, a logo, a signer with a signature image, a
// party with a statement PDF, a catalogue line; then the sample's invoice,
// once issued, shows on the home screen. The native file chooser cannot be
// driven under Xvfb, so the page's dialog answers the chosen file; the
// recording opener stands in for the file manager.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { startWindow } from '../shell/window_fixture.mjs';

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const out = Buffer.alloc(8 + data.length + 4);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), 8 + data.length);
  return out;
}
// A small opaque RGB picture.
function png(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < height; y++) {
    rows.push(0);
    for (let x = 0; x < width; x++) rows.push((x * 7) & 255, (y * 5) & 255, 90);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(Buffer.from(rows))), chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Helpers the page's scripts share: fields by their label, typing as a user
// would (input, then change), and the entry module's exports.
const prelude = `
  const mod = await import(document.querySelector('script[type=module]').src);
  const field = (text, root = document) => [...root.querySelectorAll('label.field')]
    .find((l) => l.querySelector('span')?.textContent === text).querySelector('input, select, textarea');
  const type = (box, value) => {
    box.value = value;
    box.dispatchEvent(new Event('input', { bubbles: true }));
    box.dispatchEvent(new Event('change', { bubbles: true }));
  };
  // Probes again on every change of the page or its route, until 15 s.
  const until = (probe, what) => new Promise((resolve, reject) => {
    const check = () => {
      const v = probe();
      if (!v) return;
      stop();
      resolve(v);
    };
    const watch = new MutationObserver(check);
    const expired = setTimeout(() => { stop(); reject(new Error('timed out waiting for ' + what)); }, 15000);
    const stop = () => { watch.disconnect(); clearTimeout(expired); window.removeEventListener('hashchange', check); };
    watch.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
    window.addEventListener('hashchange', check);
    check();
  });
  const go = async (hash, selector) => {
    location.hash = hash;
    return until(() => document.querySelector(selector), selector);
  };
  const chooseFile = (file) => { mod.bridge.dialog.open = async () => file; };
`;
const run = (body, args) => w.pageAsync(prelude + body, args);

let w;
let logo;
before(async () => {
  w = await startWindow();
  logo = path.join(w.root, 'logo.png');
  fs.writeFileSync(logo, png(40, 20));
  await w.until('return document.querySelector(".first-run .sample-letterhead") ? true : null', [], 20000, 'the welcome');
});
after(async () => {
  if (w) await w.stop();
});

let profileId;

test('a new profile through the form, its logo and a signer with a signature image', async () => {
  await w.page('document.querySelector(".first-run .sample-letterhead").click()');
  await w.until('return performance.getEntriesByName("qv-first-route").length > 0 || null', [], 20000, 'the ready shell');
  const result = await run(`
    const form = await go('#/profile', 'form.profile-form');
    type(field('Display name'), 'Harbor Studio');
    type(field('Legal name'), 'Harbor Studio LLC');
    type(field('Currency (ISO 4217)'), ' usd ');
    type(field('Default tax rate (%)'), '7.5');
    form.querySelector('.form-actions button.primary').click();
    await until(() => !form.querySelector('.marks-row').hidden, 'the marks row');
    chooseFile(a[0]);
    form.querySelector('.mark-picker button').click();
    const logoStatus = await until(() => form.querySelector('.mark-picker .mark-status').textContent, 'the logo size');
    await until(() => !form.querySelector('.signers-list').hidden, 'the signers list');
    form.querySelector('.signers-list + .button-row button').click();
    const row = await until(() => form.querySelector('.signer-row'), 'a signer row');
    type(field('Name', row), 'Mina Park');
    await until(() => row.querySelector(':scope > .mark-status').textContent === 'Signer saved.', 'the saved signer');
    chooseFile(a[0]);
    row.querySelector('.button-row button').click();
    const signature = await until(() => /KB$/.test(row.querySelector('.button-row .mark-status').textContent) && row.querySelector('.button-row .mark-status').textContent, 'the signature size');
    const profiles = await mod.client.listProfiles({ includeArchived: false });
    const made = profiles.find((p) => p.display_name === 'Harbor Studio');
    const signers = await mod.client.listSigners({ profileId: made.id });
    return { hash: location.hash, logoStatus, signature, made, signers, heading: row.querySelector('.signer-heading').textContent };
  `, [logo]);
  assert.equal(result.hash, '#/profile');
  assert.match(result.logoStatus, /^40x20, \d+ KB$/);
  assert.match(result.signature, /^40x20, \d+ KB$/);
  assert.equal(result.made.currency, 'USD');
  assert.equal(result.made.default_tax_rate, 7500);
  assert.equal(result.heading, 'Mina Park (default)');
  assert.equal(result.signers.length, 1);
  assert.equal(result.signers[0].name, 'Mina Park');
  assert.equal(typeof result.signers[0].asset_id, 'string');
  profileId = result.made.id;
});

test('a party with its statement PDF, revealed in the file manager', async () => {
  const result = await run(`
    await go('#/parties/' + a[0], '.party-list .party-toolbar');
    [...document.querySelectorAll('.party-toolbar button')].find((b) => b.textContent === 'New party').click();
    const form = await until(() => document.querySelector('form.party-form'), 'the party form');
    type(field('Name', form), 'Lumen Labs');
    type(field('Default currency', form), 'eur');
    form.querySelector('.form-actions button.primary').click();
    const row = await until(() => document.querySelector('.party-table tr.just-saved'), 'the saved row');
    [...row.querySelectorAll('button')].find((b) => b.textContent === 'Statement PDF').click();
    const status = await until(() => document.querySelector('.statement-status.status-box:is(.status-ok, .status-error)'), 'the statement status');
    const parties = await mod.client.searchParties({ profileId: a[0], query: '', includeArchived: false });
    return { status: status.textContent.replace(/[\\u2066-\\u2069]/g, ''), kind: status.className, parties };
  `, [profileId]);
  assert.match(result.kind, /status-ok/, result.status);
  assert.equal(result.parties.length, 1);
  assert.equal(result.parties[0].default_currency, 'EUR');
  const prefix = 'Statement for Lumen Labs saved to: ';
  assert.ok(result.status.startsWith(prefix), result.status);
  const pdf = result.status.slice(prefix.length);
  assert.ok(fs.existsSync(pdf), `${pdf} exists`);
  assert.ok(pdf.startsWith(w.env.HOME), `${pdf} lies in the private home`);
  assert.equal(fs.readFileSync(pdf).subarray(0, 5).toString('latin1'), '%PDF-');
  const log = fs.readFileSync(w.env.QV_TEST_OPENER_LOG, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
  assert.ok(log.some((entry) => entry.call === 'reveal' && entry.path === pdf), JSON.stringify(log));
});

test('a catalogue line priced in the profile currency', async () => {
  const result = await run(`
    await go('#/catalog/' + a[0], '.catalog-list .party-toolbar');
    [...document.querySelectorAll('.party-toolbar button')].find((b) => b.textContent === 'New catalog line').click();
    const form = await until(() => document.querySelector('form.catalog-form'), 'the catalogue form');
    type(field('Description', form), 'Hourly rate');
    type(field('Unit', form), 'hour');
    type(field('Unit price', form), '12.5');
    type(field('Default tax %', form), '0');
    form.querySelector('.form-actions button.primary').click();
    const row = await until(() => document.querySelector('.catalog-table tr.just-saved'), 'the saved row');
    return { cells: [...row.cells].slice(0, 3).map((c) => c.textContent), lines: await mod.client.listCatalog({ profileId: a[0] }) };
  `, [profileId]);
  assert.deepEqual(result.cells, ['Hourly rate', 'hour', 'USD 12.50']);
  assert.equal(result.lines[0].default_tax_rate, 0);
});

test("the sample's invoice, once issued, shows on home with its currency tile and open row", async () => {
  const result = await run(`
    const sample = await mod.client.loadSampleLetterhead();
    await mod.client.setActiveProfile({ profileId: sample.profile_id });
    const issued = await mod.client.issueDocument({ id: sample.document_id });
    location.hash = '#/profiles';
    await until(() => location.hash === '#/profiles', 'another route');
    await go('#/', 'section.home .home-tile');
    const section = document.querySelector('section.home');
    await until(() => section.querySelector('.data-table'), 'the open table');
    return {
      number: issued.document.number_text,
      currency: issued.document.currency,
      tiles: [...section.querySelectorAll('.home-tile .card-title')].map((t) => t.textContent),
      rows: [...section.querySelectorAll('.data-table tbody tr')].map((tr) => tr.cells[0].textContent),
    };
  `);
  assert.deepEqual(result.tiles, [result.currency]);
  assert.deepEqual(result.rows, [result.number]);
});
