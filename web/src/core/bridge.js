// The page's one way to the program: commands, events, the window, the web
// view and the file dialogs. Nothing else in the page talks to the native
// side.
//
// Commands travel as {cmd, args} to the script message handler "quorvane";
// each call gets exactly one answer, the command's JSON result (sent as its
// text) or its failure frame {error, kind}, the error text and the program's
// kind of error beside it, which a call rejects with as a CommandRejection. Names with the "builtin:" prefix are the shell's
// own operations (the dialogs, destroying the window); only those the page
// needs exist, and the program refuses any other naming it.
//
// Events arrive through one receiver that the program calls with the event's
// name and its payload as JSON text, passed as arguments: a payload is parsed
// as data and never becomes script. Handlers receive the parsed payload.

// The window's and the web view's own events; those the back end sends are
// named by the command client (`events`).
export const CLOSE_REQUESTED_EVENT = 'window://close-requested';
export const DRAG_DROP_EVENT = 'webview://drag-drop';

import { CommandRejection, rejectionOf } from './rejection.js';

export { CommandRejection } from './rejection.js';

function channel() {
  const handlers = globalThis.webkit && globalThis.webkit.messageHandlers;
  return handlers ? handlers.quorvane : undefined;
}

// The text of a rejection, whatever form the channel gave it.
function errorText(e) {
  if (e instanceof Error) return e.message;
  return String(e);
}

// A failure of the channel itself carries no kind of the program's.
const channelRejection = (e) => new CommandRejection(errorText(e));

function post(cmd, args) {
  const handler = channel();
  if (!handler) return Promise.reject(new CommandRejection('the program is not reachable: this page runs outside its window'));
  let sent;
  try {
    sent = handler.postMessage({ cmd, args });
  } catch (e) {
    return Promise.reject(channelRejection(e));
  }
  return Promise.resolve(sent).then(decode, (e) => {
    throw channelRejection(e);
  });
}

const isFailure = (answer) => answer !== null && typeof answer === 'object' && typeof answer.error === 'string';

// A result arrives as its JSON text, which keeps its members' order; a
// failure as its frame.
function decode(text) {
  if (isFailure(text)) throw rejectionOf(text);
  if (typeof text !== 'string') return text;
  try {
    return JSON.parse(text);
  } catch {
    throw new CommandRejection('the answer is no JSON value');
  }
}

// Calls the program's command `name` with the argument object `args`
// (camelCase keys). Fulfils with the decoded JSON result; rejects with a
// CommandRejection: the command's error text as `message`, its kind as
// `kind`.
export function invokeCommand(name, args = {}) {
  return post(name, args);
}

// ------------------------------------------------------------------ events

const listeners = new Map();

function receive(event, payloadText) {
  if (typeof event !== 'string' || typeof payloadText !== 'string') return;
  let payload;
  try {
    payload = JSON.parse(payloadText);
  } catch {
    return;
  }
  const set = listeners.get(event);
  if (!set) return;
  for (const handler of [...set]) {
    try {
      const r = handler(payload);
      if (r && typeof r.catch === 'function') r.catch((e) => console.error(e));
    } catch (e) {
      console.error(e);
    }
  }
}

// The program finds the receiver here; the page cannot replace it.
if (typeof globalThis.__quorvaneReceive !== 'function') {
  Object.defineProperty(globalThis, '__quorvaneReceive', {
    value: receive,
    writable: false,
    configurable: false,
    enumerable: false,
  });
}

// Stops `handler` from receiving `event`.
export function unlisten(event, handler) {
  const set = listeners.get(event);
  if (!set) return;
  set.delete(handler);
  if (set.size === 0) listeners.delete(event);
}

// Calls `handler(payload)` for every `event` from now on. Fulfils with a
// function that stops it.
export function listen(event, handler) {
  if (!listeners.has(event)) listeners.set(event, new Set());
  listeners.get(event).add(handler);
  return Promise.resolve(() => unlisten(event, handler));
}

// ------------------------------------------------------------------ window

const closeHandlers = new Set();
// Asked of the window once, for the page's life: with no handler left the
// page's answer is to close at once, so the window need not be told again.
let closeIntercepted = false;

async function onCloseRequest() {
  let prevented = false;
  const event = {
    preventDefault() {
      prevented = true;
    },
    get defaultPrevented() {
      return prevented;
    },
  };
  for (const handler of [...closeHandlers]) {
    try {
      await handler(event);
    } catch (e) {
      console.error(e);
    }
  }
  if (!prevented) await currentWindow.destroy();
}

listen(CLOSE_REQUESTED_EVENT, () => {
  onCloseRequest();
});

// The window that shows this page.
export const currentWindow = {
  // Calls `handler(event)` when the user asks to close the window; unless a
  // handler calls event.preventDefault(), the window is destroyed after the
  // handlers. While no handler is registered, the window closes at once.
  onCloseRequested(handler) {
    closeHandlers.add(handler);
    if (!closeIntercepted) {
      closeIntercepted = true;
      post('builtin:window.intercept_close', { on: true }).catch((e) => console.error(e));
    }
    return Promise.resolve(() => {
      closeHandlers.delete(handler);
    });
  },
  // Destroys the window; the program ends with it.
  destroy() {
    return post('builtin:window.destroy', {});
  },
  // Shows `text` in the window's own notice, which the desktop's screen
  // reader presents as a notification; nothing is seen.
  announce(text) {
    return post('builtin:window.announce', { text: String(text) });
  },
};

// The web view that shows this page.
export const currentWebview = {
  // Calls `handler(event)` for files dragged over the window:
  // {type: "enter", paths, position}, {type: "over", position},
  // {type: "drop", paths, position} and {type: "leave"}; positions are
  // physical pixels of the window's client area. A dropped file never
  // navigates the page.
  onDragDropEvent(handler) {
    return listen(DRAG_DROP_EVENT, handler);
  },
};

// ----------------------------------------------------------------- dialogs

export const dialog = {
  // options: {multiple, filters: [{name, extensions}], title}. Fulfils with
  // a path, a list of paths (multiple) or null when cancelled.
  open(options = {}) {
    return post('builtin:dialog.open', options);
  },
  // options: {filters, defaultPath, title}. Fulfils with a path or null.
  save(options = {}) {
    return post('builtin:dialog.save', options);
  },
};
