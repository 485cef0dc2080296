// Every delay the page waits out (the autosave and search pauses, toasts, the
// announcer's tick, work put off until the page is idle) is set here and
// nowhere else, so that a test can drive the time instead of sleeping
// through it. `driveTime` swaps the browser's timers for a queue that runs
// only when the test advances it; the page itself never calls it.

// A clock's timer handles are its own (the browser's numbers, the driven
// queue's entries): a caller only hands them back to the same clock.
/**
 * @typedef {object} Clock
 * @property {() => number} now
 * @property {(fn: () => void, ms: number) => *} set
 * @property {(id: *) => void} clear
 * @property {(fn: () => void) => *} frame
 * @property {(fn: () => void, ms?: number) => *} idle
 * @property {(id: *) => void} clearIdle
 */

/** @type {Clock} */
const browserClock = {
  now: () => Date.now(),
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (id) => clearTimeout(id),
  frame: (fn) => (typeof requestAnimationFrame === "function" ? requestAnimationFrame(fn) : setTimeout(fn, 0)),
  // Without idle moments to wait for, a short pause lets input and drawing
  // go first.
  idle: (fn, ms) => (typeof requestIdleCallback === "function" ? requestIdleCallback(fn, { timeout: ms }) : setTimeout(fn, 50)),
  clearIdle: (id) => (typeof cancelIdleCallback === "function" ? cancelIdleCallback(id) : clearTimeout(id)),
};

// The page's one clock; a test swaps it for the page's whole run.
/** @type {Clock} */
let clock = browserClock;

// Runs `fn` once, `ms` milliseconds from now. Answers a function that
// cancels the run; calling it after the run or a second time does nothing.
export function after(ms, fn) {
  let done = false;
  const id = clock.set(() => {
    if (done) return;
    done = true;
    fn();
  }, ms);
  const owner = clock;
  return () => {
    if (done) return;
    done = true;
    owner.clear(id);
  };
}

// Runs `fn` `ms` milliseconds after the next frame is drawn (at once where
// the page draws no frames), so that a change made now is on screen first.
export function afterFrame(ms, fn) {
  let cancelled = false;
  let cancelTimer = null;
  clock.frame(() => {
    if (!cancelled) cancelTimer = after(ms, fn);
  });
  return () => {
    cancelled = true;
    cancelTimer?.();
  };
}

// Runs `fn` once when the page has a moment with nothing else to do, or
// `ms` milliseconds from now at the latest, so that work nobody waits for
// yet does not hold up what they do. Answers a function that cancels the
// run.
export function whenIdle(ms, fn) {
  let done = false;
  const owner = clock;
  const id = owner.idle(() => {
    if (done) return;
    done = true;
    fn();
  }, ms);
  return () => {
    if (done) return;
    done = true;
    owner.clearIdle(id);
  };
}

// Runs `fn` as the next frame is drawn (at once, a task later, where the
// page draws no frames), so that what it changes shows in that frame.
// Answers a function that cancels the run.
export function onFrame(fn) {
  let cancelled = false;
  clock.frame(() => {
    if (!cancelled) fn();
  });
  return () => {
    cancelled = true;
  };
}

// The time in milliseconds since the epoch, on the clock the timers run by.
export function now() {
  return clock.now();
}

// One delay that restarts on every `schedule` (a pause after typing): only the
// last request runs, `ms` after it was made.
export function createPause(ms, fn) {
  let cancel = null;
  return {
    schedule() {
      cancel?.();
      cancel = after(ms, () => {
        cancel = null;
        fn();
      });
    },
    cancel() {
      cancel?.();
      cancel = null;
    },
    pending: () => cancel !== null,
  };
}

// A task later: every promise chain that waits for nothing outside has run.
export function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

// For tests: from now on timers run only when `advance` moves the time. Timers
// set before keep the browser's clock. Answers the driver.
export function driveTime() {
  const queue = [];
  let elapsed = 0;
  let order = 0;
  const start = Date.now();
  /** @type {Clock} */
  const driven = {
    now: () => start + elapsed,
    set(fn, ms) {
      const timer = { at: elapsed + Math.max(0, Number(ms) || 0), order: order++, fn };
      queue.push(timer);
      return timer;
    },
    clear(timer) {
      const at = queue.indexOf(timer);
      if (at >= 0) queue.splice(at, 1);
    },
    frame: (fn) => driven.set(fn, 0),
    // Driven time has an idle moment whenever it is advanced.
    idle: (fn) => driven.set(fn, 0),
    clearIdle: (timer) => driven.clear(timer),
  };
  clock = driven;
  const due = (end) => {
    let next = null;
    for (const timer of queue) {
      if (timer.at <= end && (!next || timer.at < next.at || (timer.at === next.at && timer.order < next.order))) next = timer;
    }
    return next;
  };
  return {
    // Moves the time on by `ms`, running each timer that falls due in its
    // order, with the promise chains it starts settled before the next.
    async advance(ms) {
      const end = elapsed + ms;
      await nextTask();
      for (let timer = due(end); timer; timer = due(end)) {
        queue.splice(queue.indexOf(timer), 1);
        elapsed = Math.max(elapsed, timer.at);
        timer.fn();
        await nextTask();
      }
      elapsed = end;
    },
    pending: () => queue.length,
    // Back to the browser's clock; timers still queued are dropped.
    stop() {
      queue.length = 0;
      if (clock === driven) clock = browserClock;
    },
  };
}
