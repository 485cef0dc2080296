import assert from "node:assert/strict";
import test from "node:test";

import {
  installTables,
  languageOptions,
  liveLabelPairs,
  liveTexts,
  nestPluralForms,
  normaliseLanguageChoice,
  primaryLanguageSubtag,
  rawText,
  resolveLanguage,
  setCurrentLanguage,
  textDirection,
  translate,
} from "../../src/core/text.js";
import { interfaceTables } from "../tables.js";

const english = {
  "shell.hint.other": "a text of its own",
  "batch.warned": { one: "one warning", other: "{count} warnings" },
  "batch.issued": { one: "Issued {count} document.", other: "Issued {count} documents." },
  "only.english": "Hello {name}",
  "party.line": "Party {name} owes {count}",
};

const small = {
  en: english,
  ar: {
    "batch.issued.zero": "zero {count}",
    "batch.issued.one": "one {count}",
    "batch.issued.two": "two {count}",
    "batch.issued.few": "few {count}",
    "batch.issued.many": "many {count}",
    "batch.issued.other": "other {count}",
    "shell.hint.other": "نص",
    "batch.warned.few": "no other form, so dropped",
  },
  fr: { "batch.issued.one": "un", "batch.issued.many": "beaucoup" },
};

test("nestPluralForms folds only keys whose English base is plural, and only with an other form", () => {
  const folded = nestPluralForms(small.ar, english);
  assert.deepEqual(folded["batch.issued"], {
    zero: "zero {count}", one: "one {count}", two: "two {count}",
    few: "few {count}", many: "many {count}", other: "other {count}",
  });
  // A real key ending in a category word stays a text.
  assert.equal(folded["shell.hint.other"], "نص");
  // "batch.warned" has English plural forms, but the Arabic ones lack "other".
  assert.equal(Object.hasOwn(folded, "batch.warned"), false);
  assert.equal(Object.hasOwn(folded, "batch.warned.few"), false);
  assert.equal(Object.hasOwn(nestPluralForms(small.fr, english), "batch.issued"), false);
});

test("translate picks the Arabic plural category for each count", () => {
  installTables(small);
  setCurrentLanguage("ar");
  const cases = [[0, "zero"], [1, "one"], [2, "two"], [5, "few"], [11, "many"], [100, "other"], ["3", "few"], [Number.NaN, "other"]];
  for (const [count, form] of cases) {
    assert.equal(translate("batch.issued", { count }), `${form} ${count}`, `count ${count}`);
  }
  assert.equal(translate("batch.issued"), "other {count}");
  setCurrentLanguage("en");
  assert.equal(translate("batch.issued", { count: 0 }), "Issued 0 documents.");
  assert.equal(translate("batch.issued", { count: 1 }), "Issued 1 document.");
});

test("translate falls back to English, then to the key, and fills each placeholder once", () => {
  installTables(small);
  setCurrentLanguage("ar");
  assert.equal(translate("only.english", { name: "Zed" }), "Hello Zed");
  assert.equal(translate("no.such.{key}", { key: "x" }), "no.such.{key}");
  // A value that reads like a placeholder is inserted as it stands.
  assert.equal(translate("party.line", { name: "{count}", count: 3 }), "Party {count} owes 3");
  // Only own members fill: nothing comes from the prototype chain.
  assert.equal(translate("only.english", Object.create({ name: "inherited" })), "Hello {name}");
  assert.equal(translate("only.english"), "Hello {name}");
  setCurrentLanguage("en");
});

test("rawText answers plain texts only, and live texts follow the language", () => {
  installTables(small);
  setCurrentLanguage("en");
  assert.equal(rawText("only.english"), "Hello {name}");
  assert.equal(rawText("batch.issued"), undefined);
  assert.equal(rawText("nothing"), undefined);
  const live = liveTexts({ hint: "shell.hint.other" });
  const pairs = liveLabelPairs([["x", "shell.hint.other"]]);
  assert.equal(live.hint, "a text of its own");
  setCurrentLanguage("ar");
  assert.equal(live.hint, "نص");
  assert.equal(pairs[0][0], "x");
  assert.equal(pairs[0][1], "نص");
  setCurrentLanguage("en");
});

test("the real tables: English 0 takes other, Arabic and French their own forms", () => {
  installTables(interfaceTables);
  setCurrentLanguage("en");
  assert.equal(translate("a11y.preview.pages", { count: 0 }), "0 pages.");
  assert.equal(translate("a11y.preview.pages", { count: 1 }), "One page.");
  setCurrentLanguage("ar");
  const forms = [0, 1, 2, 5, 11, 100].map((count) => translate("a11y.preview.pages", { count }));
  assert.deepEqual(forms, ["لا توجد صفحات.", "صفحة واحدة.", "صفحتان.", "5 صفحات.", "11 صفحة.", "100 صفحة."]);
  setCurrentLanguage("fr");
  assert.equal(translate("a11y.preview.pages", { count: 0 }), "0 page.");
  assert.equal(translate("a11y.preview.pages", { count: 1000000 }), "1000000 de pages.");
  setCurrentLanguage("en");
});

test("language choice: subtags, normalising, resolving and direction", () => {
  const subtags = [
    ["ar_AE", "ar"], [" FR-ca ", "fr"], ["pt-BR", "pt"], ["zh-Hant", "zh"], ["", ""],
    ["en.UTF-8", "en"], ["de@euro", "de"], ["x", ""], ["toolong", ""], [null, ""], ["e1", ""],
  ];
  for (const [tag, want] of subtags) assert.equal(primaryLanguageSubtag(tag), want, String(tag));
  for (const [value, want] of [["fr", "fr"], ["EN", "system"], ["de", "system"], [null, "system"], ["system", "system"]]) {
    assert.equal(normaliseLanguageChoice(value), want, String(value));
  }
  const resolved = [
    ["system", "ar_AE", "ar"], ["system", "pt-BR", "en"], ["system", "zh-Hant", "en"],
    ["system", "", "en"], ["es", "ar_AE", "es"],
  ];
  for (const [choice, tag, want] of resolved) assert.equal(resolveLanguage(choice, tag), want, `${choice} ${tag}`);
  assert.equal(textDirection("ar"), "rtl");
  assert.equal(textDirection("fr"), "ltr");
});

test("languageOptions puts the followed system language first", () => {
  const options = languageOptions("EN", "es-MX", (name) => `Follow system (${name})`);
  assert.deepEqual(options.map((o) => [o.value, o.label, o.selected]), [
    ["system", "Follow system (Español)", true],
    ["en", "English", false],
    ["ar", "العربية", false],
    ["es", "Español", false],
    ["fr", "Français", false],
  ]);
  assert.deepEqual(languageOptions("fr", "", (n) => n).filter((o) => o.selected).map((o) => o.value), ["fr"]);
});
