#pragma once
// The words printed on documents in each registered language but English
// (the label tables the language registry names), chosen by a layout's label
// language (independent of the interface language). English has no table: when a lookup gives nothing the caller prints its own English
// wording. Texts are returned as stored: "{{page}}"-style tokens and
// "{issuer}"-style placeholders are left for the caller to resolve.
//
// Each table is compiled in and parsed on its first use (other threads wait
// for that), then only read. A table that does not parse stops the process
// with "src/i18n/labels/<lang>.json is a flat string table".

#include <optional>
#include <string_view>

#include "i18n/text_table.h"

namespace quorvane {

// The label table of a registered language ("fr", "es", "ar"); null for
// English and for any other code.
const FlatTextTable* builtin_label_table(std::string_view lang);

// The text of `key` in the label table of `lang` (borrowed, valid for the life
// of the process), or nothing for a language without a table ("en" included)
// or a key the table lacks. No fallback, no filling.
std::optional<std::string_view> lookup_label_translation(std::string_view lang,
                                                         std::string_view key);

}  // namespace quorvane
