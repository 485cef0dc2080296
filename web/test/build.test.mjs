// The page build's rules: exactly four content-named files, a skeleton with
// no inline code, a self-contained update module, nothing that evaluates
// text as code, and a failed build that leaves the previous one in place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { buildPage } from '../scripts/build.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

async function tempDir(t) {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'qv-web-build-'));
  t.after(() => rm(dir, { recursive: true, force: true }));
  return dir;
}

async function listFiles(dir, prefix = '') {
  const out = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const rel = prefix + entry.name;
    if (entry.isDirectory()) out.push(...await listFiles(path.join(dir, entry.name), `${rel}/`));
    else out.push(rel);
  }
  return out.sort();
}

// A source folder of the page's shape; `files` overrides or adds modules.
async function sources(t, files = {}) {
  const dir = path.join(await tempDir(t), 'src');
  await mkdir(dir);
  const all = {
    'main.js': "import './style.css';\nimport { invokeCommand } from './core/bridge.js';\n"
      + "export const send = invokeCommand;\nexport const load = () => import('./app/update.js');\n",
    'core/bridge.js': "export function invokeCommand(name) { return Promise.reject('real ' + name); }\n",
    'app/update.js': "export function updateControl() { return 'update control'; }\n",
    'style.css': 'body { margin: 0; }\n',
    ...files,
  };
  for (const [name, text] of Object.entries(all)) {
    await mkdir(path.dirname(path.join(dir, name)), { recursive: true });
    await writeFile(path.join(dir, name), text);
  }
  return dir;
}

test('the page builds into exactly its four files, with a skeleton free of inline code', async (t) => {
  const out = await tempDir(t);
  const built = await buildPage({ outDir: out });
  const files = await listFiles(out);
  assert.equal(files.length, 4);
  assert.deepEqual(files, [built.style, built.script, built.update, 'index.html'].sort());
  assert.match(built.script, /^assets\/index-[A-Z0-9]+\.js$/);
  assert.match(built.style, /^assets\/index-[A-Z0-9]+\.css$/);
  assert.match(built.update, /^assets\/update-[A-Z0-9]+\.js$/);

  const html = await readFile(path.join(out, 'index.html'), 'utf8');
  assert.ok(html.startsWith('<!DOCTYPE html>\n<html lang="en">'));
  assert.ok(html.includes(`<script type="module" crossorigin src="/${built.script}"></script>`));
  assert.ok(html.includes(`<link rel="stylesheet" crossorigin href="/${built.style}">`));
  for (const fragment of ['<meta charset="UTF-8" />', '<title>Quorvane</title>', '<h1>Quorvane</h1>',
    '<span class="version" id="version"></span>',
    '<p class="tagline">Documents from your own letterhead.</p>']) {
    assert.ok(html.includes(fragment), fragment);
  }
  // The landmarks: #app holds the header (banner) and main as siblings, so
  // the navigation the script puts between them stands outside main, and
  // main holds nothing until the screen is drawn into it.
  const body = html.slice(html.indexOf('<body>'), html.indexOf('</body>')).replace(/\s+/g, ' ');
  assert.equal(body, '<body> <div id="app"> <header> <h1>Quorvane</h1> '
    + '<span class="version" id="version"></span> '
    + '<p class="tagline">Documents from your own letterhead.</p> </header> '
    + '<main id="content"></main> </div> ');
  assert.equal([...html.matchAll(/<script\b[^>]*>/g)].length, 1);
  assert.doesNotMatch(html, /<style\b|\sstyle=|\son[a-z]+=/i);

  // The page script loads the update module by its final name, on demand.
  const script = await readFile(path.join(out, built.script), 'utf8');
  assert.ok(script.includes(`import("./${path.basename(built.update)}")`));
  const update = await readFile(path.join(out, built.update), 'utf8');
  assert.doesNotMatch(update, /\bimport\b/);
});

test('names follow the content: the same sources give the same names, a change renames', async (t) => {
  const src = await sources(t);
  const first = await buildPage({ outDir: await tempDir(t), srcDir: src });
  const again = await buildPage({ outDir: await tempDir(t), srcDir: src });
  assert.deepEqual(again, first);
  await writeFile(path.join(src, 'app', 'update.js'), "export function updateControl() { return 'v2'; }\n");
  const changed = await buildPage({ outDir: await tempDir(t), srcDir: src });
  assert.notEqual(changed.update, first.update);
  // The script names the update module, so it is renamed with it.
  assert.notEqual(changed.script, first.script);
  assert.equal(changed.style, first.style);
});

test('the interface tables are bundled from src/i18n, and a test bridge can replace the real one', async (t) => {
  const fake = path.join(await tempDir(t), 'fake-bridge.js');
  await writeFile(fake, "export function invokeCommand(name) { return Promise.resolve('fake ' + name); }\n");
  const tables = path.join(root, 'src/i18n');
  const src = await sources(t, {
    'main.js': `import en from ${JSON.stringify(path.join(tables, 'en.json'))};\n`
      + `import fr from ${JSON.stringify(path.join(tables, 'labels/fr.json'))};\n`
      + "import { invokeCommand } from './core/bridge.js';\nimport './style.css';\n"
      + 'export const tables = { en, fr, invokeCommand };\n',
  });
  const out = await tempDir(t);
  const built = await buildPage({ outDir: out, srcDir: src, bridge: fake, minify: false });
  const script = await readFile(path.join(out, built.script), 'utf8');
  const en = JSON.parse(await readFile(path.join(tables, 'en.json'), 'utf8'));
  const [key, text] = Object.entries(en)[0];
  assert.ok(script.includes(JSON.stringify(text)), `${key} is bundled`);
  assert.ok(script.includes("'fake ' + name") || script.includes('"fake " + name'));
  assert.ok(!script.includes('real '));
  assert.deepEqual(await listFiles(out), [built.style, built.script, built.update, 'index.html'].sort());
});

// The interface tables travel with their keys once; each reads back exactly
// as its file holds it, keys the other tables lack and texts English folds
// included, and one table is read without the others being parsed.
test('the bundled interface tables read back as their files hold them', async (t) => {
  const src = await sources(t, {
    'main.js': "import './style.css';\nimport { interfaceTables, languageRegistry } from 'quorvane:language-tables';\n"
      + 'export { interfaceTables, languageRegistry };\n',
  });
  const out = await tempDir(t);
  const built = await buildPage({ outDir: out, srcDir: src, minify: true });
  const module = path.join(out, built.script.replace(/\.js$/, '.mjs'));
  await writeFile(module, await readFile(path.join(out, built.script)));
  const { interfaceTables, languageRegistry } = await import(module);
  const originalParse = JSON.parse;
  let parsed = 0;
  JSON.parse = (...args) => {
    parsed += 1;
    return originalParse(...args);
  };
  try {
    assert.ok(Object.keys(interfaceTables.fr).length > 0);
    assert.equal(parsed, 2, 'the shared keys and the French texts, nothing else');
  } finally {
    JSON.parse = originalParse;
  }
  for (const row of languageRegistry) {
    const file = originalParse(await readFile(path.join(root, row.interface_table), 'utf8'));
    assert.deepEqual(interfaceTables[row.code], file, `${row.code} reads back whole`);
  }
});

test('a build that would give another file, or code the policy refuses, fails and writes nothing', async (t) => {
  const out = await tempDir(t);
  const good = await buildPage({ outDir: out });
  const before = await listFiles(out);
  const cases = [
    { files: { 'main.js': "import './style.css';\nexport const f = (s) => eval(s);\n" }, error: /uses eval/ },
    { files: { 'app/update.js': "export const f = () => new Function('return 1');\n" }, error: /uses new Function/ },
    { files: { 'app/update.js': "import '../style.css';\nexport const updateControl = 1;\n" },
      error: /files of the kind style|beyond the page's four/ },
    { files: { 'style.css': 'body { background: url(./paper.png); }\n', 'paper.png': 'png' },
      error: /paper\.png/ },
    { files: { 'main.js': "export const a = 1;\n" }, error: /kind style/ },
    { files: { 'main.js': "import './style.css';\nexport { updateControl } from './app/update.js';\n" },
      error: /loaded on demand/ },
  ];
  for (const c of cases) {
    const src = await sources(t, c.files);
    await assert.rejects(buildPage({ outDir: out, srcDir: src }), c.error, JSON.stringify(c.files));
    assert.deepEqual(await listFiles(out), before);
  }
  assert.ok(before.includes(good.script));
});

test('a stray file in the output folder fails the build instead of being embedded', async (t) => {
  const out = await tempDir(t);
  await writeFile(path.join(out, 'notes.txt'), 'stray');
  await assert.rejects(buildPage({ outDir: out }), /notes\.txt/);
  assert.deepEqual(await listFiles(out), ['notes.txt']);
});
