/*
 * Keeps the active-profile setting in step with the stored profiles: creating a profile ends by
 * running the resolver, which may itself write the setting, while updating one leaves the setting
 * alone.
 */
#include "commands/profile_commands.h"

#include "commands/in_savepoint.h"
#include "db/profiles.h"
#include "db/settings.h"
#include "i18n/current_language.h"

namespace quorvane {

CommandResult<std::optional<std::string>> resolve_active_profile_id(Connection& db) {
  QV_ASSIGN_OR_RETURN(const auto profiles, select_profiles(db, false));
  QV_ASSIGN_OR_RETURN(const auto stored, get_setting(db, setting_keys::kActiveProfile));
  if (stored) {
    for (const auto& p : profiles) {
      if (p.id == *stored) return std::optional<std::string>(p.id);
    }
  }
  if (profiles.empty()) return std::optional<std::string>();
  // A lookup can therefore write: when the stored id is archived and the profiles left are A and
  // then C, A is stored and answered.
  QV_TRY(upsert_setting(db, setting_keys::kActiveProfile, profiles.front().id));
  return std::optional<std::string>(profiles.front().id);
}

CommandResult<void> set_active_profile_body(Connection& db, std::string_view profile_id) {
  QV_TRY(select_profile_by_id(db, profile_id));
  QV_TRY(upsert_setting(db, setting_keys::kActiveProfile, profile_id));
  return {};
}

CommandResult<void> save_profile_body(Connection& db, const Profile& profile) {
  auto existing = select_profile_by_id(db, profile.id);
  if (existing) {
    QV_TRY(save_profile_row(db, profile));
    return {};
  }
  // Only a missing row leads to creation; another read error is returned, since the profile may
  // well exist.
  if (existing.error().kind() != DbError::Kind::NotFound) return unexpected(CommandError::db(existing.error()));
  // The language is read under the database mutex; the lock order puts the
  // language lock after it.
  return in_savepoint(db, [&]() -> CommandResult<void> {
    QV_TRY(create_profile_with_defaults(db, profile, current_ui_language()));
    QV_TRY(resolve_active_profile_id(db));
    return {};
  });
}

}  // namespace quorvane
