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

#include <string>

#include "app/command.h"
#include "model/command_results.h"

namespace quorvane {

CommandResult<void> set_pin_command(Connection& db, const std::string& pin);
CommandResult<void> clear_pin_command(Connection& db);
CommandResult<void> unlock_pin_command(CommandContext& ctx, const std::string& pin);
CommandResult<SecurityState> security_state_command(CommandContext& ctx);
CommandResult<void> set_biometric_command(CommandContext& ctx, const bool& enabled);
CommandResult<void> unlock_biometric_command(CommandContext& ctx);
CommandResult<void> forgot_pin_command(CommandContext& ctx, const std::string& new_pin);

}  // namespace quorvane
