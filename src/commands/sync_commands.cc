/*
 * Adapts functions that compute their answers without the database to the signature the command
 * table expects. The three money commands hand the lock flag to a body and turn its error into a
 * CommandError; the others return what the called function gives.
 */
#include "commands/sync_commands.h"

#include "commands/licences.h"
#include "locale/language.h"
#include "model/builtin_layouts.h"
#include "model/layout_validation.h"
#include "money/currency.h"
#include "money/editor.h"
#include "model/labels.h"

namespace quorvane {

CommandResult<std::optional<std::uint8_t>> currency_digits_command(CommandContext& ctx, const std::string& code) {
  // The flag is passed on, not tested here, so the body decides what a locked program answers.
  auto r = currency_digits_body(ctx.state().locked, code);
  if (!r) return unexpected(CommandError::from(r.error()));
  // The result holds an optional of its own: a code the table lacks is a success with none inside,
  // not an error.
  return *r;
}

CommandResult<LineAmountsParse> parse_line_amounts_command(CommandContext& ctx, const std::string& currency,
                                                           const std::vector<LineAmountsText>& lines) {
  auto r = parse_line_amounts_body(ctx.state().locked, currency, lines);
  if (!r) return unexpected(CommandError::from(r.error()));
  // Moved, so a long list of rows is not copied on its way out.
  return std::move(r).value();
}

CommandResult<std::vector<LineAmountsText>> format_line_amounts_command(CommandContext& ctx,
                                                                        const std::string& currency,
                                                                        const std::vector<LineAmounts>& lines) {
  // The reverse of parse_line_amounts_command: amounts go in and editing texts come out, under the
  // same lock flag and currency code.
  auto r = format_line_amounts_body(ctx.state().locked, currency, lines);
  if (!r) return unexpected(CommandError::from(r.error()));
  return std::move(r).value();
}

CommandResult<std::string> system_locale_command(CommandContext& ctx) {
  return detect_system_language(ctx.system_locale());
}

CommandResult<Layout> preset_layout_command(CommandContext&, BuiltinType builtin, const std::optional<Paper>& paper,
                                            const std::optional<std::string>& lang) {
  // A missing paper is passed on as none, while a missing language is replaced by "en" here.
  return build_localized_builtin_layout(builtin, paper, lang ? std::string_view(*lang) : std::string_view("en"));
}

CommandResult<std::vector<LayoutIssue>> validate_layout_command(CommandContext&, const Layout& layout) {
  // Findings are the answer and not a failure: a layout with ten findings still returns a success,
  // holding ten entries.
  return validate_layout_blocks(layout);
}

CommandResult<PrintedFields> printed_fields_command(CommandContext&, const Layout& layout, Purpose purpose) {
  return printed_fields_of(layout, purpose);
}

CommandResult<LabelSet> label_set_command(CommandContext&, const std::string& lang) {
  return build_label_set(lang);
}

CommandResult<LicencesText> licences_text_command(CommandContext&) { return build_licences_text(); }

}  // namespace quorvane
