// The real window under a burst of commands: many calls from the page at
// once, with answers of a few kilobytes that come back from the command
// threads in any order. Every call gets its own answer exactly once, and the
// program lives through it (answers built in a JavaScript context other than
// the message's once brought down the web view's engine here).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

import { startWindow } from './window_fixture.mjs';

const PROFILES = ['5e1d0c2a-7b3f-4a61-9c2e-0d4b8a6f1e01', '5e1d0c2a-7b3f-4a61-9c2e-0d4b8a6f1e02'];

let w;
before(async () => {
  w = await startWindow();
  await w.until('return performance.getEntriesByName("qv-skeleton-filled").length > 0 || null', [], 15000, 'the page');
  await w.client(`
    for (const [i, id] of a[0].entries()) {
      await client.saveProfile({ profile: { id, display_name: 'Burst ' + i, legal_name: 'Burst ' + i + ' Ltd', is_company: true,
        currency: i === 0 ? 'EUR' : 'USD', due_in_days: 14, paper_size: 'A4', number_style: 'comma_thousands_period_decimal',
        date_style: 'ymd', default_tax_rate: 20000 } });
    }`, [PROFILES]);
});
after(async () => {
  if (w) await w.stop();
});

test('rounds of 50 concurrent commands are each answered once with their own answer, and the program lives on', async () => {
  // Each call's answer is recorded against its index: a second answer, or
  // one meant for another call, shows in the tally.
  const outcome = await w.client(`
    const calls = [
      () => client.listTypes({ profileId: a[0][0], includeArchived: true }),
      () => client.listTypes({ profileId: a[0][1], includeArchived: true }),
      () => client.getProfile({ id: a[0][0] }),
      () => client.getProfile({ id: a[0][1] }),
      () => client.getProfile({ id: 'no such profile' }),
    ];
    const settle = (p) => p.then((value) => ({ value: JSON.stringify(value) }), (error) => ({ error: String(error) }));
    const expected = [];
    for (const call of calls) expected.push(await settle(call()));
    const rounds = [];
    for (let round = 0; round < 3; round++) {
      const seen = new Array(50).fill(0);
      const answers = new Array(50);
      await Promise.all(Array.from({ length: 50 }, (_, i) => settle(calls[i % calls.length]()).then((r) => {
        seen[i]++;
        answers[i] = r;
      })));
      const wrong = answers.map((r, i) => (JSON.stringify(r) === JSON.stringify(expected[i % calls.length]) ? -1 : i)).filter((i) => i >= 0);
      rounds.push({ seen, wrong });
    }
    return { expected, rounds };`, [PROFILES]);

  const [types0, types1, profile0, profile1, missing] = outcome.expected;
  for (const types of [types0, types1]) {
    assert.ok(types.value, types.error);
    assert.ok(types.value.length > 2000, `the types answer is a few kilobytes (${types.value.length})`);
  }
  assert.notEqual(types0.value, types1.value);
  assert.equal(JSON.parse(profile0.value).display_name, 'Burst 0');
  assert.equal(JSON.parse(profile1.value).display_name, 'Burst 1');
  assert.ok(missing.error, 'an unknown profile is an error answer');
  for (const [round, { seen, wrong }] of outcome.rounds.entries()) {
    assert.deepEqual(seen, new Array(50).fill(1), `round ${round}: every call answered once`);
    assert.deepEqual(wrong, [], `round ${round}: calls answered with another call's answer`);
  }
  assert.deepEqual(await w.hook({ hook: 'state' }), { visible: true, tray: false });
  // The answers keep the members in the program's order.
  assert.deepEqual(Object.keys(JSON.parse(profile0.value)).slice(0, 3), ['id', 'display_name', 'legal_name']);
  assert.equal(await w.client(`
    return (await client.listProfiles({ includeArchived: false })).length;`), 2);
});
