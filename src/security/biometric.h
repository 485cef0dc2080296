#pragma once
// Unlocking, and replacing a forgotten PIN, with the system's user
// verification (a biometric check): which message a refusal shows, and the
// setting that switches the unlock on.
//
// The messages are keys of the interface tables; `biometry_message` turns
// one into the sentence of the current interface language. The method is
// named in words of that language ("the biometric unlock"), never by
// another platform's product name.

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.h"
#include "platform/user_verifier.h"
#include "security/pin.h"
#include "util/result.h"

namespace quorvane {


namespace biometry_keys {
inline constexpr std::string_view kSetPinFirst = "native.biometry.setPinFirst";
inline constexpr std::string_view kNotAvailable = "native.biometry.notAvailable";
inline constexpr std::string_view kNotOn = "native.biometry.notOn";
inline constexpr std::string_view kNoPin = "native.biometry.noPin";
inline constexpr std::string_view kCanceled = "native.biometry.canceled";
inline constexpr std::string_view kNotVerified = "native.biometry.notVerified";
inline constexpr std::string_view kUnlockReason = "native.biometry.unlockReason";
inline constexpr std::string_view kNewPinReason = "native.biometry.newPinReason";
// The method inside a sentence, and as a title of its own.
inline constexpr std::string_view kLabel = "native.biometry.label";
inline constexpr std::string_view kName = "native.biometry.name";
}  // namespace biometry_keys

// Why switching the unlock on is refused: no PIN, else not available; none
// when it may be switched on.
std::optional<std::string_view> biometry_label_for_setting(bool has_pin, bool available);

// The refusal of an unlock, the first that applies: off, no PIN, not
// available, canceled, else not verified.
std::string_view biometry_label_for_unlock(bool enabled, bool has_pin, bool available,
                                           platform::HelloOutcome outcome);

// The refusal of a PIN reset: not available, canceled, else not verified.
std::string_view biometry_label_for_pin_reset(bool available, platform::HelloOutcome outcome);

// The text of a biometry message key in the current interface language:
// "{label}" is the method in words, and a sentence it begins starts with a
// capital; the no-PIN message and the two prompt texts take no argument.
std::string biometry_message(std::string_view key);

// The method's name as a title in the current interface language; the
// `biometric_label` of the security state.
std::string biometry_name();

// The refusal of switching the unlock on or off: a storage failure, or a
// whole translated sentence.
class BiometricSettingError {
 public:
  enum class Kind : std::uint8_t { Pin, Message };

  explicit BiometricSettingError(PinError e) : kind_(Kind::Pin), pin_(std::move(e)) {}
  explicit BiometricSettingError(DbError e) : BiometricSettingError(PinError(std::move(e))) {}
  static BiometricSettingError message(std::string text) {
    BiometricSettingError e;
    e.message_ = std::move(text);
    return e;
  }

  Kind kind() const { return kind_; }
  const PinError& pin_error() const { return *pin_; }
  // The text a command answers.
  std::string text() const { return kind_ == Kind::Pin ? pin_->text() : message_; }

 private:
  BiometricSettingError() = default;

  Kind kind_ = Kind::Message;
  std::optional<PinError> pin_;
  std::string message_;
};

// Switches the unlock on (only with a PIN set and the method available now,
// stored as "1") or off (the key removed, whatever the state). Shows no
// prompt: `available` is asked by the caller before it took the database.
Result<void, BiometricSettingError> set_biometric_enabled_setting(Connection& db, bool on, bool available);

}  // namespace quorvane
