// What the desktop's screen reader speaks in the real window: Orca runs on a
// private D-Bus session beside the window, with speech going to Speech
// Dispatcher's silent output, and its debug log is read for what it said.
// Orca reads no live region of this web engine, so the page's urgent
// messages reach it through the window's own notice: a save error while the
// user types (focus staying in the field), a refusal of the back end, and the
// result of an issue, after which focus is on a heading that names the
// issued document, and the result of an issue from a list.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { fileWhen, startWindow } from '../shell/window_fixture.mjs';
import { startSessionBus } from './session_bus.mjs';

const orcaRun = fileURLToPath(new URL('./orca_run.py', import.meta.url));

let w;
let bus;
let speech;
let orca;
let log;
before(async () => {
  let address;
  ({ bus, address } = await startSessionBus());
  w = await startWindow({ env: { DBUS_SESSION_BUS_ADDRESS: address } });
  // Speech Dispatcher in the window's private runtime folder, where Orca
  // looks for it, with the silent output only, played to libao's null
  // device (there is no sound server).
  const config = path.join(w.root, 'speech-dispatcher');
  fs.mkdirSync(path.join(config, 'modules'), { recursive: true });
  fs.writeFileSync(path.join(config, 'speechd.conf'),
    'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\nAudioOutputMethod "libao"\n');
  fs.writeFileSync(path.join(w.env.HOME, '.libao'), 'default_driver=null\n');
  speech = spawn('speech-dispatcher', ['--run-single', '--timeout', '0', '--config-dir', config], { env: w.env, stdio: 'ignore' });
  const socket = path.join(w.env.XDG_RUNTIME_DIR, 'speech-dispatcher', 'speechd.sock');
  fs.mkdirSync(path.dirname(socket), { recursive: true });
  await fileWhen(socket, () => fs.existsSync(socket), 10000, 'Speech Dispatcher');
  log = path.join(w.root, 'orca.log');
  const prefs = path.join(w.root, 'orca');
  fs.mkdirSync(prefs);
  orca = spawn('/usr/bin/python3', [orcaRun, log, prefs], { env: w.env, stdio: 'ignore' });
  await said('Screen reader on.', 30000);
  // Its speech goes to the server, not only to the log.
  assert.ok(logLines().some((l) => l.includes('SPEECH: Using speech server factory: speechdispatcherfactory')),
    'Orca speaks through Speech Dispatcher');
});
after(async () => {
  orca?.kill();
  speech?.kill();
  if (w) await w.stop();
  bus?.kill();
});

// The lines of Orca's log in the order written.
const logLines = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8').split('\n') : []);
// What Orca said: the text of each "SPEECH OUTPUT" line.
const speechOf = (lines) => lines.flatMap((line) => {
  const m = /SPEECH OUTPUT: '(.*)'/.exec(line);
  return m ? [m[1]] : [];
});
// Waits until Orca has said something holding `words`, after the log's
// first `from` lines; answers the line said.
function said(words, ms = 20000, from = 0) {
  return fileWhen(log, () => speechOf(logLines().slice(from)).find((s) => s.includes(words)), ms,
    `Orca saying "${words}"`).catch((e) => {
    throw new Error(`${e.message}; it said: ${JSON.stringify(speechOf(logLines().slice(from)).slice(-10))}`);
  });
}

const client = (body, args) => w.client(body, args);
const keys = (text) => w.session.performActions([{
  type: 'key', id: 'keyboard',
  actions: [...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]),
}]);

// Opens a document's screen at `route` and waits until the new screen shows
// `selector`: the screen left may still stand while the next is drawn, so it
// is marked first.
async function open(route, selector) {
  await w.page('const left = document.querySelector(".document-screen"); if (left) left.dataset.left = "yes"; location.hash = arguments[0]', [route]);
  await w.until('return document.querySelector(".document-screen:not([data-left]) " + arguments[0]) || null', [selector], 20000, route);
}

let invoice;
let certificate;
test('a save error is spoken while the user types in the field, and focus stays there', async () => {
  await w.until('return document.querySelector(".sample-letterhead") || null', [], 20000, 'the welcome');
  await w.page('document.querySelector(".sample-letterhead").click()');
  await w.until('return document.querySelector(".document-screen h2") || null', [], 20000, 'the sample draft');
  certificate = await w.page('return location.hash');
  invoice = await client(`
    const profile = (await client.appBootstrap()).active_profile_id;
    const drafts = await client.listDocuments({ profileId: profile, filter: { status: "draft" } });
    const draft = drafts.find((d) => d.lines?.length);
    return { id: draft.id, profile, route: "#/document/" + draft.id + "/" + profile };`);
  await open(invoice.route, '.lines-grid tbody input');
  // The quantity, typed over as a person would.
  const qty = await w.page(`const qty = document.querySelector(".lines-grid tbody input[aria-label='Line 1, quantity']");
    qty.focus(); qty.select(); return qty.getAttribute("aria-label");`);
  assert.equal(qty, 'Line 1, quantity');
  const from = logLines().length;
  await keys('x');
  const heard = await said('Could not save: Line 1: Qty is not a number', 20000, from);
  assert.match(heard, /^notification Could not save: Line 1: Qty is not a number/);
  assert.equal(await w.page('return document.activeElement.getAttribute("aria-label")'), 'Line 1, quantity');
  // Said once: the save status and the autosave line carry the same error.
  assert.equal(speechOf(logLines().slice(from)).filter((s) => s.includes('Could not save')).length, 1);
});

test('Tab into a line\'s quantity speaks its name and its value', async () => {
  await w.page(`const qty = document.querySelector(".lines-grid tbody input[aria-label='Line 1, quantity']");
    qty.value = "7.5"; qty.dispatchEvent(new Event("input", { bubbles: true }));
    document.querySelector(".lines-grid tbody textarea[aria-label='Line 1, description']").focus();`);
  await w.until('return /^Saved at /.test(document.querySelector(".autosave-slot")?.textContent ?? "") || null', [], 20000, 'the save');
  const from = logLines().length;
  await keys('\uE004');
  // Its own name, not its column's ("Qty entry").
  assert.match(await said('Line 1, quantity', 20000, from), /^Line 1, quantity entry/);
  // The value as Orca read it from the field: its braille line. Its speech
  // leaves the value out, as this engine answers the field's text attribute
  // runs as empty.
  const line = await fileWhen(log, () => logLines().slice(from).find((l) => l.includes('BRAILLE LINE:') && l.includes('Line 1, quantity')),
    10000, 'the braille line');
  assert.match(line, /Line 1, quantity 7\.5/);
  assert.equal(await w.page('return document.activeElement.getAttribute("aria-label")'), 'Line 1, quantity');
});

test('a refusal of the back end is spoken: voiding a document that has payments', async () => {
  // The invoice as last saved, issued and paid in part.
  const number = await client(`
    const issued = await client.issueDocument({ id: a[0] });
    await client.addPayment({ payment: { id: crypto.randomUUID(), document_id: a[0], date: issued.document.issue_date, amount: 100, method: "Bank transfer" } });
    return issued.document.number_text;`, [invoice.id]);
  await open(certificate, '.page-actions button.primary');
  await open(invoice.route, '.actions-card button');
  await w.until('return [...document.querySelectorAll(".document-screen:not([data-left]) button")].find((b) => b.textContent === "Void…") || null',
    [], 20000, `the issued ${number}`);
  await w.page('[...document.querySelectorAll(".document-screen:not([data-left]) button")].find((b) => b.textContent === "Void…").click()');
  await w.until('return document.querySelector(".confirm-row:not([hidden]) button.danger") || null', [], 10000, 'the void question');
  const from = logLines().length;
  await w.page('document.querySelector(".confirm-row:not([hidden]) button.danger").click()');
  const heard = await said('cannot be voided', 20000, from);
  assert.match(heard, /^notification Not done\. This document has payments recorded, so it cannot be voided\./);
});

test('the result of an issue is spoken once, and focus lands on the heading named by the issued document', async () => {
  await open(certificate, '.page-actions button.primary');
  await w.page('document.querySelector(".document-screen:not([data-left]) .page-actions button.primary").click()');
  await w.until('return document.querySelector(".confirm-row:not([hidden]) button.primary") || null', [], 20000, 'the issue question');
  const from = logLines().length;
  await w.page('document.querySelector(".confirm-row:not([hidden]) button.primary").click()');
  const heard = await said('Issued as CERT-', 30000, from);
  assert.match(heard, /^notification Issued as CERT-\d+\. PDF saved to: \/.+\.pdf/);
  const heading = await w.page('return [document.activeElement.tagName, document.activeElement.textContent]');
  assert.equal(heading[0], 'H2');
  assert.match(heading[1], /^Document CERT-\d+$/);
  // The focused heading's accessible name, as Orca found it in the tree.
  const focusLine = await fileWhen(log, () => logLines().slice(from).find((l) => /focused for \[heading \| /.test(l)), 10000,
    'the heading focused');
  assert.match(focusLine, new RegExp(`\\[heading \\| ${heading[1]}\\]`));
  assert.equal(speechOf(logLines().slice(from)).filter((s) => s.includes('issued') || s.includes('Issued')).length, 1);
});

test('the result of an issue from a list is spoken once, as a single issue\'s is', async () => {
  await w.page('location.hash = "#/types"');
  await w.until(`return [...document.querySelectorAll("tr")].find((tr) => tr.querySelector(".batch-action")
    && tr.querySelector("td")?.textContent === "Certificate") || null`, [], 20000, 'the types list');
  await w.page(`[...document.querySelectorAll("tr")].find((tr) => tr.querySelector(".batch-action")
    && tr.querySelector("td")?.textContent === "Certificate").querySelector(".batch-action").click()`);
  await w.until('return document.querySelector(".batch-card .batch-paste") || null', [], 10000, 'the batch card');
  await w.page(`const area = document.querySelector(".batch-paste");
    area.value = "Name\\nAnn Example\\nBo Example";
    area.dispatchEvent(new Event("input", { bubbles: true }));
    [...document.querySelectorAll(".batch-card button")].find((b) => b.textContent === "Read pasted rows").click();`);
  await w.until('return /all 2 rows are ready/.test(document.querySelector(".batch-check")?.textContent ?? "") || null', [], 20000,
    'the checked list');
  await w.page('document.querySelector(".batch-mapping-area button.primary").click()');
  await w.until('return document.querySelector(".batch-confirm:not([hidden]) button.primary") || null', [], 10000, 'the question');
  const from = logLines().length;
  await w.page('document.querySelector(".batch-confirm button.primary").click()');
  const heard = await said('Issued 2 documents', 60000, from);
  assert.match(heard, /^notification Issued 2 documents, CERT-\d+ to CERT-\d+\. They are in Documents\./);
  // Said once: the toast shows it without a word.
  await w.until('return document.querySelector(".batch-issued") || null', [], 10000, 'the issued list');
  assert.equal(speechOf(logLines().slice(from)).filter((s) => s.includes('Issued 2 documents')).length, 1);
});
