#pragma once
// The desktop shell on GTK 3 and WebKitGTK 4.1: the window "main" with its
// web view, the page's origin served from the embedded assets, the bridge
// between the page and the commands, the tray, and the start-up that ties
// them together.
//
// The bridge. The page posts {cmd, args} to the script message handler
// "quorvane" and receives exactly one reply per message, always from the
// main thread: the command's result built from its JSON text, or a
// rejection with the error text. A name with the "builtin:" prefix asks for
// one of the shell's own operations, checked against the permission grant;
// any other name is a command of the table. Events reach the page's
// receiver as two arguments (the event name and the payload's JSON text),
// never pasted into script text. The view never leaves the page's origin.
//
// Threading: everything here runs on the main thread unless a function
// says otherwise; the AppHandle calls may come from any thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fileopen/app_handle.h"
#include "platform/opener.h"
#include "shell/app_context.h"

namespace quorvane {

// The page's origin and the address the window opens.
inline constexpr std::string_view kPageScheme = "quorvane";
inline constexpr std::string_view kPageOrigin = "quorvane://app";

// Events of the window and the web view, besides the back end's own.
inline constexpr std::string_view kCloseRequestedEvent = "window://close-requested";
inline constexpr std::string_view kDragDropEvent = "webview://drag-drop";

// The largest bridge message taken (its JSON text).
inline constexpr std::size_t kMaxBridgeMessageBytes = 64 * 1024 * 1024;

class DesktopShell;

struct ShellOptions {
  // Only the window test executable: lets WebKitWebDriver drive the view.
  bool automation_allowed = false;
  // The desktop's opener; the system's when null. Must outlive the run.
  platform::Opener* opener = nullptr;
  // Called on the main thread once the window exists and start-up is done,
  // before the event loop runs (the test executable installs its hooks).
  std::function<void(DesktopShell&)> on_started;
  // Called on the main thread each time the page has finished loading (the
  // start-up benchmark ends there).
  std::function<void(DesktopShell&)> on_page_loaded;
};

// Runs the application: single instance, context, window, setup, event
// loop. `args` is the whole argument list, the program's own path first.
// Returns the process's exit status; a second launch forwards and gives 0.
int run_app(const std::vector<std::string>& args, const ShellOptions& options);

// The window "main" and what belongs to it. Made by run_app.
class DesktopShell final : public AppHandle {
 public:
  ~DesktopShell() override;

  // AppHandle: any thread.
  void show_main_window() override;
  WindowResult hide_main_window_now() override;
  WindowResult create_tray_and_hide() override;
  bool emit(std::string_view event, std::string payload_json) override;

  // The tray's menu handler and the app-command handler.
  void on_tray_menu_event(std::string_view id);
  void on_app_menu_event(std::string_view id);

  // For the test executable: activates a tray item as a click would; an
  // error when there is no tray yet or no such item.
  WindowResult activate_tray_item(std::string_view id);
  // For the test executable: delivers a file drop as the native drop does.
  void deliver_drop(const std::vector<std::string>& paths, double x, double y);
  bool window_visible() const;
  bool has_tray() const;
  // For the test executable: delivers a key press (a GDK key name, such as
  // "equal", with Ctrl held or not) as the keyboard does, through the
  // window to the web view; WebDriver's keys reach the page past the window.
  WindowResult press_key(const std::string& key_name, bool ctrl);
  // For the test executable: writes what the window shows as a PNG.
  WindowResult save_screenshot(const std::string& path) const;
  // For the test executable: runs an async function body in the page and
  // hands its value as JSON text, or the error, to `done` on the main
  // thread.
  void run_in_page(const std::string& body, std::function<void(Result<std::string, WindowError>)> done);
  // Ends the event loop: the tray's quit item, and SIGTERM, SIGINT or
  // SIGHUP (a logout, a shutdown, a kill), which run_app hands to it from
  // the loop. What follows the loop closes the books.
  void quit();
  // For the test executable: asks the window to close, as its title bar's
  // close button does.
  void request_close();

  struct Impl;

 private:
  friend int run_app(const std::vector<std::string>&, const ShellOptions&);
  explicit DesktopShell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The one line written when there is no display to open the window on.
std::string no_display_line();

}  // namespace quorvane
