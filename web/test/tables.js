// The real interface and label tables, read from disk for node's test runner
// (the page's build imports the same files).

import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const i18n = fileURLToPath(new URL("../../src/i18n/", import.meta.url));

export function readTable(relative) {
  return JSON.parse(readFileSync(i18n + relative, "utf8"));
}

export const interfaceTables = Object.fromEntries(["en", "ar", "es", "fr"].map((code) => [code, readTable(`${code}.json`)]));
export const labelTables = Object.fromEntries(["ar", "es", "fr"].map((code) => [code, readTable(`labels/${code}.json`)]));
