// User text reaches the page only through textContent, value or attributes:
// no page module may hand a string to the HTML parser.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import test from "node:test";

import { sourceFiles, srcDir } from "../tables.js";

// Files allowed to parse markup, each with the reason.
const allowed = new Map([
  // The typeset pages come from the back end as SVG text. They are parsed as
  // an XML document of their own (never as HTML), scrubbed of scripts,
  // foreign content, handlers and outside links, and imported.
  ["widgets/preview.js", "typeset pages: SVG parsed apart, scrubbed, then imported"],
]);

const parsers = [
  /\binnerHTML\b/, /\bouterHTML\b/, /\binsertAdjacentHTML\b/, /\bdocument\s*\.\s*write(ln)?\b/,
  /\bDOMParser\b/, /\bcreateContextualFragment\b/,
];

export function markupParsers(text) {
  return parsers.filter((pattern) => pattern.test(text)).map((pattern) => pattern.source);
}

test("the check finds each way into the HTML parser", () => {
  const samples = [
    "el.innerHTML = name", "el.outerHTML=x", "el.insertAdjacentHTML('beforeend', x)", "document.write(x)",
    "document . writeln(x)", "new DOMParser()", "range.createContextualFragment(x)",
  ];
  for (const sample of samples) assert.equal(markupParsers(sample).length, 1, sample);
  assert.deepEqual(markupParsers("el.textContent = name; input.value = x; el.setAttribute('title', t)"), []);
});

test("no page module parses markup", () => {
  const found = [];
  for (const file of sourceFiles()) {
    const name = file.slice(srcDir.length);
    if (allowed.has(name)) continue;
    const hits = markupParsers(readFileSync(file, "utf8"));
    if (hits.length) found.push(`${name}: ${hits.join(", ")}`);
  }
  assert.deepEqual(found, []);
});
