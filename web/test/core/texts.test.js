// The interface tables as the page uses them: every key the page's code
// names exists in English, and the translations keep each language's
// punctuation. (The native tests hold the key sets and placeholders.)

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import test from "node:test";

import { nestPluralForms } from "../../src/core/text.js";
import { blockFields, interfaceTables, languageRegistry, sourceFiles, srcDir } from "../tables.js";

// Every key named as a literal by the page's code, with the file naming it.
function keyLiterals() {
  const literal = /\b(?:translate|rawText)\(\s*(?:"([^"\\]+)"|'([^'\\]+)'|`([^`\\$]+)`)/g;
  const out = [];
  for (const file of sourceFiles()) {
    const text = readFileSync(file, "utf8");
    for (const match of text.matchAll(literal)) {
      out.push({ file: file.slice(srcDir.length), key: match[1] ?? match[2] ?? match[3] });
    }
  }
  assert.ok(out.length > 0, "no translate call found: the pattern no longer matches the code");
  return out;
}

test("every key literal given to translate exists in English", () => {
  const english = interfaceTables.en;
  const missing = keyLiterals().filter(({ key }) => !Object.hasOwn(english, key));
  assert.deepEqual(missing, []);
});

// The draft form names a box's label and hint after its value, so a value
// given a box in the native table without its texts would show a key.
test("every value typed in a box has its label and hint in every language", () => {
  const faults = [];
  for (const { code } of languageRegistry) {
    for (const { name } of blockFields.boxes) {
      for (const key of [`document.field.${name}`, `document.hint.${name}`]) {
        if (typeof interfaceTables[code][key] !== "string") faults.push(`${code} lacks ${key}`);
      }
    }
  }
  assert.ok(blockFields.boxes.length > 0);
  assert.deepEqual(faults, []);
});

// The one English key that the Spanish table leaves to English.
const spanishGap = "document.hintPartyNameUnder";

test("every key literal given to translate shows in every language, a plural in each of its forms", () => {
  const english = interfaceTables.en;
  const faults = [];
  const codes = languageRegistry.map((row) => row.code).filter((code) => code !== "en");
  assert.ok(codes.length > 0);
  for (const code of codes) {
    const table = nestPluralForms(interfaceTables[code], english);
    const forms = new Intl.PluralRules(code).resolvedOptions().pluralCategories;
    for (const { file, key } of keyLiterals()) {
      if (!Object.hasOwn(english, key) || (code === "es" && key === spanishGap)) continue;
      if (!Object.hasOwn(table, key)) {
        faults.push(`${code} lacks ${key} (${file})`);
      } else if (typeof english[key] === "object") {
        for (const form of forms) {
          if (typeof table[key]?.[form] !== "string") faults.push(`${code} lacks ${key}.${form} (${file})`);
        }
      }
    }
  }
  assert.deepEqual(faults, []);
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
