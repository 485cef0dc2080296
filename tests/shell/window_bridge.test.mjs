// The real window: the page skeleton under the real policy, and the bridge
// between the page and the commands. One display and one set of folders for
// the whole file; the program was started with two files to open.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { startWindow } from './window_fixture.mjs';

let w;
before(async () => {
  w = await startWindow({ args: ['/tmp/first.pdf', '-x.pdf', '/tmp/notes.txt', '/tmp/Back up.CvPack'] });
});
after(async () => {
  if (w) await w.stop();
});

// The raw channel, as the bridge module uses it: a result comes as its JSON
// text.
const send = (message) => w.pageAsync('return JSON.parse(await globalThis.webkit.messageHandlers.quorvane.postMessage(a[0]));', [message]);

// Reads an 8-bit RGB or RGBA PNG (no interlace) into its pixels' set of
// distinct colours, enough to tell a painted window from a blank one.
function distinctColours(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (at < png.length) {
    const len = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      channels = data[9] === 6 ? 4 : 3;
    }
    if (type === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const prev = Buffer.alloc(stride);
  const colours = new Set();
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? line[x - channels] : 0;
      const b = prev[x];
      const c = x >= channels ? prev[x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = v & 0xff;
    }
    line.copy(prev);
    for (let x = 0; x < width; x += 7) colours.add(line.readUIntBE(x * channels, 3));
  }
  return { width, height, colours: colours.size };
}

test('the window shows the skeleton: its title, its size, and a painted screenshot', async () => {
  assert.equal(await w.session.title(), 'Quorvane');
  assert.equal(await w.page('return document.querySelector("h1").textContent'), 'Quorvane');
  // The first paint follows the load; until then the window is one colour.
  // Each look comes after the page has drawn two more frames.
  const shot = path.join(w.root, 'window.png');
  let png = null;
  for (let looks = 0; png === null && looks < 60; looks += 1) {
    await w.pageAsync('await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));');
    if (!(await w.hook({ hook: 'screenshot', path: shot })).ok) continue;
    const p = distinctColours(fs.readFileSync(shot));
    if (p.colours > 2) png = p;
  }
  assert.ok(png, 'a painted window');
  assert.equal(png.width, 1200);
  assert.equal(png.height, 800);
});

test('the policy header blocks inline script; the page keeps its origin', async () => {
  const r = await w.pageAsync(`
    const violations = [];
    const refused = new Promise((r) => document.addEventListener('securitypolicyviolation', (e) => { violations.push(e.violatedDirective); r(); }));
    const s = document.createElement('script');
    s.textContent = 'globalThis.__inlineRan = true';
    document.body.appendChild(s);
    await refused;
    return { ran: globalThis.__inlineRan === true, violations, origin: location.origin, secure: isSecureContext,
             uuid: typeof crypto.randomUUID };`);
  assert.equal(r.ran, false);
  assert.ok(r.violations.some((d) => d.startsWith('script-src')), JSON.stringify(r.violations));
  assert.equal(r.origin, 'quorvane://app');
  assert.equal(r.secure, true);
  assert.equal(r.uuid, 'function');
});

test('300 concurrent calls are each answered once with their own result', async () => {
  const r = await w.pageAsync(`
    const h = globalThis.webkit.messageHandlers.quorvane;
    const calls = [];
    for (let i = 0; i < 300; i++) {
      calls.push(i % 3 === 0 ? h.postMessage({ cmd: 'currency_digits', args: { code: i % 2 ? 'JPY' : 'EUR' } })
                : i % 3 === 1 ? h.postMessage({ cmd: 'get_ui_setting', args: { key: 'ui_language' } })
                : h.postMessage({ cmd: 'list_profiles', args: { includeArchived: false } }));
    }
    return (await Promise.all(calls)).map((text) => JSON.parse(text));`);
  assert.equal(r.length, 300);
  r.forEach((v, i) => {
    if (i % 3 === 0) assert.equal(v, i % 2 ? 0 : 2);
    else if (i % 3 === 1) assert.equal(v, null);
    else assert.deepEqual(v, []);
  });
});

// A failure is answered as its frame {error, kind}: the framework's own
// texts without a kind, a command's error with its kind.
test('malformed, unknown and refused messages each get one error answer', async () => {
  const r = await w.pageAsync(`
    const h = globalThis.webkit.messageHandlers.quorvane;
    const out = [];
    for (const m of a[0]) {
      try {
        const v = await h.postMessage(m);
        out.push(typeof v === 'string' ? { ok: v } : v);
      } catch (e) { out.push({ thrown: String(e && e.message || e) }); }
    }
    return out;`, [[
    'just text',
    { args: {} },
    { cmd: 'no_such_command', args: {} },
    { cmd: 'currency_digits', args: 'not an object' },
    { cmd: 'currency_digits', args: {} },
    { cmd: 'builtin:dialog.message', args: { message: 'hi' } },
    { cmd: 'builtin:opener.open_path', args: { path: '/etc/passwd' } },
  ]]);
  assert.equal(r.length, 7);
  assert.match(r[0].error, /not an object/);
  assert.match(r[1].error, /no "cmd" text/);
  assert.match(r[2].error, /no_such_command/);
  assert.match(r[3].error, /"args" is not an object/);
  assert.match(r[4].error, /currency_digits/);
  assert.equal(r[5].error, 'refused: the page may not use builtin:dialog.message');
  assert.equal(r[6].error, 'refused: the page may not use builtin:opener.open_path');
  for (const answer of r) assert.deepEqual(Object.keys(answer), ['error', 'kind']);
  assert.deepEqual(r.map((answer) => answer.kind), [null, null, null, null, null, null, null]);
});

test('the files of the start go to the page once, through its first opened_files', async () => {
  // The page's own start asks for them while its module runs, before its
  // load event (which the fixture waits for), and the window answers this
  // command at once, in the order the calls come; they are handed out once,
  // so every later call finds none left.
  assert.deepEqual(await send({ cmd: 'opened_files', args: {} }), []);
  assert.deepEqual(await send({ cmd: 'opened_files', args: {} }), []);
});

test('the bridge module answers through the entry module', async () => {
  const r = await w.pageAsync(`
    const entry = await import(document.querySelector('script[type=module]').src);
    const b = entry.bridge;
    const digits = await b.invokeCommand('currency_digits', { code: 'JPY' });
    const caught = async (name, args) => {
      try { await b.invokeCommand(name, args); } catch (e) { return { message: e.message, kind: e.kind, detail: e.detail, text: String(e) }; }
      return null;
    };
    const error = await caught('get_profile', { id: 'nope' });
    // A refusal that carries data brings it as the frame's detail.
    const currency = await caught('parse_line_amounts', { currency: 'EUX', lines: [] });
    return { digits, error, currency };`);
  assert.deepEqual(r, {
    digits: 0,
    error: { message: 'not found', kind: 'NotFound', detail: null, text: 'not found' },
    currency: { message: 'unknown currency code: EUX', kind: 'NoSuchCurrency', detail: { code: 'EUX' }, text: 'unknown currency code: EUX' },
  });
});

// Last: the program ends with this test.
test('closing asks the page, which can keep the window in the tray; otherwise the window goes and the program ends', async () => {
  // The page answers a close request by the stored close choice.
  await send({ cmd: 'set_ui_setting', args: { key: 'close_choice', value: 'tray' } });
  assert.deepEqual(await w.hook({ hook: 'close' }), { ok: true });
  await w.until('return document.visibilityState === "hidden" || null', [], 10000, 'the window to go to the tray');
  assert.deepEqual(await w.hook({ hook: 'state' }), { visible: false, tray: true });
  await send({ cmd: 'set_ui_setting', args: { key: 'close_choice', value: 'close' } });
  await w.hook({ hook: 'close' });
  await w.waitForEnd();
});
