#include "commands/update_commands.h"

#include "updater/release_channel.h"

namespace quorvane {

CommandResult<std::optional<updater::UpdateInfo>> update_check_command(CommandContext&, const UpdateSetup& setup) {
  auto built = updater::build_updater(*setup.plugin, setup.endpoint);
  if (!built) return unexpected(CommandError::message(built.error().text()));
  auto offered = built->check();
  if (!offered) return unexpected(CommandError::message(offered.error().text()));
  if (!*offered) return std::optional<updater::UpdateInfo>();
  return std::optional<updater::UpdateInfo>((*offered)->info());
}

CommandResult<void> update_install_command(CommandContext& ctx, const UpdateSetup& setup) {
  auto built = updater::build_updater(*setup.plugin, setup.endpoint);
  if (!built) return unexpected(CommandError::message(built.error().text()));
  auto offered = built->check();
  if (!offered) return unexpected(CommandError::message(offered.error().text()));
  if (!*offered) return unexpected(CommandError::message("no update"));
  if (auto installed = built->download_and_install(**offered); !installed) {
    return unexpected(CommandError::message(installed.error().text()));
  }
  // The restart waits for the database work under way to end and holds the
  // mutex across it, so that no write is cut off halfway. A mutex that can
  // no longer be had does not stop it: the new program opens the file anew.
  auto guard = ctx.state().db.lock();
  if (auto restarted = built->restart(); !restarted) {
    return unexpected(CommandError::message(restarted.error().text()));
  }
  return {};
}

CommandSpec update_check_spec(std::shared_ptr<const UpdateSetup> setup) {
  return blocking_command("update_check", DbLock::None,
                          [setup](CommandContext& ctx) { return update_check_command(ctx, *setup); });
}

CommandSpec update_install_spec(std::shared_ptr<const UpdateSetup> setup) {
  return blocking_command("update_install", DbLock::Body,
                          [setup](CommandContext& ctx) { return update_install_command(ctx, *setup); });
}

std::shared_ptr<const UpdateSetup> program_update_setup() {
  static const std::shared_ptr<const UpdateSetup> setup = [] {
    updater::UpdaterPluginOptions options;
    options.public_key = std::string(updater::kReleasePublicKey);
    options.program = platform::running_program();
    return std::make_shared<const UpdateSetup>(
        UpdateSetup{std::string(updater::kReleaseEndpoint), updater::build_updater_plugin(std::move(options))});
  }();
  return setup;
}

}  // namespace quorvane
