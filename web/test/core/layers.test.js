// The page's floors: core, then widgets, then the app's frame, then what the
// screens share, then the screens; a module imports only from its own floor
// or those before it, and a screen from no other screen, save the layout
// editor that the types screen hosts as a part of its own. And
// a screen's rules (the `*rules.js` modules) decide without a page, so
// neither they nor anything they import may reach the DOM helpers, a widget,
// the command client or the bridge: node runs them as they are, where a
// rule that needed the page could only be tested in a browser. The
// document screen alone changes its state: no other module calls
// `screen.update`, and no card imports the screen, which hands it a
// service object instead.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, relative, resolve } from "node:path";
import { sourceFiles, srcDir } from "../tables.js";

const pageOnly = [/^core\/dom\.js$/, /^core\/client\.js$/, /^core\/bridge\.js$/, /^core\/commands\.generated\.js$/, /^widgets\//];
const importPattern = /(?:^|\n)\s*(?:import|export)\s[^;]*?from\s*["'](\.[^"']+)["']|import\(\s*["'](\.[^"']+)["']\s*\)|(?:^|\n)\s*import\s*["'](\.[^"']+)["']/g;

// Block comments go first: a JSDoc type's `import("...")` names a type, not
// a module the page loads.
function importsOf(file, source = readFileSync(file, "utf8")) {
  const text = source.replace(/\/\*[\s\S]*?\*\//g, "");
  return [...text.matchAll(importPattern)]
    .map((m) => m[1] ?? m[2] ?? m[3])
    .filter((spec) => spec.endsWith(".js"))
    .map((spec) => resolve(dirname(file), spec));
}

// The chain by which `file` reaches a page-only module, or null.
function pageOnlyChain(file, seen = new Set()) {
  if (seen.has(file)) return null;
  seen.add(file);
  for (const next of importsOf(file)) {
    const name = relative(srcDir, next).split("\\").join("/");
    if (pageOnly.some((p) => p.test(name))) return [name];
    const chain = pageOnlyChain(next, seen);
    if (chain) return [name, ...chain];
  }
  return null;
}

const rel = (file) => relative(srcDir, file).split("\\").join("/");

test("no rules module reaches the DOM, a widget, the client or the bridge", () => {
  const rules = sourceFiles().filter((f) => f.endsWith("rules.js"));
  assert.ok(rules.length > 0, "no rules modules found under web/src");
  const reaching = rules.map((f) => [rel(f), pageOnlyChain(f)]).filter(([, chain]) => chain);
  assert.deepEqual(reaching.map(([name, chain]) => `${name} -> ${chain.join(" -> ")}`), []);
});

const floors = ["core", "widgets", "app", "shared", "screens"];
const floorOf = (name) => floors.indexOf(name.split("/")[0]);

test("no module imports from a floor after its own", () => {
  const upward = [];
  for (const file of sourceFiles()) {
    const own = floorOf(rel(file));
    if (own < 0) continue; // main.js and the screen table stand above every floor
    for (const next of importsOf(file)) {
      const theirs = floorOf(rel(next));
      if (theirs > own) upward.push(`${rel(file)} -> ${rel(next)}`);
    }
  }
  assert.deepEqual(upward, []);
});

// Which screens a screen may reach into besides its own folder: the editor
// is a part of the types screen, not a route of its own.
const hosted = { types: ["editor"] };

// Why `from` may not import `to` (both named from web/src), or null.
function screenImportFault(from, to) {
  const [fromFloor, fromScreen] = from.split("/");
  const [toFloor, toScreen] = to.split("/");
  if (fromFloor !== "screens" || toFloor !== "screens" || fromScreen === toScreen) return null;
  if ((hosted[fromScreen] ?? []).includes(toScreen)) return null;
  return `${from} -> ${to}: a screen lends another only through shared/`;
}

test("no screen imports another, save the editor its host takes in", () => {
  const faults = [];
  for (const file of sourceFiles()) {
    for (const next of importsOf(file)) {
      const fault = screenImportFault(rel(file), rel(next));
      if (fault) faults.push(fault);
    }
  }
  assert.deepEqual(faults, []);
});

test("the screen rule refuses a planted import between screens", () => {
  const cases = [
    ["screens/home/home.js", "screens/document/issuerules.js", true],
    ["screens/editor/panels.js", "screens/types/typescreen.js", true],
    ["screens/types/batchcard.js", "screens/document/docrules.js", true],
    ["screens/types/typelayout.js", "screens/editor/editor.js", false],
    ["screens/document/docscreen.js", "screens/document/lines.js", false],
    ["screens/home/home.js", "shared/issuerules.js", false],
    ["shared/secondlang.js", "widgets/widgets.js", false],
  ];
  for (const [from, to, refused] of cases) assert.equal(screenImportFault(from, to) !== null, refused, `${from} -> ${to}`);
});

test("the layer check sees an import that reaches the page", () => {
  // The check itself must notice a page-only module two steps down.
  const widgetUser = sourceFiles().find((f) => rel(f) === "screens/records/records.js");
  assert.ok(pageOnlyChain(widgetUser));
});

const screenModule = "screens/document/docscreen.js";
// The module that opens the document screen, which no card is.
const screenOpener = "screens/document/document.js";

// What breaks the document screen's one writer in the given modules
// (`{ file, text }`): a call of `screen.update` outside the screen, and a
// module of the screen's folder besides its opener importing the screen.
function screenWriters(modules) {
  const found = [];
  for (const { file, text } of modules) {
    const name = rel(file);
    if (name !== screenModule && /\bscreen\s*\.\s*update\s*\(/.test(text)) found.push(`${name} calls screen.update`);
    if (!name.startsWith("screens/document/") || name === screenModule || name === screenOpener) continue;
    if (importsOf(file, text).some((next) => rel(next) === screenModule)) found.push(`${name} imports ${screenModule}`);
  }
  return found;
}

test("only the document screen changes its state, and no card imports it", () => {
  const modules = sourceFiles().map((file) => ({ file, text: readFileSync(file, "utf8") }));
  assert.deepEqual(screenWriters(modules), []);
  // The check sees each way round it, planted in a card and beside it.
  const planted = (name, text) => ({ file: resolve(srcDir, name), text });
  assert.deepEqual(screenWriters([
    planted("screens/document/docplanted.js", 'import { DocumentScreen } from "./docscreen.js";\n'),
    planted("screens/document/docother.js", "export const go = (screen) => screen.update({ readOnly: true });\n"),
    planted("widgets/planted.js", "screen .update({});\n"),
    planted(screenModule, "this.update({}); screen.update({});\n"),
    planted(screenOpener, 'import { DocumentScreen } from "./docscreen.js";\n'),
  ]), [
    "screens/document/docplanted.js imports screens/document/docscreen.js",
    "screens/document/docother.js calls screen.update",
    "widgets/planted.js calls screen.update",
  ]);
});
