// The page says a refusal by its kind and its detail, never by the back
// end's words: those may change with no sentence of the page noticing, and
// the same words in a file name or a framework text would be said wrong. A
// module that tests an error's message (or a text made from it) with a
// string method, a regular expression or a comparison fails here.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { relative } from "node:path";
import { sourceFiles, srcDir } from "../tables.js";

const stringTests = "startsWith|endsWith|includes|slice|substring|substr|indexOf|lastIndexOf|match|matchAll|search|split|charAt|at";
// An error's words: its message, or a text the page made of it.
const messageOf = String.raw`\??\.message\b`;
const madeOfMessage = String.raw`(?:\b(?:const|let|var)\s+(\w+)\s*=[^;\n]*(?:\.message\b|\berrorText\())`;

function withoutComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, "").replace(/(^|[^:"'`\\])\/\/.*$/gm, "$1");
}

// Each place in `source` that tests an error's words, as the line it is on.
// A name made of an error's words counts within its own function (from the
// line that makes it to the next top-level function).
export function wordTests(source) {
  const chunks = withoutComments(source).split(/\n(?=(?:export\s+)?(?:async\s+)?function\b|(?:export\s+)?const\s+\w+\s*=\s*(?:async\s*)?\()/);
  return chunks.flatMap(chunkWordTests);
}

function chunkWordTests(text) {
  const names = [...text.matchAll(new RegExp(madeOfMessage, "g"))].map((m) => m[1]);
  const words = names.length ? String.raw`(?:${messageOf}|\b(?:${names.join("|")})\b)` : messageOf;
  const patterns = [
    // error.message.startsWith(...), String(error.message ?? x).slice(...)
    new RegExp(String.raw`${words}(?:\s*(?:\?\?|\|\|)\s*[\w?.]+)?\s*\)*\s*\??\.\s*(?:${stringTests})\s*\(`),
    // /^list:/.test(error.message), pattern.exec(String(text))
    new RegExp(String.raw`\.(?:test|exec)\s*\([^)\n]*${words}`),
    // error.message === "words", words === error.message
    new RegExp(String.raw`(?<!typeof\s+[\w?.]*)${words}\s*[!=]==?(?!\s*["'\x60](?:string|undefined)["'\x60])`),
    new RegExp(String.raw`[!=]==?\s*[\w?.]*${words}`),
    // a switch on the words
    new RegExp(String.raw`switch\s*\([^)\n]*${words}`),
  ];
  return text
    .split("\n")
    .filter((line) => patterns.some((p) => p.test(line)))
    .map((line) => line.trim());
}

test("no page module chooses what to say by an error's words", () => {
  const faults = sourceFiles().flatMap((file) =>
    wordTests(readFileSync(file, "utf8")).map((line) => `${relative(srcDir, file)}: ${line}`),
  );
  assert.deepEqual(faults, []);
});

test("the check finds the word tests it is for and passes what only shows or types them", () => {
  const found = [
    `if (String(error.message).includes("decimal places")) return places();`,
    `if (error?.message?.startsWith("stored; then: ")) return;`,
    `const rest = String(error?.message ?? error).slice(prefix.length);`,
    `const m = /^list:([a-z-]+)$/u.exec(error.message);`,
    `const known = reasons.find(([words]) => words === error.message);`,
    `if (error.message === "refused: locked") return locked();`,
    `const text = errorText(error);\nif (text.startsWith("InvalidTransition")) return x;`,
    `const said = String(failure.message ?? "");\nswitch (said) { default: }`,
  ];
  for (const source of found) assert.notDeepEqual(wordTests(source), [], source);
  const passed = [
    `if (typeof error.message === "string") return fileErrorText(error.message);`,
    `return translate("payments.amountError", { message: error.message });`,
    `const text = errorText(error);\nreturn text;`,
    `// a comment may say error.message.startsWith("x")`,
    `if (error.detail?.reason === "payments_exist") return said;`,
  ];
  for (const source of passed) assert.deepEqual(wordTests(source), [], source);
});
