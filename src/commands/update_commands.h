#pragma once
// The update commands, on the blocking pool (they wait for the network);
// both are refused while the application is locked, before any request is
// made. Neither reads or writes the database: update_install takes its
// mutex only around the restart, so that the restart never cuts a write of
// another command off halfway.
//
//   update_check: null when no newer release is offered, else its
//     UpdateInfo {version, notes or null}.
//   update_install: checks again (nothing of an earlier check is reused),
//     answers "no update" when nothing newer is offered, else downloads,
//     verifies and installs the release and restarts the program, so it
//     answers only on failure (null when the restart hands back control).
// Every other error text is the updater's own.

#include <memory>
#include <optional>
#include <string>

#include "app/command.h"
#include "updater/updater.h"

namespace quorvane {

// The release channel the commands use: the endpoint and the facility.
struct UpdateSetup {
  std::string endpoint;
  std::shared_ptr<const updater::UpdaterPlugin> plugin;
};

CommandResult<std::optional<updater::UpdateInfo>> update_check_command(CommandContext& ctx,
                                                                       const UpdateSetup& setup);
CommandResult<void> update_install_command(CommandContext& ctx, const UpdateSetup& setup);

// The two commands' table lines over `setup` (tests hand in their own).
CommandSpec update_check_spec(std::shared_ptr<const UpdateSetup> setup);
CommandSpec update_install_spec(std::shared_ptr<const UpdateSetup> setup);

// The program's own: the compiled-in endpoint and key, the system's
// certificate store, and the running program, read once on first use.
std::shared_ptr<const UpdateSetup> program_update_setup();

}  // namespace quorvane
