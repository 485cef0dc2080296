#pragma once
// What the back end asks of the application around it: show or hide the
// window "main", keep running in the tray, and send an event to the page.
// The desktop shell implements it with the real window; without a window
// (the test tool, the self-test) HeadlessApp stands in.
//
// Every call may come from any thread: the desktop shell carries window
// work to the main thread itself, and a call that gives an outcome returns
// once the work has been carried out there.

#include <string>
#include <string_view>
#include <utility>

#include "app/page_events.h"
#include "util/result.h"
#include "util/text_error.h"

namespace quorvane {

// Why a window or tray operation failed: the toolkit's own reason, passed
// on to the page as it is. No caller decides by a kind.
using WindowError = TextError<struct WindowErrorTag>;

using WindowResult = Result<void, WindowError>;

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Shows the window, leaves the minimised state and takes the focus;
  // each step's failure is ignored. Nothing without a window.
  virtual void show_main_window() = 0;

  // Hides the window; no window is a success. Failure: its own text.
  virtual WindowResult hide_main_window_now() = 0;

  // Creates the tray icon "quorvane-tray" unless it exists, then hides the
  // window. A failure to make the tray leaves the window as it was.
  virtual WindowResult create_tray_and_hide() = 0;

  // Sends `event` with the payload (a JSON text) to every window's page.
  // False when it could not be sent; callers ignore that.
  virtual bool emit(std::string_view event, std::string payload_json) = 0;
};

// An application without a window: showing does nothing, hiding and the
// tray succeed without effect, and there is no page to send events to.
class HeadlessApp final : public AppHandle {
 public:
  void show_main_window() override {}
  WindowResult hide_main_window_now() override { return {}; }
  WindowResult create_tray_and_hide() override { return {}; }
  bool emit(std::string_view, std::string) override { return false; }
};

}  // namespace quorvane
