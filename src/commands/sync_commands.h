#pragma once
// The synchronous commands answered on the main thread without the
// database: each reads at most the lock flag and its arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command.h"
#include "commands/licences.h"
#include "json/args.h"
#include "model/doctype.h"
#include "model/labels.h"
#include "model/layout.h"
#include "model/layout_issue.h"
#include "model/printed_fields.h"
#include "money/records.h"

namespace quorvane {

// `currency_digits` (code): the currency's number of minor-unit decimals,
// or none (answered as null) for a code the table lacks; compared
// ASCII-case-insensitively and whole.
CommandResult<std::optional<std::uint8_t>> currency_digits_command(CommandContext& ctx, const std::string& code);

// `parse_line_amounts` (currency, lines): the typed rows read in the
// currency's scales. A row that does not read adds its errors to the answer
// and fails nothing; a currency the table lacks fails with "unknown currency
// code: {}", the code as passed.
CommandResult<LineAmountsParse> parse_line_amounts_command(CommandContext& ctx, const std::string& currency,
                                                           const std::vector<LineAmountsText>& lines);

// `format_line_amounts` (currency, lines): the editing text of each row, in
// request order; "unknown currency code: {}" for a code the table lacks.
CommandResult<std::vector<LineAmountsText>> format_line_amounts_command(CommandContext& ctx,
                                                                        const std::string& currency,
                                                                        const std::vector<LineAmounts>& lines);

// `system_locale` (): the system's interface language as a lower-case code
// of two or three letters, "en" when none can be had. Never fails; answers
// while locked.
CommandResult<std::string> system_locale_command(CommandContext& ctx);

// `preset_layout` (builtin, paper or none, lang or none): the built-in layout
// of the kind, localized for `lang` ("en" when none is given). Without a
// paper the layout carries none and prints on the profile's paper, which is
// what a new type and the type screen's built-in layouts want.
CommandResult<Layout> preset_layout_command(CommandContext& ctx, BuiltinType builtin, const std::optional<Paper>& paper,
                                            const std::optional<std::string>& lang);

// `validate_layout` (layout): the findings of the layout check, in the order
// the check gives them (empty when it finds nothing). The layout is neither
// changed nor stored.
CommandResult<std::vector<LayoutIssue>> validate_layout_command(CommandContext& ctx, const Layout& layout);

// `printed_fields` (layout, purpose): which of the document values the
// draft form types in a box, by name, and whether a signature the layout
// prints for a document of `purpose` (model/printed_fields.h), the rule by
// which a copy keeps them and a list lists them, for the page to show the
// same.
CommandResult<PrintedFields> printed_fields_command(CommandContext& ctx, const Layout& layout, Purpose purpose);

// `label_set` (lang): every document label in `lang`, kept as given; a
// language without a table answers English texts.
CommandResult<LabelSet> label_set_command(CommandContext& ctx, const std::string& lang);

// `licences_text` (): the fonts' licence, the font book's family names and
// the shipped libraries' notices.
CommandResult<LicencesText> licences_text_command(CommandContext& ctx);

// An argument read by a decoder of its own (the model's argument readers,
// which apply checks beyond the JSON form), for the table:
//   sync_command("validate_layout", validate_layout_command,
//                decoded_arg("layout", decode_validate_layout_arg))
template <class T>
struct DecodedArg {
  using value_type = T;
  std::string_view key;
  json::JsonResult<T> (*read)(const json::Args&);
  json::JsonResult<T> decode(const json::Args& args) const { return read(args); }
};

template <class T>
constexpr DecodedArg<T> decoded_arg(std::string_view key, json::JsonResult<T> (*read)(const json::Args&)) {
  return {key, read};
}

}  // namespace quorvane
