#pragma once
// Where opened files go, and the commands of the application around the
// window: opened_files, keep_in_tray and hide_main_window.

#include <ostream>
#include <string>
#include <vector>

#include "app/command.h"
#include "fileopen/app_handle.h"
#include "fileopen/opened_files.h"

namespace quorvane {

// Nothing for an empty list (the window stays as it is). Otherwise shows
// the window, then queues each file while the page is not ready, or emits
// it at once as "quorvane://open-file" (a failed emit is ignored: the file
// is lost). Main thread.
void route_opened_files(AppHandle& app, PendingOpens& pending, const std::vector<OpenedFile>& files);

// The running instance's answer to a second launch: shows the window, then
// routes the opened files of `args` (the second program's path first).
// The working folder is not used: a relative path stays relative. Main
// thread.
void on_second_instance(AppHandle& app, PendingOpens& pending, const std::vector<std::string>& args,
                        const std::string& cwd, std::ostream& err);

// The table lines of opened_files (synchronous), keep_in_tray and
// hide_main_window (tasks). `app` and `pending` must outlive every call.
std::vector<CommandSpec> app_window_command_specs(AppHandle& app, PendingOpens& pending);

}  // namespace quorvane
