#pragma once
// The program's whole command table: the back end's commands and those of
// the application around the window. The window serves exactly this list,
// and page_commands_js writes the page's command functions from it, so the
// two cannot differ.

#include <utility>
#include <vector>

#include "commands/table.h"
#include "fileopen/routing.h"

namespace quorvane {

// `app` and `pending` must outlive every call of the window's commands.
inline std::vector<CommandSpec> program_command_specs(AppHandle& app, PendingOpens& pending) {
  std::vector<CommandSpec> specs = builtin_command_specs();
  for (auto& s : app_window_command_specs(app, pending)) specs.push_back(std::move(s));
  return specs;
}

}  // namespace quorvane
