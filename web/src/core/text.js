// The interface texts: the four tables, their lookup with placeholders and
// plural forms, and the choice of language. Nothing here touches the
// document or the back end, so it runs unchanged under node's test runner.

import { languageCodes, languageDirection, languageOf, languages } from "./languages.js";

export const pluralCategories = ["zero", "one", "two", "few", "many", "other"];

// A translated table is folded the first time it is used, so the start
// pays only for the language it shows.
const tables = new Map();
const unfolded = new Map();
// The text tables are the page's: installed once, the same for every screen.
let english = {};

function tableOf(code) {
  if (!tables.has(code) && unfolded.has(code)) {
    const table = unfolded.get(code)();
    if (table) tables.set(code, nestPluralForms(table, english));
    unfolded.delete(code);
  }
  return tables.get(code);
}

// The translated tables keep their plural texts as flat keys
// ("batch.issued.few"); they are folded into objects like the English ones.
// A key only folds when English holds its base as a plural object, so a real
// key whose last segment happens to be a category word stays a text.
export function nestPluralForms(table, englishTable) {
  const out = {};
  const plurals = new Map();
  for (const [key, value] of Object.entries(table)) {
    const dot = key.lastIndexOf(".");
    const category = dot < 0 ? "" : key.slice(dot + 1);
    const base = dot < 0 ? "" : key.slice(0, dot);
    const englishBase = Object.hasOwn(englishTable, base) ? englishTable[base] : undefined;
    if (pluralCategories.includes(category) && isPluralObject(englishBase)) {
      if (!plurals.has(base)) plurals.set(base, {});
      plurals.get(base)[category] = value;
    } else {
      out[key] = value;
    }
  }
  for (const [base, forms] of plurals) {
    if (Object.hasOwn(forms, "other")) out[base] = forms;
  }
  return out;
}

function isPluralObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

// Called once with the tables the build imports (and by tests with the same
// files read from disk). A translated table is read from `source` only when
// first used, since the build's tables are parsed when read.
export function installTables(source) {
  english = source.en;
  tables.clear();
  unfolded.clear();
  tables.set("en", english);
  for (const code of languageCodes) {
    if (code !== "en" && Object.hasOwn(source, code)) unfolded.set(code, () => source[code]);
  }
}

export function languageTable(code) {
  return tableOf(code);
}

// The interface language is the page's, not a screen's.
let current = "en";

export function currentLanguage() {
  return current;
}

// Only a language with a table can become current.
export function setCurrentLanguage(code) {
  if (tables.has(code) || unfolded.has(code)) current = code;
  return current;
}

const pluralRules = new Map();

function pluralCategory(lang, count) {
  if (!pluralRules.has(lang)) pluralRules.set(lang, new Intl.PluralRules(lang));
  return pluralRules.get(lang).select(count);
}

// One pass over the text: a value that itself reads like a placeholder
// ("{count}" inside a party name) is inserted as it stands and never filled.
function fill(text, params) {
  if (params === null || typeof params !== "object") return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, name) =>
    Object.hasOwn(params, name) ? String(params[name]) : whole,
  );
}

function format(entry, lang, params) {
  if (typeof entry === "string") return fill(entry, params);
  if (!isPluralObject(entry)) return String(entry);
  const raw = params && typeof params === "object" ? params.count : undefined;
  const count = typeof raw === "number" ? raw : Number(raw);
  let form = entry.other;
  if (Number.isFinite(count)) {
    const category = pluralCategory(lang, count);
    if (Object.hasOwn(entry, category)) form = entry[category];
  }
  return typeof form === "string" ? fill(form, params) : String(form);
}

export function translate(key, params) {
  const table = tableOf(current);
  if (table && Object.hasOwn(table, key)) return format(table[key], current, params);
  if (Object.hasOwn(english, key)) return format(english[key], "en", params);
  return key;
}

// Items joined as the language joins a list ("a, b and c").
export function listText(items) {
  const parts = items.map(String);
  if (typeof Intl.ListFormat !== "function") return parts.join(", ");
  return new Intl.ListFormat(current, { type: "conjunction" }).format(parts);
}

// The system's own words for a failed file call ("No such file or
// directory (os error 2)") become a phrase a person reads; an error the
// table does not know keeps its words without the code.
const fileErrorKeys = new Map([
  [2, "fileError.notFound"], [13, "fileError.denied"], [1, "fileError.denied"], [28, "fileError.full"],
  [30, "fileError.readOnly"], [17, "fileError.exists"], [21, "fileError.isFolder"], [20, "fileError.notFolder"],
  [36, "fileError.tooLong"], [16, "fileError.busy"], [26, "fileError.busy"],
]);

export function fileErrorText(text) {
  return String(text ?? "").replace(/([^:;()]*?)\s*\(os error (\d+)\)/g, (whole, words, code) => {
    const key = fileErrorKeys.get(Number(code));
    const lead = words.match(/^\s*/)[0];
    return key ? lead + translate(key) : words;
  });
}

export function rawText(key) {
  const table = tableOf(current);
  const entry = table && Object.hasOwn(table, key) ? table[key] : Object.hasOwn(english, key) ? english[key] : undefined;
  return typeof entry === "string" ? entry : undefined;
}

// Label tables built once still follow a later change of language, because
// each read goes through translate again.
export function liveTexts(names) {
  const out = {};
  for (const [name, key] of Object.entries(names)) {
    Object.defineProperty(out, name, { enumerable: true, get: () => translate(key) });
  }
  return out;
}

export function liveLabelPairs(pairs) {
  return pairs.map(([value, key]) => {
    const pair = [value];
    Object.defineProperty(pair, 1, { enumerable: true, get: () => translate(key) });
    return pair;
  });
}

// ------------------------------------------------------------- languages

export function primaryLanguageSubtag(tag) {
  const primary = String(tag ?? "").trim().toLowerCase().split(/[-_.@]/)[0];
  return /^[a-z]{2,3}$/.test(primary) ? primary : "";
}

export function normaliseLanguageChoice(value) {
  return languageCodes.includes(value) ? value : "system";
}

export function resolveLanguage(choice, systemTag) {
  if (choice !== "system" && languageCodes.includes(choice)) return choice;
  const primary = primaryLanguageSubtag(systemTag);
  return languageCodes.includes(primary) ? primary : "en";
}

export function textDirection(lang) {
  return languageDirection(primaryLanguageSubtag(lang));
}

export function nativeLanguageName(code) {
  return languageOf(code)?.name ?? code;
}

export function languageOptions(choice, systemTag, labelFor) {
  const chosen = normaliseLanguageChoice(choice);
  const followed = resolveLanguage("system", systemTag);
  return [
    { value: "system", label: labelFor(nativeLanguageName(followed)), selected: chosen === "system" },
    ...languages.map(({ code, name }) => ({ value: code, label: name, selected: chosen === code })),
  ];
}
