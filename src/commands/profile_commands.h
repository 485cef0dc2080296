#pragma once
// Issuer profiles and the active profile. The active profile is no field of
// any record: it is the setting `active_profile`, kept pointing at a
// profile that is not archived by resolve_active_profile_id, which falls
// back to the oldest such profile and stores that choice.
//
// The bodies take the locked connection; the commands are DbLock::Frame.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.h"
#include "db/profiles.h"
#include "db/sqlite.h"
#include "model/profile.h"

namespace quorvane {

// The stored active profile when it names a profile that is not archived;
// otherwise the oldest such profile, which is then stored; none (and the
// setting left as it was) when every profile is archived or there is none.
CommandResult<std::optional<std::string>> resolve_active_profile_id(Connection& db);

// Stores the id of an existing profile (archived ones included) as the
// active profile; NotFound, storing nothing, when no profile has the id.
CommandResult<void> set_active_profile_body(Connection& db, std::string_view profile_id);

// Updates a stored profile, or creates a new one with its nine built-in
// document types in the current interface language and then settles the
// active profile (so the first profile ever saved becomes active), all in
// one savepoint: a failure of any step stores nothing.
CommandResult<void> save_profile_body(Connection& db, const Profile& profile);

// The commands' table lines: `get_profile` (id) names select_profile_by_id,
// `save_profile` (profile) save_profile_body, `set_active_profile`
// (profileId) set_active_profile_body, and `list_profiles`
// (includeArchived) select_profiles, oldest first, archived profiles only
// when asked for.

}  // namespace quorvane
