#include "commands/sync_commands.h"

#include "locale/language.h"
#include "money/currency.h"
#include "money/editor.h"

namespace quorvane {

CommandResult<std::optional<std::uint8_t>> currency_digits_command(CommandContext& ctx, const std::string& code) {
  auto r = currency_digits_body(ctx.state().locked, code);
  if (!r) return unexpected(CommandError::from(r.error()));
  return *r;
}

CommandResult<LineAmountsParse> parse_line_amounts_command(CommandContext& ctx, const std::string& currency,
                                                           const std::vector<LineAmountsText>& lines) {
  auto r = parse_line_amounts_body(ctx.state().locked, currency, lines);
  if (!r) return unexpected(CommandError::from(r.error()));
  return std::move(r).value();
}

CommandResult<std::vector<LineAmountsText>> format_line_amounts_command(CommandContext& ctx,
                                                                        const std::string& currency,
                                                                        const std::vector<LineAmounts>& lines) {
  auto r = format_line_amounts_body(ctx.state().locked, currency, lines);
  if (!r) return unexpected(CommandError::from(r.error()));
  return std::move(r).value();
}

CommandResult<std::string> system_locale_command(CommandContext& ctx) {
  return detect_system_language(ctx.system_locale());
}

}  // namespace quorvane
