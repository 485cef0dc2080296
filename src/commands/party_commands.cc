/*
 * Hands each party command straight to its storage function on the context's connection and passes
 * back the rows or the failure. No state is kept between calls and no rule is applied here, so
 * what a command accepts is decided in storage.
 */
#include "commands/party_commands.h"

#include "db/parties.h"

namespace quorvane {

CommandResult<std::vector<Party>> search_parties_command(CommandContext& ctx, const std::string& profile_id,
                                                         const std::string& query, const bool& include_archived) {
  // A failed query returns from this line; an empty list is still an answer.
  QV_ASSIGN_OR_RETURN(auto parties, search_parties_by_name(ctx.db(), profile_id, query, include_archived));
  return parties;
}

CommandResult<std::vector<Party>> list_parties_command(CommandContext& ctx, const std::string& profile_id,
                                                       const bool& include_archived) {
  QV_ASSIGN_OR_RETURN(auto parties, select_parties_by_profile(ctx.db(), profile_id, include_archived));
  return parties;
}

CommandResult<void> save_party_command(CommandContext& ctx, const Party& party) {
  QV_TRY(save_party_row(ctx.db(), party));
  return {};
}

CommandResult<void> archive_party_command(CommandContext& ctx, const std::string& id, const bool& archived) {
  QV_TRY(set_party_archived(ctx.db(), id, archived));
  return {};
}

}  // namespace quorvane
