// The interface tables and the document label tables, imported from the
// tables the native side compiles in, so both sides always read one text;
// and the tokens and block fields the typesetter knows, written from its
// tables into src/tokens/block_fields.json.

import en from "../../src/i18n/en.json";
import ar from "../../src/i18n/ar.json";
import es from "../../src/i18n/es.json";
import fr from "../../src/i18n/fr.json";
import arLabels from "../../src/i18n/labels/ar.json";
import esLabels from "../../src/i18n/labels/es.json";
import frLabels from "../../src/i18n/labels/fr.json";
import blockFields from "../../src/tokens/block_fields.json";
import { installBlockFields } from "./blockfields.js";
import { installKindNames } from "./kinds.js";
import { installTables } from "./text.js";

installTables({ en, ar, es, fr });
installBlockFields(blockFields);
installKindNames({ ar: arLabels, es: esLabels, fr: frLabels });
