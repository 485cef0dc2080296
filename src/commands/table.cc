#include "commands/table.h"

#include <string>

#include "commands/settings_commands.h"
#include "commands/sync_commands.h"
#include "model/doctype_json.h"
#include "model/layout_json.h"

namespace quorvane {

std::vector<CommandSpec> builtin_command_specs() {
  return {
      sync_command("currency_digits", currency_digits_command, arg<std::string>("code")),
      sync_command("system_locale", system_locale_command),
      sync_command("preset_layout", preset_layout_command, decoded_arg("builtin", decode_preset_layout_arg),
                   arg<Paper>("paper"), optional_arg<std::string>("lang")),
      sync_command("validate_layout", validate_layout_command, decoded_arg("layout", decode_validate_layout_arg)),
      sync_command("licences_text", licences_text_command),
      sync_command("label_set", label_set_command, arg<std::string>("lang")),
      task_command("get_ui_setting", DbLock::Frame, get_ui_setting_command, arg<std::string>("key")),
      task_command("set_ui_setting", DbLock::Frame, set_ui_setting_command, arg<std::string>("key"),
                   arg<std::string>("value")),

      // Profiles, app status, sample letterhead, signers, parties,
      // catalogue, images and document types.

      // Drafts, statuses, voiding, credit-note links, payments, balances
      // and the home summary.
  };
}

const CommandTable& builtin_commands() {
  static const CommandTable table(builtin_command_specs());
  return table;
}

}  // namespace quorvane
