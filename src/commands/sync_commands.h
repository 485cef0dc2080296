#pragma once
// The synchronous commands answered on the main thread without the
// database: each reads at most the lock flag and its arguments.

#include <cstdint>
#include <optional>
#include <string>

#include "commands/command.h"

namespace quorvane {

// `currency_digits` (code): the currency's number of minor-unit decimals,
// or none (answered as null) for a code the table lacks; compared
// ASCII-case-insensitively and whole.
CommandResult<std::optional<std::uint8_t>> currency_digits_command(CommandContext& ctx, const std::string& code);

// `system_locale` (): the system's interface language as a lower-case code
// of two or three letters, "en" when none can be had. Never fails; answers
// while locked.
CommandResult<std::string> system_locale_command(CommandContext& ctx);

}  // namespace quorvane
