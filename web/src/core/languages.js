// The interface languages: code, name in itself, reading direction, script
// ("Latn", "Arab") and tables, as the one registry both sides read says (src/locale/languages.json;
// English first, in the order of every language picker). The page's build
// hands the registry over with the tables (tables.js), node's tests from disk
// (test/tables.js); the lists below are filled in place then, so every module
// that imported them sees the registry, and they are empty before.

export const languages = [];
export const languageCodes = [];
// The languages with a document label table: every one but English, whose
// labels are the code's own.
export const labelTableLanguages = [];

export function installLanguages(registry) {
  const rows = registry.map((row) => Object.freeze({
    code: row.code,
    name: row.name,
    direction: row.direction === "rtl" ? "rtl" : "ltr",
    script: row.script,
    spaceBeforeColonAndPercent: row.space_before_colon_and_percent === true,
    interfaceTable: row.interface_table,
    labelTable: row.label_table ?? null,
  }));
  languages.splice(0, languages.length, ...rows);
  languageCodes.splice(0, languageCodes.length, ...rows.map((row) => row.code));
  labelTableLanguages.splice(0, labelTableLanguages.length,
    ...rows.filter((row) => row.labelTable !== null).map((row) => row.code));
}

export function languageOf(code) {
  return languages.find((row) => row.code === code);
}

// "rtl" for a registered right-to-left language, else "ltr".
export function languageDirection(code) {
  return languageOf(code)?.direction ?? "ltr";
}

// True where the language's typography puts a no-break space before a
// colon or a percent sign (French).
export function spacesBeforePercent(code) {
  return languageOf(code)?.spaceBeforeColonAndPercent === true;
}

// True for a registered language written in the Arabic script.
export function writtenInArabicScript(code) {
  return languageOf(code)?.script === "Arab";
}
