#pragma once
// The page's own preferences in the settings table: `close_choice`,
// `quick_links` and `ui_language`, each a text of at most 8192 bytes. No
// other key can be read or written through these commands; a key outside
// the three, or a value that is too long, is answered "not found" (the page
// cannot tell the cases apart) and nothing is stored.

#include <optional>
#include <string>
#include <string_view>

#include "app/command.h"
#include "db/sqlite.h"

namespace quorvane {

// The largest value the page may store, in bytes of UTF-8.
inline constexpr std::size_t kUiSettingMaxBytes = 8192;

// True exactly for "close_choice", "quick_links" and "ui_language".
bool is_ui_setting_key(std::string_view key);

// The stored value, or none when the key has no row. A key outside the
// three fails NotFound without reading the table. Takes the locked
// connection.
CommandResult<std::optional<std::string>> get_ui_setting_body(Connection& db, std::string_view key);

// Stores `value` under `key`, replacing an earlier value. A key outside the
// three or a value over 8192 bytes fails NotFound and stores nothing; a
// failed statement leaves the table as it was. Takes the locked connection.
CommandResult<void> set_ui_setting_body(Connection& db, std::string_view key, std::string_view value);

// The commands (DbLock::Frame): `get_ui_setting` is get_ui_setting_body;
// `set_ui_setting` stores through set_ui_setting_body, and after a stored
// "ui_language" the native texts follow the new value, applied once the
// database mutex is released.
CommandResult<void> set_ui_setting_command(CommandContext& ctx, const std::string& key, const std::string& value);

}  // namespace quorvane
