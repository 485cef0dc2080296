/*
 * Chooses the message key for a refused biometric unlock, PIN reset or settings change, and turns
 * keys into text of the current interface language. The three choosers depend only on their
 * arguments and return untranslated keys. The setter alone touches the database: it reads the PIN
 * state, runs the settings chooser on it and returns a refusal already translated.
 */
#include "security/biometric.h"

#include "db/settings.h"
#include "i18n/current_language.h"
#include "util/ascii.h"
#include "i18n/ui_text.h"

namespace quorvane {

using platform::HelloOutcome;

std::optional<std::string_view> biometry_label_for_setting(bool has_pin, bool available) {
  if (!has_pin) return biometry_keys::kSetPinFirst;
  if (!available) return biometry_keys::kNotAvailable;
  return std::nullopt;
}

std::string_view biometry_label_for_unlock(bool enabled, bool has_pin, bool available, HelloOutcome outcome) {
  if (!enabled) return biometry_keys::kNotOn;
  if (!has_pin) return biometry_keys::kNoPin;
  if (!available) return biometry_keys::kNotAvailable;
  if (outcome == HelloOutcome::Canceled) return biometry_keys::kCanceled;
  // Every outcome except Canceled ends here, even a successful one, so success must be ruled out
  // before the call.
  return biometry_keys::kNotVerified;
}

std::string_view biometry_label_for_pin_reset(bool available, HelloOutcome outcome) {
  if (!available) return biometry_keys::kNotAvailable;
  if (outcome == HelloOutcome::Canceled) return biometry_keys::kCanceled;
  return biometry_keys::kNotVerified;
}

std::string biometry_message(std::string_view key) {
  const std::string lang = current_ui_language();
  if (key == biometry_keys::kNoPin || key == biometry_keys::kUnlockReason || key == biometry_keys::kNewPinReason) {
    return translate_ui_text(lang, key);
  }
  const std::string label = translate_ui_text(lang, biometry_keys::kLabel);
  std::string text = translate_ui_text(lang, key, {TextArg{"label", label}});
  // The label is written in the middle of a sentence's case; one that opens
  // the sentence takes a capital (only Latin letters have one here).
  if (!text.empty() && text.starts_with(label)) text[0] = ascii_upper(text[0]);
  return text;
}

std::string biometry_name() { return translate_ui_text(current_ui_language(), biometry_keys::kName); }

Result<void, BiometricSettingError> set_biometric_enabled_setting(Connection& db, bool on, bool available) {
  // Switching off returns before the PIN state is read, so neither a missing PIN nor a failed read
  // can block it.
  if (!on) {
    QV_TRY(delete_setting(db, setting_keys::kBiometricEnabled));
    return {};
  }
  auto state = read_pin_state(db);
  if (!state) return unexpected(BiometricSettingError(std::move(state).error()));
  if (const auto refusal = biometry_label_for_setting(state->has_pin, available)) {
    return unexpected(BiometricSettingError::message(biometry_message(*refusal)));
  }
  // `read_pin_state` counts only the exact text "1" as on; `clear_pin_settings` deletes this key
  // along with the PIN.
  QV_TRY(upsert_setting(db, setting_keys::kBiometricEnabled, "1"));
  return {};
}

}  // namespace quorvane
