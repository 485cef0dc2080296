// The bridge module on its own, under node with a stand-in message channel:
// one answer per call, rejections carry the text, events arrive as parsed
// data through the receiver, and the close flow destroys unless prevented.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const sent = [];
let answer = () => Promise.resolve('null');
globalThis.webkit = {
  messageHandlers: {
    quorvane: {
      postMessage(message) {
        sent.push(message);
        return answer(message);
      },
    },
  },
};

const source = path.join(process.env.QV_SOURCE_DIR ?? path.resolve('.'), 'web/src/core/bridge.js');
const bridge = await import(pathToFileURL(source).href);
const receive = globalThis.__quorvaneReceive;

// A rejection as the page reads it: the program's text and its kind.
const rejected = (message, kind) => (e) =>
  e instanceof bridge.CommandRejection && e.message === message && e.kind === kind && String(e) === message;

test('a command is sent as {cmd, args} and answers its result, or rejects with its text and kind', async () => {
  answer = (m) =>
    Promise.resolve(m.cmd === 'bad_command' ? { error: 'refused: locked', kind: 'Locked' } : '{"n":1}');
  sent.length = 0;
  assert.deepEqual(await bridge.invokeCommand('list_profiles', { includeArchived: false }), { n: 1 });
  assert.deepEqual(sent[0], { cmd: 'list_profiles', args: { includeArchived: false } });
  assert.deepEqual(await bridge.invokeCommand('app_bootstrap'), { n: 1 });
  assert.deepEqual(sent[1].args, {});
  await assert.rejects(bridge.invokeCommand('bad_command'), rejected('refused: locked', 'Locked'));
  // A refusal's data comes beside its kind; a frame without it has none.
  const detail = { fault: 'estimate', document: null };
  answer = () => Promise.resolve({ error: 'refused: x', kind: 'CreditTarget', detail });
  await assert.rejects(bridge.invokeCommand('link_credit_note'), (e) => rejected('refused: x', 'CreditTarget')(e) &&
    JSON.stringify(e.detail) === JSON.stringify(detail));
  answer = () => Promise.resolve({ error: 'refused: locked', kind: 'Locked' });
  await assert.rejects(bridge.invokeCommand('bad_command'), (e) => e.detail === null);
  // The framework's own texts carry no kind; nor does a failure of the
  // channel itself, whatever form it takes.
  answer = () => Promise.resolve({ error: 'command `x_command` not found', kind: null });
  await assert.rejects(bridge.invokeCommand('x_command'), rejected('command `x_command` not found', null));
  answer = () => Promise.reject(new Error('the web view went away'));
  await assert.rejects(bridge.invokeCommand('x_command'), rejected('the web view went away', null));
  answer = () => Promise.reject('plain text');
  await assert.rejects(bridge.invokeCommand('x_command'), rejected('plain text', null));
  // The result comes as its JSON text: members keep the program's order.
  answer = () => Promise.resolve('{"z":1,"a":{"y":2,"b":3},"s":"\\u00e9"}');
  const ordered = await bridge.invokeCommand('get_profile', { id: 'p' });
  assert.deepEqual(Object.keys(ordered), ['z', 'a', 's']);
  assert.deepEqual(Object.keys(ordered.a), ['y', 'b']);
  assert.equal(ordered.s, '\u00e9');
  answer = () => Promise.resolve('null');
  assert.equal(await bridge.invokeCommand('get_profile'), null);
  answer = () => Promise.resolve('{"cut');
  await assert.rejects(bridge.invokeCommand('get_profile'), rejected('the answer is no JSON value', null));
});

test('events reach their listeners as parsed payloads, and text stays text', async () => {
  const got = [];
  const stop = await bridge.listen('quorvane://open-file', (p) => got.push(p));
  const hostile = { kind: 'check', path: `/a/"b'</script><img src=x onerror=alert(1)>\u2028مرحبا.pdf` };
  receive('quorvane://open-file', JSON.stringify(hostile));
  receive('quorvane://open-file', 'not json');
  receive('quorvane://app-command', '"print"');
  stop();
  receive('quorvane://open-file', JSON.stringify(hostile));
  assert.deepEqual(got, [hostile]);
  assert.throws(() => {
    'use strict';
    globalThis.__quorvaneReceive = () => {};
  });
  assert.equal(globalThis.__quorvaneReceive, receive);
});

test('closing destroys the window unless a handler prevents it', async () => {
  answer = () => Promise.resolve('null');
  sent.length = 0;
  let prevent = true;
  await bridge.currentWindow.onCloseRequested((e) => {
    if (prevent) e.preventDefault();
  });
  assert.deepEqual(sent.map((m) => m.cmd), ['builtin:window.intercept_close']);
  receive(bridge.CLOSE_REQUESTED_EVENT, 'null');
  await new Promise(setImmediate);
  assert.deepEqual(sent.map((m) => m.cmd), ['builtin:window.intercept_close']);
  prevent = false;
  receive(bridge.CLOSE_REQUESTED_EVENT, 'null');
  await new Promise(setImmediate);
  assert.deepEqual(sent.map((m) => m.cmd), ['builtin:window.intercept_close', 'builtin:window.destroy']);
});

test('the dialogs and drops go through the built-in operations', async () => {
  sent.length = 0;
  answer = (m) => Promise.resolve(JSON.stringify(m.cmd === 'builtin:dialog.open' ? ['/a.pdf'] : '/b.pdf'));
  assert.deepEqual(await bridge.dialog.open({ multiple: true, filters: [{ name: 'PDF', extensions: ['pdf'] }] }), ['/a.pdf']);
  assert.equal(await bridge.dialog.save({ defaultPath: 'x.pdf' }), '/b.pdf');
  assert.deepEqual(sent.map((m) => m.cmd), ['builtin:dialog.open', 'builtin:dialog.save']);
  const drops = [];
  await bridge.currentWebview.onDragDropEvent((e) => drops.push(e));
  receive(bridge.DRAG_DROP_EVENT, JSON.stringify({ type: 'drop', paths: ['/x.pdf', '/y.pdf'], position: { x: 1, y: 2 } }));
  assert.deepEqual(drops, [{ type: 'drop', paths: ['/x.pdf', '/y.pdf'], position: { x: 1, y: 2 } }]);
});
