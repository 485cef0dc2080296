#include "commands/table.h"

#include <string>

#include "commands/settings_commands.h"
#include "commands/sync_commands.h"
#include "model/line_json.h"

namespace quorvane {

std::vector<CommandSpec> builtin_command_specs() {
  return {
      sync_command("currency_digits", currency_digits_command, arg<std::string>("code")),
      sync_command("system_locale", system_locale_command),
      task_command("get_ui_setting", DbLock::Frame, get_ui_setting_command, arg<std::string>("key")),
      task_command("set_ui_setting", DbLock::Frame, set_ui_setting_command, arg<std::string>("key"),
                   arg<std::string>("value")),

      // Profiles, app status, sample letterhead, signers, parties,
      // catalogue, images and document types.

      // Drafts, statuses, voiding, credit-note links, payments, balances
      // and the home summary.
      sync_command("parse_line_amounts", parse_line_amounts_command, arg<std::string>("currency"),
                   arg<std::vector<LineAmountsText>>("lines")),
      sync_command("format_line_amounts", format_line_amounts_command, arg<std::string>("currency"),
                   arg<std::vector<LineAmounts>>("lines")),
  };
}

const CommandTable& builtin_commands() {
  static const CommandTable table(builtin_command_specs());
  return table;
}

}  // namespace quorvane
