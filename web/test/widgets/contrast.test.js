// Contrast computed from the style sheet itself: axe checks text on the
// page, not the borders that show where a field or a card is, nor text that
// a rule fades with opacity in a state it never saw.

import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

const sheet = readFileSync(new URL("../../src/style.css", import.meta.url), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");

function tokens(block) {
  return Object.fromEntries([...block.matchAll(/--([a-z-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}
const light = tokens(sheet.slice(sheet.indexOf(":root {"), sheet.indexOf("}", sheet.indexOf(":root {"))));
const darkStart = sheet.indexOf(":root {", sheet.indexOf("prefers-color-scheme: dark"));
const dark = { ...light, ...tokens(sheet.slice(darkStart, sheet.indexOf("}", darkStart))) };

function luminance(hex) {
  let h = hex.replace("#", "");
  if (h.length === 3) h = [...h].map((c) => c + c).join("");
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16) / 255)
    .map((c) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
export function contrast(a, b) {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

// The rule whose selector list is exactly `selector`.
function rule(selector) {
  const escaped = selector.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const m = sheet.match(new RegExp(`(^|\\n)${escaped}\\s*\\{([^}]*)\\}`));
  assert.ok(m, `the sheet has a rule for ${selector}`);
  return m[2];
}

test("borders of fields, buttons and cards stand out 3:1 from the surfaces they sit on, in both schemes", () => {
  for (const [scheme, t] of [["light", light], ["dark", dark]]) {
    for (const surface of ["color-surface", "color-bg", "color-surface-hover"]) {
      const ratio = contrast(t["color-border"], t[surface]);
      assert.ok(ratio >= 3, `${scheme}: border on ${surface} is ${ratio.toFixed(2)}:1`);
    }
  }
});

test("muted text, placeholders included, reads 4.5:1 on every surface, and no caption is faded by opacity", () => {
  for (const [scheme, t] of [["light", light], ["dark", dark]]) {
    for (const surface of ["color-surface", "color-bg", "color-sidebar-bg", "color-surface-hover", "color-surface-selected"]) {
      const ratio = contrast(t["color-text-muted"], t[surface]);
      assert.ok(ratio >= 4.5, `${scheme}: muted text on ${surface} is ${ratio.toFixed(2)}:1`);
    }
  }
  for (const selector of [".note", ".field > span", ".version", "h3", "::placeholder"]) {
    const body = rule(selector);
    assert.match(body, /color:\s*var\(--color-text-muted\)/, selector);
    assert.doesNotMatch(body, /opacity:\s*(?!1\b)[.\d]+/, `${selector} is not faded`);
  }
  assert.doesNotMatch(rule(".tagline"), /opacity/);
});
