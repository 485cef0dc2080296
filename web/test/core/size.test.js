// The page's modules stay small enough to read whole: no function in
// web/src over 120 lines and no file over 400, save those named below with
// the reason they are kept longer.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import test from "node:test";

import { sourceFiles, srcDir } from "../tables.js";

const functionLimit = 120;
const fileLimit = 400;

// Files kept longer than the file limit, with the reason. The screens not
// yet split into cards are kept for now, until they are.
const longFilesKept = new Map([
  ["core/commands.generated.js", "written from the command table, never edited: a function and its answer's type per command, a typedef per record the answers hold"],
]);

// Functions kept longer than the function limit, as "file name" (an
// unnamed function by the name it is assigned to, or "anonymous"), with the
// reason.
const longFunctionsKept = new Map([
]);

const keywordsBeforeParen = new Set(["if", "for", "while", "switch", "catch", "with", "return", "typeof", "await"]);
// After these a slash starts a regular expression, not a division.
const beforeRegex = new Set([
  "(", ",", "=", ":", "[", "!", "&", "|", "?", "{", "}", ";", "+", "-", "*", "%", "<", ">", "~", "^", "=>",
  "return", "typeof", "case", "do", "else", "in", "of", "new", "delete", "void", "throw", "yield", "await",
]);

// The tokens that matter for finding functions: names, punctuation, and a
// placeholder for each string, template text, regular expression and
// comment skipped, each with its line. A plain scan, not a parser: enough
// for the page's own code.
function tokens(text) {
  const out = [];
  // The open braces of template substitutions, by depth of braces.
  const templateDepths = [];
  let depth = 0;
  let line = 1;
  let i = 0;
  const last = () => out[out.length - 1]?.text;
  const push = (tokenText, at = line) => out.push({ text: tokenText, line: at });
  const advance = (to) => {
    for (; i < to; i += 1) if (text[i] === "\n") line += 1;
  };
  // Reads template text from i (just past "`" or "}") to its closing "`" or
  // the next "${".
  const templateText = () => {
    let j = i;
    while (j < text.length && text[j] !== "`" && !(text[j] === "$" && text[j + 1] === "{")) j += text[j] === "\\" ? 2 : 1;
    if (text[j] === "`") {
      advance(j + 1);
    } else {
      advance(j + 2);
      depth += 1;
      templateDepths.push(depth);
    }
    push("`");
  };
  while (i < text.length) {
    const c = text[i];
    if (c === "\n" || c === " " || c === "\t" || c === "\r") {
      advance(i + 1);
    } else if (c === "/" && text[i + 1] === "/") {
      const end = text.indexOf("\n", i);
      advance(end < 0 ? text.length : end);
    } else if (c === "/" && text[i + 1] === "*") {
      advance(text.indexOf("*/", i + 2) + 2);
    } else if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < text.length && text[j] !== c) j += text[j] === "\\" ? 2 : 1;
      push("string");
      advance(j + 1);
    } else if (c === "`") {
      advance(i + 1);
      templateText();
    } else if (c === "/" && (out.length === 0 || beforeRegex.has(last()))) {
      let j = i + 1;
      let inClass = false;
      while (j < text.length && (inClass || text[j] !== "/")) {
        if (text[j] === "\\") j += 1;
        else if (text[j] === "[") inClass = true;
        else if (text[j] === "]") inClass = false;
        j += 1;
      }
      push("regex");
      advance(j + 1);
    } else if (/[A-Za-z_$]/u.test(c)) {
      const name = /^[\w$]+/u.exec(text.slice(i, i + 200))[0];
      push(name);
      advance(i + name.length);
    } else if (c === "=" && text[i + 1] === ">") {
      push("=>");
      advance(i + 2);
    } else if (c === "}" && templateDepths.at(-1) === depth) {
      templateDepths.pop();
      depth -= 1;
      advance(i + 1);
      templateText();
    } else {
      if (c === "{") depth += 1;
      if (c === "}") depth -= 1;
      push(c);
      advance(i + 1);
    }
  }
  return out;
}

const isName = (token) => token !== undefined && /^[A-Za-z_$][\w$]*$/u.test(token.text);

// The name a function's head gives it: the name before its parameters, or
// the name an arrow function is assigned to; "anonymous" when neither.
function nameBefore(list, at) {
  let k = at - 1;
  if (list[k]?.text === "async") k -= 1;
  if ((list[k]?.text === "=" || list[k]?.text === ":") && isName(list[k - 1])) return list[k - 1].text;
  return "anonymous";
}

// Every function of a module with the lines it spans, from its head to its
// closing brace; nested functions count in the ones around them too.
export function functionSpans(text) {
  const list = tokens(text);
  const spans = [];
  const open = [];
  // The index of the "(" that matches each ")" seen.
  const parens = [];
  const matching = new Map();
  for (let t = 0; t < list.length; t += 1) {
    const token = list[t].text;
    if (token === "(") parens.push(t);
    else if (token === ")") matching.set(t, parens.pop());
    if (token === "}") {
      const head = open.pop();
      if (head) spans.push({ name: head.name, line: head.line, lines: list[t].line - head.line + 1 });
      continue;
    }
    if (token !== "{") continue;
    const before = list[t - 1];
    let head = null;
    if (before?.text === "=>") {
      const params = list[t - 2]?.text === ")" ? matching.get(t - 2) : t - 2;
      head = { name: nameBefore(list, params), line: list[params]?.line ?? before.line };
    } else if (before?.text === ")") {
      const paren = matching.get(t - 1);
      const named = list[paren - 1];
      if (named?.text === "function" || (named?.text === "*" && list[paren - 2]?.text === "function")) {
        head = { name: nameBefore(list, paren - (named.text === "*" ? 2 : 1)), line: named.line };
      } else if (isName(named) && !keywordsBeforeParen.has(named.text)) {
        head = { name: named.text, line: named.line };
      }
    }
    open.push(head);
  }
  return spans;
}

test("the scan measures functions of every form and is not misled by texts", () => {
  const cases = [
    { text: "function a() {\n  return 1;\n}\n", spans: [["a", 1, 3]] },
    { text: "const b = async (x,\n  y) => {\n  f();\n};\n", spans: [["b", 1, 4]] },
    { text: "class C {\n  get d() {\n    return 1;\n  }\n}\n", spans: [["d", 2, 3]] },
    { text: "if (x) {\n  y();\n}\nfor (;;) {\n}\n", spans: [] },
    { text: "function e() {\n  const s = \"}\";\n  const r = /[}{]/u;\n  return `${`}`}{`;\n}\n", spans: [["e", 1, 5]] },
    { text: "function f() {\n  // }\n  /* { */\n  return a / b / c;\n}\n", spans: [["f", 1, 5]] },
    { text: "x.map((y) => {\n  return y;\n});\nconst g = function* () {\n};\n", spans: [["anonymous", 1, 3], ["g", 4, 2]] },
    { text: "function h() {\n  function i() {\n  }\n}\n", spans: [["i", 2, 2], ["h", 1, 4]] },
  ];
  for (const c of cases) {
    const found = functionSpans(c.text).map((span) => [span.name, span.line, span.lines]);
    assert.deepEqual(found, c.spans, c.text);
  }
});

test("no page module has a function or a file over its limit, save those kept longer", () => {
  const over = [];
  const keptSeen = new Set();
  for (const file of sourceFiles()) {
    const name = file.slice(srcDir.length);
    const text = readFileSync(file, "utf8");
    const lines = text.split("\n").length - (text.endsWith("\n") ? 1 : 0);
    if (lines > fileLimit) {
      if (longFilesKept.has(name)) keptSeen.add(name);
      else over.push(`${name}: ${lines} lines`);
    }
    for (const span of functionSpans(text)) {
      if (span.lines <= functionLimit) continue;
      const key = `${name} ${span.name}`;
      if (longFunctionsKept.has(key)) keptSeen.add(key);
      else over.push(`${name}:${span.line} ${span.name}: ${span.lines} lines`);
    }
  }
  assert.deepEqual(over, []);
  // An entry whose file or function came within its limit goes.
  const stale = [...longFilesKept.keys(), ...longFunctionsKept.keys()].filter((key) => !keptSeen.has(key));
  assert.deepEqual(stale, []);
});
