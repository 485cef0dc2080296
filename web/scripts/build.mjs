// Builds the page into exactly four files, which the program embeds:
//
//   index.html                the skeleton, written here (no inline code)
//   assets/index-<hash>.js    the page's script module (src/main.js and all it imports)
//   assets/index-<hash>.css   its style sheet (the CSS that src/main.js imports)
//   assets/update-<hash>.js   the update control (src/app/update.js), self-contained,
//                             imported on demand
//
// The hashes come from the files' contents, so a change renames them and the
// skeleton together. The build fails, writing nothing, on any other output
// file (a shared chunk, a source map, an image or font pulled in by the CSS)
// and on `eval` or `new Function` in a script: the page's policy admits
// neither, and the web view would refuse them only at run time.
//
// The language registry (src/locale/languages.json at the top of the tree)
// and the interface and label tables it names are bundled into the script
// through one module the build makes, "quorvane:language-tables"; they are
// never copied.
//
//   node scripts/build.mjs [--out <folder>] [--bridge <module>] [--no-minify]
//
// --bridge builds the page with another module in place of src/core/bridge.js (a
// test build swaps in a fake bridge that way). Runs on Node 18.20 and later.

import { mkdir, readFile, readdir, rm, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const webDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const rootDir = path.resolve(webDir, '..');
const registryPath = path.join(rootDir, 'src', 'locale', 'languages.json');

async function loadEsbuild() {
  try {
    return await import('esbuild');
  } catch {
    throw new Error('esbuild is not installed in web/node_modules: run scripts/install-deps '
      + '(it runs "npm ci" in web/)');
  }
}

// The page skeleton. Its texts are those the page shows before its script
// runs; the script fills the version and replaces the tagline. The header,
// the navigation the script puts between it and `main`, and `main` itself
// are the page's three landmarks, so a screen reader can jump past the menu
// straight to the screen.
export function skeleton(scriptName, styleName) {
  return `<!DOCTYPE html>
<html lang="en">
  <head>
    <meta charset="UTF-8" />
    <meta name="viewport" content="width=device-width, initial-scale=1.0" />
    <title>Quorvane</title>
    <script type="module" crossorigin src="/assets/${scriptName}"></script>
    <link rel="stylesheet" crossorigin href="/assets/${styleName}">
  </head>
  <body>
    <div id="app">
      <header>
        <h1>Quorvane</h1>
        <span class="version" id="version"></span>
        <p class="tagline">Documents from your own letterhead.</p>
      </header>
      <main id="content"></main>
    </div>
  </body>
</html>
`;
}

// Script text the policy would refuse to run.
const forbidden = [
  { pattern: /\beval\b/, what: 'eval' },
  { pattern: /\bnew\s+Function\b/, what: 'new Function' },
];

const hashed = {
  script: /^index-[A-Za-z0-9_]+\.js$/,
  style: /^index-[A-Za-z0-9_]+\.css$/,
  update: /^update-[A-Za-z0-9_]+\.js$/,
};

class BuildError extends Error {}

function bridgePlugin(srcDir, bridge) {
  const original = path.join(srcDir, 'core', 'bridge.js');
  return {
    name: 'swap-bridge',
    setup(build) {
      build.onResolve({ filter: /bridge\.js$/ }, (args) => {
        if (args.kind === 'entry-point') return undefined;
        const resolved = path.resolve(args.resolveDir, args.path);
        return resolved === original ? { path: bridge } : undefined;
      });
    },
  };
}

function updatePlugin(updatePath, updateName) {
  return {
    name: 'update-on-demand',
    setup(build) {
      build.onResolve({ filter: /update\.js$/ }, (args) => {
        if (args.kind === 'entry-point') return undefined;
        const resolved = path.resolve(args.resolveDir, args.path);
        if (resolved !== updatePath) return undefined;
        if (args.kind !== 'dynamic-import') {
          return { errors: [{ text: 'the update module is loaded on demand: import it with '
            + "import('./update.js'), not statically" }] };
        }
        return { path: `./${updateName}`, external: true };
      });
    },
  };
}

// "quorvane:language-tables": the registry and every table it names, as
// `languageRegistry`, `interfaceTables` (by code) and `labelTables` (by code,
// the languages that have one). An interface table is carried as JSON text
// and parsed the first time its member is read: the script then parses
// only the language it shows, where object literals for all four made up
// most of what the web view parsed before the page's first line ran. The
// four tables share their keys, so the keys travel once, in one list, and
// each table as the list of its texts in that order (null where it has no
// text for a key: a plural form English lacks, one it folds away).
export async function languageTablesModule() {
  const registry = JSON.parse(await readFile(registryPath, 'utf8'));
  const lines = [`import languageRegistry from ${JSON.stringify(registryPath)};`];
  const tables = [];
  const labels = [];
  for (const [i, row] of registry.entries()) {
    const file = path.join(rootDir, row.interface_table);
    try {
      tables.push([row.code, JSON.parse(await readFile(file, 'utf8'))]);
    } catch (e) {
      throw new BuildError(`${row.interface_table}: ${e.message}`);
    }
    if (row.label_table) {
      lines.push(`import labels${i} from ${JSON.stringify(path.join(rootDir, row.label_table))};`);
      labels.push(`${JSON.stringify(row.code)}: labels${i}`);
    }
  }
  const keys = [...new Set(tables.flatMap(([, table]) => Object.keys(table)))];
  const interfaces = tables.map(([code, table]) => {
    const texts = keys.map((key) => (Object.hasOwn(table, key) ? table[key] : null));
    while (texts.length && texts[texts.length - 1] === null) texts.pop();
    return `${JSON.stringify(code)}: ${JSON.stringify(JSON.stringify(texts))}`;
  });
  lines.push('export { languageRegistry };');
  lines.push(`const interfaceKeys = ${JSON.stringify(JSON.stringify(keys))};`);
  lines.push(`const interfaceTexts = { ${interfaces.join(', ')} };`);
  lines.push('let keys;');
  lines.push('function tableOf(texts) {');
  lines.push('  keys ??= JSON.parse(interfaceKeys);');
  lines.push('  const table = {};');
  lines.push('  texts.forEach((text, i) => { if (text !== null) table[keys[i]] = text; });');
  lines.push('  return table;');
  lines.push('}');
  lines.push('export const interfaceTables = {};');
  lines.push('for (const [code, text] of Object.entries(interfaceTexts)) {');
  lines.push('  let table;');
  lines.push('  Object.defineProperty(interfaceTables, code, { enumerable: true, get: () => (table ??= tableOf(JSON.parse(text))) });');
  lines.push('}');
  lines.push(`export const labelTables = { ${labels.join(', ')} };`);
  return lines.join('\n') + '\n';
}

function languageTablesPlugin() {
  return {
    name: 'language-tables',
    setup(build) {
      build.onResolve({ filter: /^quorvane:language-tables$/ }, (args) => ({
        path: args.path, namespace: 'language-tables',
      }));
      build.onLoad({ filter: /.*/, namespace: 'language-tables' }, async () => ({
        contents: await languageTablesModule(), loader: 'js', resolveDir: rootDir, watchFiles: [registryPath],
      }));
    },
  };
}

async function bundle(esbuild, options) {
  try {
    return await esbuild.build({
      absWorkingDir: webDir,
      entryNames: '[name]-[hash]',
      assetNames: '[name]-[hash]',
      bundle: true,
      format: 'esm',
      platform: 'browser',
      target: ['es2022'],
      charset: 'utf8',
      legalComments: 'none',
      metafile: true,
      write: false,
      logLevel: 'silent',
      ...options,
    });
  } catch (e) {
    const messages = (e.errors || []).map((m) =>
      (m.location ? `${m.location.file}:${m.location.line}: ` : '') + m.text);
    throw new BuildError(messages.length ? messages.join('\n') : String(e));
  }
}

function outputsByName(result, assetsDir) {
  const files = new Map();
  for (const file of result.outputFiles) {
    files.set(path.relative(assetsDir, file.path).split(path.sep).join('/'), file);
  }
  return files;
}

// Builds the page from `srcDir` (main.js, update.js) into `outDir`. Returns
// the paths of the four files. On failure it throws and leaves `outDir` as it
// was.
export async function buildPage({
  outDir,
  srcDir = path.join(webDir, 'src'),
  bridge = null,
  minify = true,
} = {}) {
  if (!outDir) throw new BuildError('no output folder given');
  const esbuild = await loadEsbuild();
  const assetsDir = path.join(path.resolve(outDir), 'assets');
  const updatePath = path.resolve(srcDir, 'app', 'update.js');

  // Two bundles, not one split build: a split build moves even the bundler's
  // own helpers into a shared chunk, so the update module would not stand
  // alone. The page script refers to the update module by its final name.
  const update = await bundle(esbuild, {
    entryPoints: { update: updatePath }, outdir: assetsDir, minify,
  });
  const updateName = [...outputsByName(update, assetsDir).keys()].find((n) => hashed.update.test(n));
  if (!updateName) throw new BuildError('the update module gave no script');
  const page = await bundle(esbuild, {
    entryPoints: { index: path.resolve(srcDir, 'main.js') },
    outdir: assetsDir,
    minify,
    plugins: [
      ...(bridge ? [bridgePlugin(path.resolve(srcDir), path.resolve(bridge))] : []),
      updatePlugin(updatePath, updateName),
      languageTablesPlugin(),
    ],
  });

  const files = new Map([...outputsByName(update, assetsDir), ...outputsByName(page, assetsDir)]);
  const names = {};
  for (const [kind, pattern] of Object.entries(hashed)) {
    const matches = [...files.keys()].filter((n) => pattern.test(n));
    if (matches.length !== 1) {
      throw new BuildError(`the build gave ${matches.length} files of the kind ${kind} `
        + `(${matches.join(', ') || 'none'}); it must give exactly one`);
    }
    names[kind] = matches[0];
  }
  const expected = new Set(Object.values(names));
  const extra = [...files.keys()].filter((n) => !expected.has(n));
  if (extra.length > 0) {
    throw new BuildError(`the build gave files beyond the page's four: assets/${extra.join(', assets/')}`);
  }

  for (const [name, result] of [[names.update, update], [names.script, page]]) {
    const meta = Object.entries(result.metafile.outputs)
      .find(([out]) => out.endsWith(`/${name}`))?.[1];
    const imports = (meta?.imports || []).map((i) => i.path)
      .filter((p) => !(name === names.script && p === `./${names.update}`));
    if (imports.length > 0) {
      throw new BuildError(`assets/${name} imports ${imports.join(', ')}; the page loads nothing `
        + 'but its own modules');
    }
  }

  for (const name of [names.script, names.update]) {
    const text = files.get(name).text;
    for (const { pattern, what } of forbidden) {
      if (pattern.test(text)) {
        throw new BuildError(`assets/${name} uses ${what}, which the page's policy refuses`);
      }
    }
  }

  // Everything checked: replace the previous build. Only what a build makes is
  // removed, and anything else found in the folder fails the build, so the
  // embedded table can never pick up a stray file.
  await mkdir(outDir, { recursive: true });
  const leftover = (await readdir(outDir)).filter((n) => n !== 'assets' && n !== 'index.html');
  if (leftover.length > 0) {
    throw new BuildError(`${outDir} holds ${leftover.join(', ')}, which the build does not make; `
      + 'remove it');
  }
  await rm(assetsDir, { recursive: true, force: true });
  await rm(path.join(outDir, 'index.html'), { force: true });
  await mkdir(assetsDir, { recursive: true });
  for (const name of expected) await writeFile(path.join(assetsDir, name), files.get(name).contents);
  await writeFile(path.join(outDir, 'index.html'), skeleton(names.script, names.style));
  return { html: 'index.html', ...Object.fromEntries(Object.entries(names).map(([k, v]) => [k, `assets/${v}`])) };
}

function parseArgs(argv) {
  const options = { outDir: path.join(webDir, 'dist'), bridge: null, minify: true };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--out' && i + 1 < argv.length) options.outDir = path.resolve(argv[++i]);
    else if (arg === '--bridge' && i + 1 < argv.length) options.bridge = path.resolve(argv[++i]);
    else if (arg === '--no-minify') options.minify = false;
    else throw new BuildError(`unknown argument ${arg}; usage: build.mjs [--out <folder>] `
      + '[--bridge <module>] [--no-minify]');
  }
  return options;
}

async function main() {
  try {
    const options = parseArgs(process.argv.slice(2));
    const built = await buildPage(options);
    const sizes = await Promise.all(Object.values(built).map(async (rel) =>
      `${rel} (${(await stat(path.join(options.outDir, rel))).size} bytes)`));
    console.log(`page built into ${options.outDir}: ${sizes.join(', ')}`);
  } catch (e) {
    console.error(`web build: ${e instanceof BuildError ? e.message : e.stack || e}`);
    process.exitCode = 1;
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  await main();
}
