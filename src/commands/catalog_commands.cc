/*
 * Passes catalogue reads, saves and deletes straight to the storage functions on the context's
 * connection and hands their failures back as command errors, adding no checks of its own.
 */
#include "commands/catalog_commands.h"

#include "db/catalog.h"

namespace quorvane {

CommandResult<std::vector<CatalogLine>> list_catalog_command(CommandContext& ctx, const std::string& profile_id) {
  QV_ASSIGN_OR_RETURN(auto lines, select_catalog_lines_by_profile(ctx.db(), profile_id));
  return lines;
}

CommandResult<void> save_catalog_line_command(CommandContext& ctx, const CatalogLine& line) {
  QV_TRY(save_catalog_line_row(ctx.db(), line));
  return {};
}

CommandResult<void> delete_catalog_line_command(CommandContext& ctx, const std::string& id) {
  QV_TRY(delete_catalog_line_row(ctx.db(), id));
  return {};
}

}  // namespace quorvane
