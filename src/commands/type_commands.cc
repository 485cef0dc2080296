#include "commands/type_commands.h"

#include "i18n/current_language.h"

namespace quorvane {

CommandResult<std::vector<DocType>> add_missing_builtin_types_command(Connection& db, const std::string& profile_id) {
  // The language lock comes after the database mutex, which the frame holds.
  QV_ASSIGN_OR_RETURN(auto added, add_missing_builtin_types_tx(db, profile_id, current_ui_language()));
  return added;
}

}  // namespace quorvane
