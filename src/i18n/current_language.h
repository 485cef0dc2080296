#pragma once
// The native side's current interface language: one process-wide code, "en"
// until the application applies the user's choice. It is read from several
// threads (command tasks, the tray set-up) and written at start-up and when
// the page stores a new choice; reads take a shared lock and copy the code
// out, writes take the exclusive lock. A write only swaps a reference to one
// of the registry's codes, so it cannot fail half-way and leave the lock in a
// broken state.

#include <optional>
#include <string>
#include <string_view>

#include "platform/system_locale.h"

namespace quorvane {

// A copy of the current code, one of the language registry's.
std::string current_ui_language();

// Replaces the current language when `code` is exactly a supported code;
// any other text is ignored.
void store_current_language(std::string_view code);

// Makes the current language from the saved choice (the setting
// `ui_language`, absent when never stored) and the system language, as
// resolve_ui_language decides. Texts looked up afterwards use it; nothing
// already shown changes.
void apply_ui_language(std::optional<std::string_view> saved);
void apply_ui_language(std::optional<std::string_view> saved,
                       const platform::SystemLocale& system);

}  // namespace quorvane
