/*
 * Answers the start-up question and the small flags kept in the settings table. The bootstrap path
 * copies the lock flag, takes the database mutex itself and joins both into one answer, while the
 * setters and getters work on a connection handed to them already locked.
 */
#include "commands/app_status_commands.h"

#include "app/db_lock.h"
#include "commands/profile_commands.h"
#include "db/settings.h"

namespace quorvane {

CommandResult<BootstrapState> read_app_status(Connection& db, bool locked) {
  BootstrapState state;
  QV_ASSIGN_OR_RETURN(auto seen, get_setting(db, setting_keys::kFirstRunSeen));
  // Presence alone decides: any stored value, even "0", makes first_run false.
  state.first_run = !seen.has_value();
  QV_ASSIGN_OR_RETURN(state.active_profile_id, resolve_active_profile_id(db));
  state.locked = locked;
  return state;
}

CommandResult<BootstrapState> app_bootstrap_command(CommandContext& ctx) {
  // The flag as it was when the call came, before any wait for the mutex.
  const bool locked = ctx.state().locked.load();
  // The guard must outlive the read in the return expression, since the connection it gives is
  // protected only while it lives.
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  return read_app_status(guard.connection(), locked);
}

CommandResult<void> set_mark_sent_after_share_command(Connection& db, const bool& on) {
  QV_TRY(upsert_setting(db, setting_keys::kMarkSentAfterShare, on ? "1" : "0"));
  return {};
}

CommandResult<bool> get_mark_sent_after_share_command(Connection& db) {
  QV_ASSIGN_OR_RETURN(auto value, get_setting(db, setting_keys::kMarkSentAfterShare));
  return !(value && *value == "0");
}

CommandResult<void> mark_first_run_seen_command(Connection& db) {
  QV_TRY(upsert_setting(db, setting_keys::kFirstRunSeen, "1"));
  return {};
}

}  // namespace quorvane
