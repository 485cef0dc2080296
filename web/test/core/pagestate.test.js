// The page's state that outlives a screen: the leave guard, the pending
// saves and the page's subscriptions are kept there, and a reset gives a
// page as it starts, with no listener left behind by the one before.

import assert from "node:assert/strict";
import { register } from "node:module";
import test from "node:test";

import { installFakeDom } from "../fake-dom.js";
import { installTables } from "../../src/core/text.js";
import { interfaceTables } from "../tables.js";

import { dropLeaveGuard, hasUnsavedChanges, registerLeaveGuard, registerSettler, settlePendingSaves } from "../../src/widgets/leaveguard.js";
import { keptSubscription, pageState, resetPageState } from "../../src/core/pagestate.js";

test("a reset drops the leave guard, the pending saves and the screens' boxes", async () => {
  const dirty = { thing: "this profile", isDirty: () => true, save: async () => true };
  registerLeaveGuard(dirty);
  assert.equal(hasUnsavedChanges(), true);
  // Dropping another form's guard leaves this one in place.
  dropLeaveGuard({ isDirty: () => true });
  assert.equal(hasUnsavedChanges(), true);
  let settled = 0;
  registerSettler(() => { settled += 1; return false; });
  assert.equal(await settlePendingSaves(), false);
  pageState.lastLayoutToast = 5;
  pageState.batchArea = {};
  resetPageState();
  assert.equal(hasUnsavedChanges(), false);
  assert.equal(await settlePendingSaves(), true);
  assert.equal(settled, 1);
  assert.equal(pageState.lastLayoutToast, -Infinity);
  assert.equal(pageState.batchArea, null);
  assert.equal(pageState.leaving, false);
  assert.equal(pageState.editorKeys, null);
});

test("a pending save that throws counts as failed, and one taken back is not asked", async () => {
  resetPageState();
  const drop = registerSettler(() => { throw new Error("disk full"); });
  assert.equal(await settlePendingSaves(), false);
  drop();
  registerSettler(async () => true);
  assert.equal(await settlePendingSaves(), true);
  resetPageState();
});

installFakeDom();
installTables(interfaceTables);
register("../bridge-hook.js", import.meta.url);
const { fake } = await import("../node-bridge.js");
const { events } = await import("../../src/core/client.js");
const { withPackProgress } = await import("../../src/widgets/packprogress.js");
const settled = () => new Promise((resolve) => setImmediate(resolve));

test("a reset takes back the subscription and the note it guards, so the next page listens once", async () => {
  resetPageState();
  let finish;
  const running = withPackProgress("export", () => new Promise((resolve) => { finish = resolve; }));
  await settled();
  assert.equal(fake.listening(events.packProgress), 1);
  const note = document.body.querySelector(".pack-progress");
  assert.ok(note);

  resetPageState();
  await settled();
  assert.equal(fake.listening(events.packProgress), 0, "the guard went with its listener");
  assert.equal(document.body.querySelector(".pack-progress"), null, "the note on the page went too");
  finish();
  await running;

  await withPackProgress("import", async () => {});
  await withPackProgress("import", async () => {});
  await settled();
  assert.equal(fake.listening(events.packProgress), 1, "listened again once, not twice");
  resetPageState();
});

test("a subscription ended before its stop arrives is stopped once the stop does", async () => {
  let stops = 0;
  let answer;
  const subscription = keptSubscription(() => new Promise((resolve) => { answer = resolve; }));
  subscription.end();
  answer(() => { stops += 1; });
  await settled();
  assert.equal(stops, 1);
  subscription.end();
  assert.equal(stops, 1);
});
