// The real interface and label tables and the page's own modules, read from
// disk for node's test runner (the page's build imports the same files).

import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const i18n = fileURLToPath(new URL("../../src/i18n/", import.meta.url));

export function readTable(relative) {
  return JSON.parse(readFileSync(i18n + relative, "utf8"));
}

export const interfaceTables = Object.fromEntries(["en", "ar", "es", "fr"].map((code) => [code, readTable(`${code}.json`)]));
export const labelTables = Object.fromEntries(["ar", "es", "fr"].map((code) => [code, readTable(`labels/${code}.json`)]));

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

