// The module the page build makes from the language registry (see
// languageTablesModule in scripts/build.mjs), described for the type check.
declare module "quorvane:language-tables" {
  /** One row of src/locale/languages.json. */
  export interface LanguageRow {
    code: string;
    name: string;
    direction: "ltr" | "rtl";
    script: string;
    space_before_colon_and_percent: boolean;
    interface_table: string;
    label_table: string | null;
  }
  export const languageRegistry: LanguageRow[];
  /** Each language's interface texts by key, by language code. */
  export const interfaceTables: Record<string, Record<string, string>>;
  /** The document label texts by key, for the languages that have a label table. */
  export const labelTables: Record<string, Record<string, string>>;
}
