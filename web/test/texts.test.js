// The interface tables as the page uses them: every key the page's code
// names exists in English, and the translations keep each language's
// punctuation. (The native tests hold the key sets and placeholders.)

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import test from "node:test";

import { interfaceTables, sourceFiles, srcDir } from "./tables.js";

test("every key literal given to translate exists in English", () => {
  const english = interfaceTables.en;
  const literal = /\b(?:translate|rawText)\(\s*(?:"([^"\\]+)"|'([^'\\]+)'|`([^`\\$]+)`)/g;
  const missing = [];
  let seen = 0;
  for (const file of sourceFiles()) {
    const text = readFileSync(file, "utf8");
    for (const match of text.matchAll(literal)) {
      const key = match[1] ?? match[2] ?? match[3];
      seen += 1;
      if (!Object.hasOwn(english, key)) missing.push(`${file.slice(srcDir.length)}: ${key}`);
    }
  }
  assert.ok(seen > 0, "no translate call found: the pattern no longer matches the code");
  assert.deepEqual(missing, []);
});

// The native texts are quoted as they stand and are left out.
function pageTexts(code) {
  const out = [];
  for (const [key, value] of Object.entries(interfaceTables[code])) {
    if (!key.startsWith("native.") && typeof value === "string") out.push([key, value]);
  }
  return out;
}

test("French texts use French spacing and apostrophes", () => {
  const faults = [];
  for (const [key, text] of pageTexts("fr")) {
    if (/[^\u00a0]:(\s|$)/u.test(text)) faults.push(`${key}: a colon needs a no-break space before it`);
    if (/[^\u202f][;?!](\s|$)/u.test(text)) faults.push(`${key}: ; ? ! need a narrow no-break space before them`);
    if (/'/u.test(text)) faults.push(`${key}: the apostrophe is \u2019`);
    if (/\s\u2019/u.test(text)) faults.push(`${key}: a space before an apostrophe`);
  }
  assert.deepEqual(faults, []);
});

test("Spanish questions and exclamations open with ¿ and ¡", () => {
  const faults = [];
  for (const [key, text] of pageTexts("es")) {
    if (text.includes("?") && !text.includes("¿")) faults.push(`${key}: ? without ¿`);
    if (text.includes("!") && !text.includes("¡")) faults.push(`${key}: ! without ¡`);
  }
  assert.deepEqual(faults, []);
});

test("Arabic texts use the Arabic comma, semicolon and question mark", () => {
  const faults = [];
  for (const [key, text] of pageTexts("ar")) {
    if (/[,;?]/u.test(text)) faults.push(`${key}: Latin punctuation`);
  }
  assert.deepEqual(faults, []);
});
