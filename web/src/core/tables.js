// The language registry, the interface tables and the document label tables,
// imported from the files the native side compiles in, so both sides always
// read one text; and the tokens and block fields the typesetter knows,
// written from its tables into src/tokens/block_fields.json. The build makes
// the module "quorvane:language-tables" from the registry (scripts/build.mjs):
// it imports every table the registry names, so a new language needs no line
// here.

import { interfaceTables, labelTables, languageRegistry } from "quorvane:language-tables";
import blockFields from "../../../src/tokens/block_fields.json";
import { installBlockFields } from "./blockfields.js";
import { installKindNames } from "./kinds.js";
import { installLanguages } from "./languages.js";
import { installTables } from "./text.js";

installLanguages(languageRegistry);
installTables(interfaceTables);
installBlockFields(blockFields);
installKindNames(labelTables);
