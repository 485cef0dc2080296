#pragma once
// The events the back end sends to the page, declared once: the C++ that
// emits one names its constant here, and page_commands_js writes the table
// into the page's client (`events`), each under its page name.

#include <string_view>

namespace quorvane {

inline constexpr std::string_view kAppCommandEvent = "quorvane://app-command";
inline constexpr std::string_view kOpenFileEvent = "quorvane://open-file";
inline constexpr std::string_view kPackProgressEvent = "quorvane://pack-progress";
inline constexpr std::string_view kStartMovesEvent = "quorvane://start-moves";
// The share dialog's choice of a target; the page listens for it where the
// desktop's share dialog answers with one.
inline constexpr std::string_view kShareTargetChosenEvent = "share-target-chosen";

struct PageEvent {
  // The camelCase name the page's client gives it.
  std::string_view page_name;
  std::string_view name;
};

inline constexpr PageEvent kPageEvents[] = {
    {"appCommand", kAppCommandEvent},
    {"openFile", kOpenFileEvent},
    {"packProgress", kPackProgressEvent},
    {"shareTargetChosen", kShareTargetChosenEvent},
    {"startMoves", kStartMovesEvent},
};

}  // namespace quorvane
