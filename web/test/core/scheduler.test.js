// The page's one clock: driven time runs timers only when advanced, each in
// its turn, and a restarted pause runs once, after the last request.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import { after, afterFrame, createPause, driveTime, now, onFrame, whenIdle } from "../../src/core/scheduler.js";
import { sourceFiles, srcDir } from "../tables.js";

// Page modules that still set timers of their own, each with the reason.
const ownTimers = new Map([
  ["core/scheduler.js", "the one clock"],
]);

test("no other page module sets a timer of its own, so tests can drive every delay", () => {
  const timers = /\b(setTimeout|setInterval|requestAnimationFrame|requestIdleCallback)\s*\(/;
  const found = sourceFiles()
    .map((file) => file.slice(srcDir.length))
    .filter((name) => !ownTimers.has(name) && timers.test(readFileSync(srcDir + name, "utf8")));
  assert.deepEqual(found, []);
});

test("driven time runs due timers in their order, with the chains each starts settled first", async () => {
  const time = driveTime();
  try {
    const ran = [];
    const start = now();
    after(300, () => ran.push(`300 at ${now() - start}`));
    after(100, () => {
      ran.push(`100 at ${now() - start}`);
      // Set by a timer within the same advance: it runs in it, at its time.
      Promise.resolve().then(() => after(50, () => ran.push(`150 at ${now() - start}`)));
    });
    after(100, () => ran.push("second 100"));
    const cancel = after(200, () => ran.push("cancelled"));
    afterFrame(30, () => ran.push(`frame+30 at ${now() - start}`));
    onFrame(() => ran.push(`frame at ${now() - start}`));
    const unframe = onFrame(() => ran.push("cancelled frame"));
    cancel();
    cancel();
    unframe();
    await time.advance(99);
    assert.deepEqual(ran, ["frame at 0", "frame+30 at 30"]);
    await time.advance(201);
    assert.deepEqual(ran, ["frame at 0", "frame+30 at 30", "100 at 100", "second 100", "150 at 150", "300 at 300"]);
    assert.equal(now() - start, 300);
    assert.equal(time.pending(), 0);
  } finally {
    time.stop();
  }
});

test("a pause restarted before it ends runs once, its full length after the last request", async () => {
  const time = driveTime();
  try {
    let runs = 0;
    const pause = createPause(500, () => (runs += 1));
    pause.schedule();
    await time.advance(400);
    pause.schedule();
    await time.advance(400);
    assert.deepEqual([runs, pause.pending()], [0, true]);
    await time.advance(100);
    assert.deepEqual([runs, pause.pending()], [1, false]);
    pause.schedule();
    pause.cancel();
    await time.advance(1000);
    assert.equal(runs, 1);
  } finally {
    time.stop();
  }
});

test("idle work runs once at the next move of driven time, unless cancelled first", async () => {
  const time = driveTime();
  try {
    const ran = [];
    whenIdle(1000, () => ran.push("idle"));
    const cancel = whenIdle(1000, () => ran.push("cancelled"));
    cancel();
    assert.deepEqual(ran, []);
    await time.advance(0);
    assert.deepEqual(ran, ["idle"]);
    await time.advance(2000);
    assert.deepEqual(ran, ["idle"]);
    assert.equal(time.pending(), 0);
  } finally {
    time.stop();
  }
});
