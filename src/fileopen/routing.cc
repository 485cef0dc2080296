/*
 * Carries opened files from a launch to the page and builds the window commands. Files go through
 * the pending queue first: before the page has asked for them they stay there, afterwards each
 * comes back and is emitted as an event. The opened_files command is what switches between the
 * two, by taking the queue.
 */
#include "fileopen/routing.h"

#include <memory>
#include <utility>

namespace quorvane {

void route_opened_files(AppHandle& app, PendingOpens& pending, const std::vector<OpenedFile>& files) {
  if (files.empty()) return;
  app.show_main_window();
  for (const auto& file : files) {
    // The lock is released before the emit.
    if (auto ready = push_pending_open(pending, file)) {
      (void)app.emit(kOpenFileEvent, serialize_opened_file(*ready));
    }
  }
}

void on_second_instance(AppHandle& app, PendingOpens& pending, const std::vector<std::string>& args,
                        const std::string& /*cwd*/, std::ostream& err) {
  // Shown here as well because routing returns early on an empty list, and a second launch without
  // files must still bring up the window.
  app.show_main_window();
  route_opened_files(app, pending, collect_opened_files(args, err));
}

namespace {

// A table line whose body takes no arguments; the arguments the call
// brought are not looked at.
CommandSpec no_argument_command(std::string_view name, Runs runs, std::function<BodyOutcome()> body) {
  // The body is copied into each bound call, so one table line can be bound repeatedly.
  Binder bind = [body = std::move(body)](std::string_view, const Payload&) -> Result<BoundBody, ArgumentError> {
    return BoundBody([body](CommandContext&) { return body(); });
  };
  return CommandSpec{name, runs, DbLock::None, !open_while_locked(name), std::move(bind)};
}

BodyOutcome null_or_error(const WindowResult& r) {
  if (!r) return unexpected(CommandError::message(r.error().text()));
  return ResultWriter([] { return std::string("null"); });
}

}  // namespace

std::vector<CommandSpec> app_window_command_specs(AppHandle& app, PendingOpens& pending) {
  std::vector<CommandSpec> specs;
  specs.push_back(no_argument_command("opened_files", Runs::Sync, [&pending]() -> BodyOutcome {
    // Taking empties the queue, so it happens once, when the command's body runs. The writer only
    // holds the finished text and can be called again with the same result.
    auto json = std::make_shared<std::string>(serialize_opened_files(take_opened_files(pending)));
    return ResultWriter([json] { return *json; });
  }));
  specs.push_back(no_argument_command("keep_in_tray", Runs::Task,
                                      [&app] { return null_or_error(app.create_tray_and_hide()); }));
  specs.push_back(no_argument_command("hide_main_window", Runs::Task,
                                      [&app] { return null_or_error(app.hide_main_window_now()); }));
  return specs;
}

}  // namespace quorvane
