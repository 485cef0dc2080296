// What the desktop's screen reader speaks in the real window: Orca runs on a
// private D-Bus session and X display, started before the window as a
// person's would be, with speech going to Speech Dispatcher's silent output,
// and its debug log is read for what it said.
// Orca reads no live region of this web engine, so the page's urgent
// messages reach it through the window's own notice: a save error while the
// user types (focus staying in the field), a refusal of the back end, and the
// result of an issue with the heading it focuses, the result of an issue
// from a list, each answer to the user's own action, the name of each
// screen the user goes to, and the lock screen of a start with a PIN.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { fileWhen, privateFolders, startWindow, startXvfb, windowEnvironment } from '../shell/window_fixture.mjs';
import { startSessionBus } from './session_bus.mjs';

const orcaRun = fileURLToPath(new URL('./orca_run.py', import.meta.url));

let w;
let bus;
let address;
let screen;
let readerFolders;
let speech;
let orca;
let log;
// The data folder every start of the window shares, so that a later start
// finds the PIN an earlier one stored.
let book;
const start = () => startWindow({ display: screen.display, env: { DBUS_SESSION_BUS_ADDRESS: address, XDG_DATA_HOME: book } });
before(async () => {
  ({ bus, address } = await startSessionBus());
  screen = await startXvfb();
  readerFolders = privateFolders();
  book = path.join(readerFolders.root, 'book');
  fs.mkdirSync(book, { mode: 0o700 });
  const env = windowEnvironment(readerFolders, screen.display, { DBUS_SESSION_BUS_ADDRESS: address });
  // Speech Dispatcher in the reader's runtime folder, where Orca looks for
  // it, with the silent output only, played to libao's null device (there
  // is no sound server).
  const config = path.join(readerFolders.root, 'speech-dispatcher');
  fs.mkdirSync(path.join(config, 'modules'), { recursive: true });
  fs.writeFileSync(path.join(config, 'speechd.conf'),
    'AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\nAudioOutputMethod "libao"\n');
  fs.writeFileSync(path.join(env.HOME, '.libao'), 'default_driver=null\n');
  speech = spawn('speech-dispatcher', ['--run-single', '--timeout', '0', '--config-dir', config], { env, stdio: 'ignore' });
  const socket = path.join(env.XDG_RUNTIME_DIR, 'speech-dispatcher', 'speechd.sock');
  fs.mkdirSync(path.dirname(socket), { recursive: true });
  await fileWhen(socket, () => fs.existsSync(socket), 10000, 'Speech Dispatcher');
  log = path.join(readerFolders.root, 'orca.log');
  const prefs = path.join(readerFolders.root, 'orca');
  fs.mkdirSync(prefs);
  orca = spawn('/usr/bin/python3', [orcaRun, log, prefs], { env, stdio: 'ignore' });
  await said('Screen reader on.', 30000);
  // Its speech goes to the server, not only to the log.
  assert.ok(logLines().some((l) => l.includes('SPEECH: Using speech server factory: speechdispatcherfactory')),
    'Orca speaks through Speech Dispatcher');
  w = await start();
});
// Ends a helper and waits until it has gone, so that nothing still writes
// into the folders removed after it.
const ended = (child) => {
  if (!child || child.exitCode !== null || child.signalCode !== null) return undefined;
  const gone = new Promise((resolve) => child.on('exit', resolve));
  child.kill();
  return gone;
};
after(async () => {
  await Promise.all([ended(orca), ended(speech)]);
  if (w) await w.stop();
  screen?.xvfb.kill();
  bus?.kill();
  if (readerFolders) fs.rmSync(readerFolders.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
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

// Orca speaks a focus change in parts (the field's name and value, then
// the selection it finds there), and a Tab that lands while it is still
// speaking can leave the next field's name out. So a Tab waits until Orca
// has said nothing new for a moment (or `ms` have passed).
async function orcaSettled(stillMs = 800, ms = 10000) {
  const end = Date.now() + ms;
  let count = -1;
  let since = Date.now();
  while (Date.now() < end) {
    const now = speechOf(logLines()).length;
    if (now !== count) {
      count = now;
      since = Date.now();
    } else if (Date.now() - since >= stillMs) {
      return;
    }
    await new Promise((done) => setTimeout(done, 100));
  }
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

test('Tab through a line\'s fields speaks each one\'s name and its value', async () => {
  // A discount typed in, so that the field beside the discount's kind has
  // a value to say too.
  const focusedFrom = logLines().length;
  const fields = await w.page(`const field = (name) => document.querySelector(".lines-grid tbody input[aria-label='Line 1, " + name + "']");
    for (const [name, value] of [["quantity", "7.5"], ["discount", "5"]]) {
      field(name).value = value; field(name).dispatchEvent(new Event("input", { bubbles: true }));
    }
    document.querySelector(".lines-grid tbody textarea[aria-label='Line 1, description']").focus();
    return ["quantity", "unit", "unit price", "discount"].map((name) => [field(name).getAttribute("aria-label"), field(name).value]);`);
  assert.ok(fields.every(([, value]) => value !== ''), JSON.stringify(fields));
  await w.until('return /^Saved at /.test(document.querySelector(".autosave-slot")?.textContent ?? "") || null', [], 20000, 'the save');
  // Orca has taken in the description's focus before the first Tab, so a
  // late word about it cannot stand for the next field's.
  await said('Line 1, description', 20000, focusedFrom);
  for (const [name, value] of fields) {
    await orcaSettled();
    const from = logLines().length;
    await keys('\uE004');
    // Its own name, not its column's ("Qty entry"), then what it holds.
    const heard = await said(`${name} entry`, 20000, from);
    assert.ok(heard.startsWith(`${name} entry ${value}`), `${name}: ${heard}`);
    assert.equal(await w.page('return document.activeElement.getAttribute("aria-label")'), name);
  }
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
  const heading = await w.page('return [document.activeElement.tagName, document.activeElement.textContent]');
  assert.equal(heading[0], 'H2');
  assert.match(heading[1], /^Document CERT-\d+$/);
  // The heading focus lands on goes in the same notice, after the result.
  assert.match(spoken(heard), new RegExp(`^notification Issued as CERT-\\d+\\. PDF saved to: \\/.+\\.pdf\\. ${heading[1]}$`));
  // The focused heading's accessible name, as Orca found it in the tree.
  // The screen left may report its own heading's focus late, so the line
  // looked for is the issued document's.
  const focusLine = await fileWhen(log, () => logLines().slice(from).find((l) => /focused for \[heading \| Document CERT-/.test(l)), 10000,
    'the heading focused');
  assert.match(focusLine, new RegExp(`\\[heading \\| ${heading[1]}\\]`));
  const issuedSaid = speechOf(logLines().slice(from)).filter((s) => s.includes('issued') || s.includes('Issued'));
  assert.equal(issuedSaid.length, 1, JSON.stringify(issuedSaid));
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

// The text of a spoken line alone, without the voice Orca's log writes
// after it or the full stop it ends an utterance with.
const spoken = (line) => line.replace(/'\s*\{'.*$/u, '').replace(/'\s+voice.*$/u, '').replace(/\.$/u, '');

// What Orca said after the log's first `from` lines that holds `words`.
const saidSince = (from, words) => speechOf(logLines().slice(from)).filter((s) => s.includes(words));

// Runs `act` and answers the notice Orca said for it, which starts with
// `words` (speech of an earlier step may still be on its way to the log):
// said once, and whole.
async function noticeFor(act, words, ms = 30000) {
  const from = logLines().length;
  await act();
  const lead = `notification ${words}`;
  const ours = () => speechOf(logLines().slice(from)).filter((s) => s.startsWith(lead));
  const heard = await fileWhen(log, () => ours()[0], ms, `Orca saying "${lead}"`).catch((e) => {
    throw new Error(`${e.message}; it said: ${JSON.stringify(speechOf(logLines().slice(from)).slice(-10))}`);
  });
  assert.equal(ours().length, 1, JSON.stringify(ours()));
  return spoken(heard).slice('notification '.length);
}

const clickText = (selector, text) => w.page(`const b = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
  if (!b) throw new Error("no " + arguments[1]); b.click();`, [selector, text]);

test('each screen the user goes to says its name once: by a link, by Back and by a shortcut', async () => {
  const cases = [
    ['the sidebar\'s link', () => clickText('#sidebar a, #sidebar button', 'Documents'), 'Documents'],
    ['another link', () => clickText('#sidebar a, #sidebar button', 'Settings'), 'Settings'],
    ['Back', () => w.page('document.querySelector(".back-button").click()'), 'Documents'],
    // A shortcut's answer and the screen it opens come in one notice, the
    // answer first; here the answer names the screen already.
    ['a shortcut', () => w.hook({ hook: 'app-command', id: 'check-document' }),
      'Check a document: choose a PDF or drop one here, or type a printed check code', 'Check a document'],
  ];
  for (const [what, act, notice, heading = notice] of cases) {
    const heard = await noticeFor(act, notice);
    assert.equal(heard, notice, what);
    assert.equal(await w.page('return document.querySelector("#view h2").textContent'), heading, what);
  }
});

test('a command refused on a draft, a payment added and a void are each said once through the notice', async () => {
  const made = await client(`
    const copy = async () => {
      const made = await client.duplicateDocument({ id: a[0] });
      await client.saveDraft({ document: made.document, partyId: made.party_id });
      return made.document.id;
    };
    const draft = await copy();
    const paid = await copy();
    await client.issueDocument({ id: paid });
    const voidable = await copy();
    await client.issueDocument({ id: voidable });
    return { draft, paid, voidable };`, [invoice.id]);
  await open(`#/document/${made.draft}/${invoice.profile}`, '.lines-grid tbody input');
  const refusal = await noticeFor(() => w.hook({ hook: 'app-command', id: 'print' }), 'This document is a draft');
  assert.equal(refusal, 'This document is a draft, so it has no PDF yet. Issue it first, then print it');

  await open(`#/document/${made.paid}/${invoice.profile}`, 'button[data-payment-action="add"]');
  await w.page(`const amount = [...document.querySelectorAll(".document-screen:not([data-left]) .payment-add label")]
    .find((l) => l.textContent.startsWith("Amount")).querySelector("input");
    amount.value = "10"; amount.dispatchEvent(new Event("input", { bubbles: true }));`);
  const added = await noticeFor(() => w.page('document.querySelector(".document-screen:not([data-left]) button[data-payment-action=add]").click()'),
    'Payment added');
  assert.equal(added, 'Payment added. The balance is updated');

  await open(`#/document/${made.voidable}/${invoice.profile}`, '.actions-card button');
  await clickText('.document-screen:not([data-left]) button', 'Void…');
  await w.until('return document.querySelector(".confirm-row:not([hidden]) button.danger") || null', [], 10000, 'the void question');
  const voided = await noticeFor(() => w.page('document.querySelector(".confirm-row:not([hidden]) button.danger").click()'), 'Voided.');
  assert.equal(voided, 'Voided. The number stays with this document');
});

test('a delete that leaves blocks undrawn names each of them once, and one undo brings the table back', async () => {
  const types = await client('return client.listTypes({ profileId: a[0], includeArchived: false });', [invoice.profile]);
  const sales = types.find((t) => t.purpose === 'sales');
  const table = sales.layout.blocks.find((b) => b.kind === 'line_table' && !b.hidden);
  const following = sales.layout.blocks.filter((b) => b.anchor === 'after_table' && !b.hidden);
  assert.ok(following.length >= 2, 'the invoice has blocks set to follow its line table');
  await w.page('location.hash = arguments[0]', [`#/type/${sales.id}`]);
  await w.until('return document.querySelector(arguments[0]) || null', [`.block-handle[data-block-id='${table.id}']`], 20000, 'the invoice canvas');
  await w.page(`const handle = document.querySelector(arguments[0]); handle.focus();
    handle.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));`, [`.block-handle[data-block-id='${table.id}']`]);
  const heard = await noticeFor(() => w.page(`document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key: "Delete", bubbles: true }))`),
    'The box for the totals');
  assert.match(heard, /^The box for the totals is set to follow the line table, but the layout has none\./);
  assert.match(heard, /The box for the tax breakdown is set to follow the line table/);
  // Each undrawn block keeps an entry the keyboard reaches.
  const entries = await w.until('return [...document.querySelectorAll(".editor-undrawn button")].map((b) => b.dataset.blockId).join(" ") || null',
    [], 20000, 'the undrawn entries');
  assert.deepEqual(entries.split(' ').sort(), following.map((b) => b.id).sort());
  await clickText('button', 'Undo');
  await w.until('return document.querySelector(arguments[0]) && !document.querySelector(".editor-undrawn") || null',
    [`.block-handle[data-block-id='${table.id}']`], 20000, 'the table back');
});

test('a pack opened with the program is told by its first line, then the screen\'s name, and its import by one message', async () => {
  const pack = path.join(w.root, 'book.cvpack');
  await client('await client.exportPack({ profileIds: [a[0]], dest: a[1] }); return true;', [invoice.profile, pack]);
  const opened = await noticeFor(() => assert.equal(w.launchAgain([pack]).status, 0), 'Opened book.cvpack', 60000);
  assert.equal(opened, 'Opened book.cvpack. Below is what restoring it would change; nothing changes until you click Apply. Settings');
  await w.until('return document.querySelector(".import-plan button.primary") || null', [], 30000, 'the import plan');
  const from = logLines().length;
  const imported = await noticeFor(() => w.page('document.querySelector(".import-plan button.primary").click()'), 'Imported.', 60000);
  assert.match(imported, /^Imported\. /);
  // One message: the toast beside it says nothing.
  assert.deepEqual(saidSince(from, 'Import applied'), []);
});

test('a start with a PIN says "Locked", a wrong PIN is refused aloud, and the unlock names the screen it opens', async () => {
  const pin = '482915';
  await client('await client.setPin({ pin: a[0] }); return true;', [pin]);
  // The data folder is the program's until it has ended, so the next start
  // waits for that rather than for the driver alone.
  await w.session.delete();
  w.session = null;
  await w.waitForEnd(20000);
  await w.stop();
  w = null;
  const locked = await noticeFor(async () => {
    w = await start();
  }, 'Locked');
  assert.equal(locked, 'Locked');
  // Focus is in the PIN field, so what is typed goes there.
  assert.equal(await w.until('return document.activeElement?.matches(".lock-screen input[type=password]") || null', [], 20000, 'the PIN field'), true);
  const refused = await noticeFor(() => keys('111111\uE007'), 'Incorrect PIN');
  assert.equal(refused, 'Incorrect PIN');
  const opened = await noticeFor(() => keys(`${pin}\uE007`), 'Home');
  assert.equal(opened, 'Home');
  assert.equal(await w.page('return document.querySelector("#view h2").textContent'), 'Home');
});
