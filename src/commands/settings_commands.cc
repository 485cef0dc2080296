/*
 * Gives the page access to a few of its own keys in the settings table and to no others. Reading
 * and writing both ask is_ui_setting_key before the table is touched. The storing command goes
 * through the same body as any other write and, when the interface language was stored, queues the
 * switch of the native texts for the time after the database mutex is released.
 */
#include "commands/settings_commands.h"

#include "db/settings.h"
#include "i18n/current_language.h"

namespace quorvane {

// Compares the whole key with four constants. A key missing from this list can be neither read nor
// stored through the bodies below, so a new preference of the page has to be added here first.
bool is_ui_setting_key(std::string_view key) {
  return key == setting_keys::kCloseChoice || key == setting_keys::kQuickLinks || key == setting_keys::kUiLanguage ||
         key == setting_keys::kUiZoom;
}

// A listed key without a row is a success holding none; a refused key is an error. The page can
// therefore tell "never set" from "not yours to read".
CommandResult<std::optional<std::string>> get_ui_setting_body(Connection& db, std::string_view key) {
  if (!is_ui_setting_key(key)) return unexpected(CommandError::not_found());
  auto r = get_setting(db, key);
  if (!r) return unexpected(CommandError::db(r.error()));
  return std::move(r).value();
}

CommandResult<void> set_ui_setting_body(Connection& db, std::string_view key, std::string_view value) {
  // size() counts bytes, not characters: a value of exactly 8192 bytes is stored, one of 8193 is
  // refused. Both tests come before the upsert, so a refusal leaves the earlier value in place.
  if (!is_ui_setting_key(key) || value.size() > kUiSettingMaxBytes) return unexpected(CommandError::not_found());
  auto r = upsert_setting(db, key, value);
  if (!r) return unexpected(CommandError::db(r.error()));
  return {};
}

CommandResult<void> set_ui_setting_command(CommandContext& ctx, const std::string& key, const std::string& value) {
  // A failed store returns here, so the language switch below is queued only for a value that is
  // in the table.
  QV_TRY(set_ui_setting_body(ctx.db(), key, value));
  if (key == setting_keys::kUiLanguage) {
    // The language lock comes after the database mutex in the lock order,
    // so the switch waits until the frame has released the mutex.
    const platform::SystemLocale* system = &ctx.system_locale();
    // The lambda runs later, so it holds its own copy of the value instead of the reference. The
    // system locale is held as a pointer and must still exist when the mutex is released.
    ctx.after_release([value, system] { apply_ui_language(std::optional<std::string_view>(value), *system); });
  }
  return {};
}

}  // namespace quorvane
