// The real interface and label tables and the page's own modules, read from
// disk for node's test runner (the page's build imports the same files).

import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { installBlockFields } from "../src/blockfields.js";

const i18n = fileURLToPath(new URL("../../src/i18n/", import.meta.url));

export function readTable(relative) {
  return JSON.parse(readFileSync(i18n + relative, "utf8"));
}

export const interfaceTables = Object.fromEntries(["en", "ar", "es", "fr"].map((code) => [code, readTable(`${code}.json`)]));
export const labelTables = Object.fromEntries(["ar", "es", "fr"].map((code) => [code, readTable(`labels/${code}.json`)]));

// The tokens, block fields and label keys of the typesetter, installed as the
// page installs them before any screen is drawn.
export const blockFields = JSON.parse(readFileSync(fileURLToPath(new URL("../../src/tokens/block_fields.json", import.meta.url)), "utf8"));
installBlockFields(blockFields);

export const srcDir = fileURLToPath(new URL("../src/", import.meta.url));

export function sourceFiles(dir = srcDir) {
  const files = [];
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) files.push(...sourceFiles(path));
    else if (name.endsWith(".js")) files.push(path);
  }
  return files;
}

