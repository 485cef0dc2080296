#pragma once
// The printed labels of documents in a label language: the names of the
// built-in kinds, the default labels of a block kind and the party headings
// that the built-in layouts set. English is the wording of the code itself;
// "ar", "es" and "fr" come from the document label tables. None of these
// fail: a language or key without a translation falls back to English.
// Safe to call from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "model/doctype.h"
#include "model/layout.h"
#include "model/layout_enums.h"

namespace quorvane {

// The translation of one label key (such as "type.invoice" or "band.footer")
// in the document label table of `lang`, or nothing. Only the exact codes
// "ar", "es" and "fr" have tables; any other language and any key missing
// from the table give nothing.
std::optional<std::string> label_table_lookup(std::string_view lang, std::string_view key);

// The label of a built-in kind: the translation of "type.<name>" in `lang`,
// else the English label ("Invoice", "Credit Note", ...).
std::string builtin_kind_label(BuiltinType kind, std::string_view lang);

// The default labels of a block kind in `lang`: the English defaults with
// every non-empty text replaced by its translation where the table has one.
// Entries with an empty text stay empty.
TextMap lookup_document_label(BlockKind kind, std::string_view lang);

// For the three party headings the built-in layouts set ("Supplier", "To",
// "Awarded to", matched exactly) their translation in `lang`, else the
// heading itself; nothing for any other text.
std::optional<std::string> party_heading_label(std::string_view heading, std::string_view lang);

}  // namespace quorvane
