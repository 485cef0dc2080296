#include "commands/signer_commands.h"

#include "db/profiles.h"
#include "db/signers.h"

namespace quorvane {

CommandResult<Signer> save_signer_body(Connection& db, const Signer& signer) {
  QV_TRY(select_profile_by_id(db, signer.profile_id));
  QV_ASSIGN_OR_RETURN(auto stored, save_signer_row(db, signer));
  return stored;
}

CommandResult<std::vector<Signer>> list_signers_command(CommandContext& ctx, const std::string& profile_id) {
  QV_ASSIGN_OR_RETURN(auto signers, select_signers_by_profile(ctx.db(), profile_id));
  return signers;
}

CommandResult<Signer> save_signer_command(CommandContext& ctx, const Signer& signer) {
  return save_signer_body(ctx.db(), signer);
}

CommandResult<void> delete_signer_command(CommandContext& ctx, const std::string& signer_id) {
  QV_TRY(delete_signer_row(ctx.db(), signer_id));
  return {};
}

CommandResult<void> make_default_signer_command(CommandContext& ctx, const std::string& signer_id) {
  QV_TRY(make_signer_default(ctx.db(), signer_id));
  return {};
}

}  // namespace quorvane
