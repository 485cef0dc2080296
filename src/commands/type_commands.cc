#include "commands/type_commands.h"

#include "db/profiles.h"
#include "db/types.h"
#include "i18n/current_language.h"

namespace quorvane {

CommandResult<DocType> get_type_command(CommandContext& ctx, const std::string& id) {
  QV_ASSIGN_OR_RETURN(auto type, select_doc_type_by_id(ctx.db(), id));
  return type;
}

CommandResult<void> save_type_command(CommandContext& ctx, const DocType& type) {
  QV_TRY(save_doc_type(ctx.db(), type));
  return {};
}

CommandResult<std::vector<DocType>> list_types_command(CommandContext& ctx, const std::string& profile_id,
                                                       const bool& include_archived) {
  QV_ASSIGN_OR_RETURN(auto types, select_doc_types_by_profile(ctx.db(), profile_id, include_archived));
  return types;
}

CommandResult<std::vector<BuiltinType>> missing_builtin_types_command(CommandContext& ctx,
                                                                      const std::string& profile_id) {
  QV_ASSIGN_OR_RETURN(auto kinds, select_missing_builtin_kinds(ctx.db(), profile_id));
  return kinds;
}

CommandResult<std::vector<DocType>> add_missing_builtin_types_command(CommandContext& ctx,
                                                                      const std::string& profile_id) {
  // The language lock comes after the database mutex, which the frame holds.
  QV_ASSIGN_OR_RETURN(auto added, add_missing_builtin_types_tx(ctx.db(), profile_id, current_ui_language()));
  return added;
}

}  // namespace quorvane
