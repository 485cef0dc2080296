#pragma once
// The Ayatana indicator, loaded when the tray icon is first made rather than
// when the program starts: it and the menu libraries it needs would
// otherwise be mapped and relocated before the window could open, for a tray
// most starts never show.
//
// Include after <libayatana-appindicator/app-indicator.h>, in shell/ sources
// only. Each function below is a pointer of the same name and type in
// namespace quorvane, which hides the library's own declaration for code
// inside the namespace; the library itself is not linked, so a call that
// escapes the namespace fails to link. The pointers are null until
// load_indicator_library() has succeeded.

#include <libayatana-appindicator/app-indicator.h>

#include <optional>
#include <string>

#define QV_INDICATOR_FUNCTIONS(X)                                                                   \
  X(app_indicator_new_with_path) X(app_indicator_set_title) X(app_indicator_set_menu)               \
  X(app_indicator_set_secondary_activate_target) X(app_indicator_set_status)

namespace quorvane {

#define QV_INDICATOR_POINTER(name) inline decltype(&::name) name = nullptr;
QV_INDICATOR_FUNCTIONS(QV_INDICATOR_POINTER)
#undef QV_INDICATOR_POINTER

// Loads the indicator library by its library name through the system's own
// search (never a path) and sets every pointer above; once per process.
// Nothing when it worked, the reason otherwise (the pointers then stay null).
[[nodiscard]] const std::optional<std::string>& load_indicator_library();

}  // namespace quorvane
