#pragma once
// What the page learns at start and the small flags it keeps in the
// settings table: whether the welcome screen was passed (`first_run_seen`)
// and whether a shared document is marked sent (`mark_sent_after_share`).

#include <optional>

#include <string>

#include "app/command.h"
#include "db/sqlite.h"
#include "json/json.h"

namespace quorvane {

// The answer of app_bootstrap. active_profile_id: or null.
struct BootstrapState {
  bool first_run = false;
  std::optional<std::string> active_profile_id = std::nullopt;
  bool locked = false;

  bool operator==(const BootstrapState&) const = default;
};

template <>
struct json::Record<BootstrapState> {
  static constexpr std::string_view name = "BootstrapState";
  static constexpr auto fields =
      std::make_tuple(json::field("first_run", &BootstrapState::first_run),
                      json::optional_null("active_profile_id", &BootstrapState::active_profile_id),
                      json::field("locked", &BootstrapState::locked));
};

// `first_run` (the key `first_run_seen` absent), the active profile as
// resolve_active_profile_id settles it (so a fallback choice may be
// stored), and `locked` as given. Takes the locked connection.
CommandResult<BootstrapState> read_app_status(Connection& db, bool locked);

// `app_bootstrap` (DbLock::Body, open while locked): reads the lock flag
// before it takes the database mutex, then answers read_app_status.
CommandResult<BootstrapState> app_bootstrap_command(CommandContext& ctx);

// `set_mark_sent_after_share` (on): stores "1" or "0". DbLock::Frame.
CommandResult<void> set_mark_sent_after_share_command(Connection& db, const bool& on);

// `get_mark_sent_after_share` (): false only for the stored value exactly
// "0"; true otherwise, also when nothing is stored. DbLock::Frame.
CommandResult<bool> get_mark_sent_after_share_command(Connection& db);

// `mark_first_run_seen` (): stores "1" under `first_run_seen`. DbLock::Frame.
CommandResult<void> mark_first_run_seen_command(Connection& db);

}  // namespace quorvane
