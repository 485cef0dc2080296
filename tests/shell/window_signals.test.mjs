// The session's end (logout, shutdown, a plain kill) as the real window
// meets it: SIGTERM, SIGINT and SIGHUP quit the program as its Quit does, so
// its books are closed and the main database file alone holds every table
// and the last write; and a first start makes the data folder private from
// the start, with no note of a folder "open to others".
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {
  hookWhenListening,
  privateFolders,
  startWindow,
  startXvfb,
  windowEnvironment,
} from './window_fixture.mjs';

const DATA_FOLDER = 'com.corvellanstudio.quorvane';
const DB = 'quorvane.sqlite3';
const TABLES = ['assets', 'doc_types', 'documents', 'payments', 'profiles', 'settings', 'signers'];

// Rows of `sql` on the database file `file` read by the sqlite3 tool, one
// text per row.
function rowsOf(file, sql) {
  const r = spawnSync('sqlite3', ['-batch', file, sql], { encoding: 'utf8' });
  assert.equal(r.status, 0, `sqlite3 could not read ${file}: ${r.error?.message ?? r.stderr}`);
  return r.stdout.split('\n').filter((line) => line !== '');
}

// The main database file of `dataHome` copied alone (no log, no index)
// and read: its tables, its schema version and its profiles.
function mainFileAlone(dataHome, root) {
  const folder = path.join(dataHome, DATA_FOLDER);
  const wal = path.join(folder, `${DB}-wal`);
  assert.ok(!fs.existsSync(wal) || fs.statSync(wal).size === 0, 'the log was emptied into the main file');
  const copy = path.join(root, `alone-${Date.now()}.sqlite3`);
  fs.copyFileSync(path.join(folder, DB), copy);
  return {
    tables: rowsOf(copy, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
    version: Number(rowsOf(copy, 'PRAGMA user_version')[0]),
    profiles: rowsOf(copy, 'SELECT display_name FROM profiles ORDER BY display_name'),
  };
}

test('a first start makes its data folder private, and SIGTERM ends it with status 0 and its books closed', async () => {
  const exe = process.env.QV_WINDOW_TEST_APP;
  assert.ok(exe && fs.existsSync(exe), `QV_WINDOW_TEST_APP names no executable: ${exe}`);
  const folders = privateFolders();
  const { xvfb, display } = await startXvfb();
  let child = null;
  try {
    const env = windowEnvironment(folders, display);
    // A umask that leaves folders open to others unless the program makes
    // them otherwise.
    child = spawn('/bin/sh', ['-c', 'umask 022 && exec "$0"', exe], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    child.stderr.on('data', (d) => (log += d));
    const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));

    // A command from the page is answered once the books are open.
    await hookWhenListening(env.QV_TEST_HOOKS, { hook: 'roundtrip', count: 1 });
    const wal = path.join(folders.dirs.data, DATA_FOLDER, `${DB}-wal`);
    assert.ok(fs.statSync(wal).size > 0, 'the new schema is in the log while the program runs');
    process.kill(child.pid, 'SIGTERM');
    assert.deepEqual(await ended, { code: 0, signal: null });

    assert.equal(fs.statSync(path.join(folders.dirs.data, DATA_FOLDER)).mode & 0o777, 0o700);
    assert.doesNotMatch(log, /open to others/);
    const alone = mainFileAlone(folders.dirs.data, folders.root);
    for (const table of TABLES) assert.ok(alone.tables.includes(table), `the main file alone lacks ${table}`);
    assert.ok(alone.version >= 4, `schema version ${alone.version}`);
  } finally {
    if (child && child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    xvfb.kill('SIGTERM');
    fs.rmSync(folders.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
  }
});

for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  test(`${signal} keeps the page's last write in the main file alone`, async () => {
    const w = await startWindow();
    try {
      await w.until('return performance.getEntriesByName("qv-skeleton-filled").length > 0 || null', [], 15000, 'the page');
      await w.client(`await client.saveProfile({ profile: { id: '7d0c5b1e-2f4a-4c8e-9b6d-3a1e5f7c9d01', display_name: a[0],
        legal_name: 'Signal Ltd', is_company: true, currency: 'EUR', due_in_days: 14, paper_size: 'A4',
        number_style: 'comma_thousands_period_decimal', date_style: 'ymd' } });`, [`Before ${signal}`]);
      const { pid } = await w.hook({ hook: 'pid' });
      process.kill(pid, signal);
      await w.waitForEnd();
      const alone = mainFileAlone(w.env.XDG_DATA_HOME, w.root);
      assert.deepEqual(alone.profiles, [`Before ${signal}`]);
      for (const table of TABLES) assert.ok(alone.tables.includes(table), `the main file alone lacks ${table}`);
    } finally {
      await w.stop();
    }
  });
}
