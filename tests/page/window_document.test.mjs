// The document screen in the real window against the real back end, with
// the recording opener: a new invoice from the chooser with a picked party,
// a typed line and one from the catalogue, issued (the PDF is on disk and
// carries its number), paid, duplicated into an estimate whose draft is then
// deleted; another invoice voided with a reason; a draft previewed.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';

import { startWindow } from '../shell/window_fixture.mjs';

const P = '0b7c1f4e-2d1a-4c55-9a9e-6f1f0d3b2a11';
const PARTY = 'b1000000-0000-4000-8000-000000000001';
const CATALOG = 'c1000000-0000-4000-8000-000000000001';

let w;
before(async () => {
  w = await startWindow();
  await w.until('return performance.getEntriesByName("qv-skeleton-filled").length > 0 || null', [], 15000, 'the page');
  await w.client(`
    await client.saveProfile({ profile: { id: a[0], display_name: 'Acme', legal_name: 'Acme Ltd', is_company: true, currency: 'EUR',
      due_in_days: 14, paper_size: 'A4', number_style: 'comma_thousands_period_decimal', date_style: 'ymd', default_tax_rate: 20000 } });
    await client.saveParty({ party: { id: a[1], profile_id: a[0], name: 'Globex', address: { line1: '1 Main Street', city: 'Springfield' },
      default_due_terms: 30 } });
    await client.saveCatalogLine({ line: { id: a[2], profile_id: a[0], description: 'Consulting hour', unit: 'h', unit_price: 1000000,
      default_tax_rate: 20000 } });
    await client.markFirstRunSeen();
    location.reload();`, [P, PARTY, CATALOG]).catch(() => undefined);
  await w.until('return performance.getEntriesByName("qv-first-route").length > 0 || null', [], 15000, 'the shell after the reload');
});
after(async () => {
  if (w) await w.stop();
});

// Page helpers: a click, typing into a field, a text, all by selector.
const click = (selector, text) => w.page(`
  const all = [...document.querySelectorAll(arguments[0])];
  const el = arguments[1] === null ? all[0] : all.find((e) => e.textContent.trim() === arguments[1]);
  if (!el) return 'missing';
  el.click();
  return 'ok';`, [selector, text ?? null]).then((r) => assert.equal(r, 'ok', `${selector} ${text ?? ''}`));
const type = (selector, value) => w.page(`
  const el = document.querySelector(arguments[0]);
  if (!el) return 'missing';
  el.value = arguments[1];
  el.dispatchEvent(new Event('input', { bubbles: true }));
  el.dispatchEvent(new Event('change', { bubbles: true }));
  return 'ok';`, [selector, value]).then((r) => assert.equal(r, 'ok', selector));
const textOf = (selector) => w.page('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);
const waitText = (selector, pattern, what) =>
  w.until('const text = document.querySelector(arguments[0])?.textContent ?? null; return text !== null && new RegExp(arguments[1], arguments[2]).test(text) ? text : null;',
    [selector, pattern.source, pattern.flags], 20000, what);
const client = (body, args = []) => w.client(body, args);
// A new invoice draft for a one-off party, stored (and issued when asked)
// through the client; answers its id.
const invoiceFor = (party, { issue = false } = {}) => client(`
  const types = await client.listTypes({ profileId: a[0], includeArchived: false });
  const draft = await client.newDocument({ profileId: a[0], typeId: types.find((t) => t.name === 'Invoice').id });
  draft.party = { name: a[1] };
  await client.saveDraft({ document: draft, partyId: null });
  if (a[2]) await client.issueDocument({ id: draft.id });
  return draft.id;`, [P, party, issue]);
const hashId = async () => (await w.page('return location.hash')).split('/')[2];

let invoiceId;

test('a new invoice from the chooser is picked, typed and issued', async () => {
  await click('.sidebar-new');
  await w.until('return document.querySelector(".choice-modal") !== null || null', [], 10000, 'the chooser');
  await click('.choice-modal .choice-name', 'Invoice');
  await waitText('.document-screen h2', /^New document$/, 'the new draft');
  invoiceId = await hashId();
  assert.match(await w.page('return location.hash'), new RegExp(`^#/document/[0-9a-f-]{36}/${P}$`));

  await type('.party-card input[type=text]', 'Glo');
  await w.until('return document.querySelector(".party-pick-results a") !== null || null', [], 10000, 'the party search');
  await click('.party-pick-results a', 'Globex');
  assert.equal(await textOf('.party-state .note'), 'Saved party picked.');

  await click('.lines-card button', 'Add line');
  await type('textarea[aria-label="Line 1, description"]', 'Design work');
  await type('input[aria-label="Line 1, quantity"]', '2');
  await type('input[aria-label="Line 1, unit price"]', '125');
  // A quantity that does not parse is refused by the save itself, which
  // names the field through the real frame.
  await type('input[aria-label="Line 1, quantity"]', 'x');
  await waitText('.save-status', /^Could not save: Line 1: Qty is not a number\.$/, 'the refused save');
  assert.equal(await w.page('return document.querySelector(arguments[0]).getAttribute("aria-invalid")',
    ['input[aria-label="Line 1, quantity"]']), 'true');
  await type('input[aria-label="Line 1, quantity"]', '2');
  await click('.lines-card button', 'Add from catalog');
  await w.until('return document.querySelectorAll(".lines-grid tbody tr").length === 2 || null', [], 10000, 'the catalogue line');
  await waitText('.autosave-slot', /^Saved at /, 'the autosave');

  const stored = await client('return await client.getDocument({ id: a[0] });', [invoiceId]);
  assert.equal(stored.lines.length, 2);
  assert.equal(stored.lines[1].catalog_id, CATALOG);
  assert.equal(stored.lines[0].unit_price, 1250000 * 100);
  assert.equal(await client('return await client.getDocumentPartyId({ id: a[0] }) ?? null;', [invoiceId]), PARTY);

  await click('.issue-card button', 'Issue document');
  // The confirmation comes once the draft is saved and its page checked.
  await w.until('return document.querySelector(".issue-card .confirm-row:not([hidden]) button") !== null || null', [], 20000,
    'the issue confirmation');
  assert.equal(await w.page('return document.querySelector(".issue-card .confirm-details") === null'), true);
  await click('.issue-card .confirm-row button', 'Issue now');
  const issued = await waitText('.issue-result p', /^Issued as /, 'the issue');
  const match = /^Issued as (\S+)\. PDF saved to: (.+)$/.exec(issued);
  assert.ok(match, issued);
  assert.equal(match[1], 'INV-1');
  assert.ok(fs.existsSync(match[2]), match[2]);
  assert.match(execFileSync('pdftotext', [match[2], '-'], { encoding: 'utf8' }), /INV-1/);
  const opened = fs.readFileSync(w.env.QV_TEST_OPENER_LOG, 'utf8');
  assert.ok(opened.includes('INV-1'), 'the file manager was asked to show the new PDF');
  assert.equal(await textOf('.document-screen h2'), 'Document INV-1');
  assert.equal(await w.page('return document.querySelector(".remove-card") === null'), true);
});

test('a payment of the whole balance makes it Paid', async () => {
  const line = await waitText('.payments-card .payments-balance', /^Balance due: /, 'the balance');
  const amount = /^Balance due: EUR ([\d,.]+)\./.exec(line)[1].replace(/,/g, '');
  await type('.payment-add label:nth-of-type(2) input', amount);
  await click('.payments-card button', 'Add payment');
  await waitText('.payments-card .payments-balance', /^Balance: EUR 0\.00\.$/, 'the paid balance');
  await waitText('.document-status', /^Status: Paid\./, 'the screen status');
});

test('it duplicates into an estimate, and that draft is deleted', async () => {
  await w.page(`
    const select = document.querySelector('.duplicate-card select');
    select.value = [...select.options].find((o) => o.textContent === 'Estimate').value;`);
  await click('.duplicate-card button', 'Duplicate');
  await waitText('.document-screen .note', /Type: Estimate\.$/, 'the estimate draft');
  const copyId = await hashId();
  assert.notEqual(copyId, invoiceId);
  const copy = await client('return await client.getDocument({ id: a[0] });', [copyId]);
  assert.equal(copy.status, 'draft');
  assert.equal(copy.purpose, 'estimate');
  assert.equal(copy.lines.length, 2);

  await click('.remove-card button', 'Delete this Draft');
  await click('.remove-card .confirm-row button', 'Delete Draft');
  await waitText('#view', /^Draft deleted\.$/, 'the delete');
  const gone = await client('try { await client.getDocument({ id: a[0] }); return "still there"; } catch (e) { return String(e); }', [copyId]);
  assert.equal(gone, 'not found');
  assert.equal((await client('return await client.getDocument({ id: a[0] });', [invoiceId])).status, 'issued');
});

test('another invoice is voided with a reason', async () => {
  const id = await invoiceFor('Initech', { issue: true });
  await w.page('location.hash = arguments[0];', [`#/document/${id}/${P}`]);
  await waitText('.document-screen h2', /^Document INV-2$/, 'the second invoice');
  await w.until('return document.querySelector(".actions-card button") !== null || null', [], 10000, 'the actions');
  await click('.actions-card button', 'Void…');
  await type('.void-reason input', 'Entered twice');
  await click('.actions-card .confirm-row button', 'Void document');
  await waitText('.actions-note', /^Voided\. The number stays with this document, and the register shows your reason\.$/, 'the void');
  assert.equal((await client('return await client.getDocument({ id: a[0] });', [id])).status, 'void');
  await waitText('.document-status', /^Status: Void\./, 'the void status');
});

// Last: the preview is the heaviest answer of the run, and a program that
// ended while giving it would end the session for every later test.
test('a draft is previewed', async () => {
  const id = await invoiceFor('Umbrella');
  await w.page('location.hash = arguments[0];', [`#/document/${id}/${P}`]);
  // The voided invoice's screen has a preview card too: wait for the draft's
  // own screen, or the click can land on the one being replaced.
  await waitText('.document-screen h2', /^New document$/, 'the draft');
  await w.until('return document.querySelector(".preview-card button") !== null || null', [], 10000, 'the draft');
  await click('.preview-card button', 'Preview');
  await w.until('return document.querySelector(".preview-output .preview-page svg") !== null || null', [], 30000, 'the preview');
  assert.match(await textOf('.preview-output .preview-meta'), /^1 page/);
});
