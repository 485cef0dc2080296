/*
 * Saves a signer once its profile is known to exist, and answers the row as storage returns it.
 */
#include "commands/signer_commands.h"

#include "db/profiles.h"

namespace quorvane {

CommandResult<Signer> save_signer_body(Connection& db, const Signer& signer) {
  // Read only for its error: an unknown profile stops the save before anything is written.
  QV_TRY(select_profile_by_id(db, signer.profile_id));
  QV_ASSIGN_OR_RETURN(auto stored, save_signer_row(db, signer));
  return stored;
}

}  // namespace quorvane
