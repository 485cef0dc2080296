#pragma once
// The commands of the PIN lock and of the biometric unlock.
//
//   set_pin {pin}, clear_pin: tasks under the frame's database mutex,
//     refused while locked.
//   unlock_pin {pin}: a task under the frame's mutex, open while locked;
//     clears the lock flag after the mutex is released.
//   security_state: on the blocking pool; asks the verifier before it takes
//     the mutex itself.
//   set_biometric {enabled} (refused while locked), unlock_biometric,
//     forgot_pin {newPin}: on the blocking pool; the mutex is never held
//     while the verifier is asked or its prompt is shown.
//
// The PIN is never written anywhere but as its hash in the settings, and
// never answered.

#include <cstdint>
#include <optional>
#include <string>

#include "app/command.h"
#include "json/json.h"

namespace quorvane {

// The answer of security_state.
struct SecurityState {
  bool has_pin = false;
  bool locked = false;
  std::optional<std::int64_t> backoff_remaining_secs =
      std::nullopt;  // left out when no wait is in force
  bool biometric_available = false;
  bool biometric_enabled = false;
  std::string biometric_label{};

  bool operator==(const SecurityState&) const = default;
};

template <>
struct json::Record<SecurityState> {
  static constexpr std::string_view name = "SecurityState";
  static constexpr auto fields = std::make_tuple(
      json::field("has_pin", &SecurityState::has_pin),
      json::field("locked", &SecurityState::locked),
      json::optional("backoff_remaining_secs", &SecurityState::backoff_remaining_secs),
      json::field("biometric_available", &SecurityState::biometric_available),
      json::field("biometric_enabled", &SecurityState::biometric_enabled),
      json::field("biometric_label", &SecurityState::biometric_label));
};

CommandResult<void> set_pin_command(Connection& db, const std::string& pin);
CommandResult<void> clear_pin_command(Connection& db);
CommandResult<void> unlock_pin_command(CommandContext& ctx, const std::string& pin);
CommandResult<SecurityState> security_state_command(CommandContext& ctx);
CommandResult<void> set_biometric_command(CommandContext& ctx, const bool& enabled);
CommandResult<void> unlock_biometric_command(CommandContext& ctx);
CommandResult<void> forgot_pin_command(CommandContext& ctx, const std::string& new_pin);

}  // namespace quorvane
