// The records and check screens in the real window against the real back
// end, with the recording opener: documents issued through the command
// client are listed, Open PDF opens the issued file, the register and a
// summary CSV land in the profile's folder, and the issued PDF checks out
// by file and by its printed code.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { fileWhen, startWindow } from '../shell/window_fixture.mjs';

let w;
let issued;
before(async () => {
  w = await startWindow();
  await w.until('return document.querySelector(".sample-letterhead") ? true : null', [], 15000, 'the welcome');
  await w.page('document.querySelector(".sample-letterhead").click()');
  await w.until('return location.hash.startsWith("#/document/") || null', [], 30000, 'the sample draft');
});
after(async () => {
  if (w) await w.stop();
});

const openerCalls = () => {
  const file = w.env.QV_TEST_OPENER_LOG;
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line));
};
// The text of the status box at `selector` once it matches `pattern`.
const statusWhen = (selector, pattern, ms, what) =>
  w.until('const text = document.querySelector(arguments[0])?.textContent ?? ""; return new RegExp(arguments[1], "s").test(text) ? text : null;',
    [selector, pattern], ms, what);

test('documents issued through the client are listed, and Open PDF opens the issued file', async () => {
  // One call per document, each well inside the page scripts' time limit.
  const drafts = await w.client(`
    const profileId = (await client.appBootstrap()).active_profile_id;
    const drafts = await client.listDocuments({ profileId, filter: {} });
    for (const draft of drafts.filter((d) => d.purpose === 'sales')) {
      // The invoice type prints a check code, so the page can be checked by it.
      const type = await client.getType({ id: draft.doc_type_id });
      type.layout.check_code = true;
      await client.saveType({ docType: type });
    }
    return { profileId, drafts: drafts.map((d) => ({ id: d.id, sales: d.purpose === 'sales' })) };`);
  issued = { profileId: drafts.profileId, docs: [] };
  for (const draft of drafts.drafts) {
    const answer = await w.client(`
      return await client.issueDocument({ id: a[0] });`, [draft.id]);
    issued.docs.push({ ...draft, number: answer.document.number_text, path: answer.pdf_path });
  }
  assert.equal(issued.docs.length, 2);
  for (const doc of issued.docs) assert.ok(fs.existsSync(doc.path), doc.path);

  await w.page('location.hash = "#/records"');
  await w.until('return document.querySelectorAll(".records-table .row-open-pdf").length === 2 || null', [], 30000, 'two issued rows');
  const numbers = await w.page('return [...document.querySelectorAll(".records-table tbody tr td:first-child")].map((td) => td.textContent)');
  assert.deepEqual([...numbers].sort(), issued.docs.map((d) => d.number).sort());

  const invoice = issued.docs.find((d) => d.sales);
  await w.page(`
    const row = [...document.querySelectorAll(".records-table tbody tr")]
      .find((tr) => tr.cells[0].textContent === ${JSON.stringify(invoice.number)});
    row.querySelector(".row-open-pdf").click();`);
  await fileWhen(w.env.QV_TEST_OPENER_LOG, () => openerCalls().some((c) => c.call === 'open'), 30000, 'the opener');
  assert.deepEqual(openerCalls().filter((c) => c.call === 'open').map((c) => c.path), [invoice.path]);
  assert.match(await w.page('return location.hash'), /^#\/records/, 'the row itself was not opened');
});

test('the register and a summary CSV are saved in the profile\'s folder and shown there', async () => {
  const folder = path.dirname(issued.docs[0].path);
  await w.page('document.querySelector(".register-card .primary").click()');
  const register = await statusWhen('.register-card .status-box', '^Register saved', 60000, 'the register');
  const registerPath = /^Register saved to: (.+)\. It lists 2 issued numbers, 0 of them void, and 0 never issued\.$/.exec(register)?.[1];
  assert.ok(registerPath, register);
  assert.equal(path.dirname(registerPath), folder);
  assert.ok(fs.statSync(registerPath).size > 0);

  await w.page('document.querySelectorAll(".summary-card .button-row button")[1].click()');
  const csv = await statusWhen('.summary-card .status-box', '^CSV saved', 60000, 'the summary CSV');
  const csvPath = csv.slice('CSV saved to: '.length);
  assert.equal(path.dirname(csvPath), folder);
  assert.match(path.basename(csvPath), /\.csv$/);
  assert.ok(fs.readFileSync(csvPath, 'utf8').includes('\n'));

  const revealed = openerCalls().filter((c) => c.call === 'reveal').map((c) => c.path);
  assert.deepEqual(revealed, [registerPath, csvPath]);
});

test('the issued PDF checks out by file and by its printed code', async () => {
  const invoice = issued.docs.find((d) => d.sales);
  await w.page('location.hash = "#/check"');
  await w.until('return document.querySelector("section.check-document") ? true : null', [], 10000, 'the check screen');
  await w.hook({ hook: 'drop', paths: [invoice.path], x: 40, y: 40 });
  const byFile = await statusWhen('.check-document .card .status-box', '^(?!Checking).', 30000, 'the file verdict');
  assert.ok(byFile.startsWith(`Checked ${invoice.path.split('/').pop()}: Issued by you, unchanged: ${invoice.number}, `), byFile);

  const code = await w.client(`
    return await client.documentCheckCode({ documentId: a[0] });`, [invoice.id]);
  assert.match(code, /^[0-9A-Z]{4}-[0-9A-Z]{4}$/);
  await w.page(`
    const [number, code] = document.querySelectorAll(".check-document input");
    number.value = arguments[0];
    code.value = arguments[1].toLowerCase();
    document.querySelectorAll(".check-document .card")[1].querySelector(".primary").click();`, [invoice.number, code]);
  const byCode = await statusWhen('.check-document .card:last-of-type .status-box', '.', 30000, 'the code verdict');
  assert.ok(byCode.startsWith(`The code matches: ${invoice.number}, `), byCode);
});

test('with more rows than a page, the pager keeps to the window\'s foot and a row focused under it is brought above it', async () => {
  await w.client(`
    const profileId = (await client.appBootstrap()).active_profile_id;
    const drafts = await client.listDocuments({ profileId, filter: { status: "draft" } });
    const source = drafts[0] ?? (await client.listDocuments({ profileId, filter: {} }))[0];
    for (let i = 0; i < 110; i++) {
      const copy = await client.duplicateDocument({ id: source.id });
      await client.saveDraft({ document: copy.document, partyId: copy.party_id });
    }
    return true;`);
  await w.page('location.hash = "#/records"');
  await w.until('return document.querySelector(".records-pager:not([hidden])") ? true : null', [], 20000, 'the pager');
  const foot = await w.page('return [Math.round(document.querySelector(".records-pager").getBoundingClientRect().bottom), innerHeight]');
  assert.deepEqual(foot, [foot[1], foot[1]], 'the pager stands at the window\'s foot');
  const under = await w.page(`const pagerTop = document.querySelector(".records-pager").getBoundingClientRect().top;
    const links = [...document.querySelectorAll(".records-table tbody tr a")];
    const at = links.findIndex((a) => a.getBoundingClientRect().bottom > pagerTop);
    links[at].focus();
    return [at, links[at].getBoundingClientRect().bottom, document.querySelector(".records-pager").getBoundingClientRect().top];`);
  assert.ok(under[0] > 0, 'a row lay under the pager');
  assert.ok(under[1] <= under[2], `the focused row ends at ${under[1]}, above the pager at ${under[2]}`);
});
