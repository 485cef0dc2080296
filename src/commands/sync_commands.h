#pragma once
// The synchronous commands answered on the main thread without the
// database: each reads at most the lock flag and its arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/command.h"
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

}  // namespace quorvane
