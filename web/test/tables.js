// The language registry, the real interface and label tables and the page's
// own modules, read from disk for node's test runner (the page's build
// imports the same files). Importing this module installs the registry.

import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

import { installBlockFields } from "../src/core/blockfields.js";
import { installLanguages } from "../src/core/languages.js";

const root = fileURLToPath(new URL("../../", import.meta.url));
const i18n = root + "src/i18n/";

export function readTable(relative) {
  return JSON.parse(readFileSync(i18n + relative, "utf8"));
}

const readJson = (relative) => JSON.parse(readFileSync(root + relative, "utf8"));

export const languageRegistry = readJson("src/locale/languages.json");
installLanguages(languageRegistry);

export const interfaceTables = Object.fromEntries(
  languageRegistry.map((row) => [row.code, readJson(row.interface_table)]));
export const labelTables = Object.fromEntries(
  languageRegistry.filter((row) => row.label_table).map((row) => [row.code, readJson(row.label_table)]));

// The tokens, block fields and label keys of the typesetter, installed as the
// page installs them before any screen is drawn.
export const blockFields = readJson("src/tokens/block_fields.json");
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

