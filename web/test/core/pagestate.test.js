// The page's state that outlives a screen: the leave guard and the pending
// saves are kept there, and a reset gives a page as it starts.

import assert from "node:assert/strict";
import test from "node:test";

import { dropLeaveGuard, hasUnsavedChanges, registerLeaveGuard, registerSettler, settlePendingSaves } from "../../src/widgets/leaveguard.js";
import { pageState, resetPageState } from "../../src/core/pagestate.js";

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
