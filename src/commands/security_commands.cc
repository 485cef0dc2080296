/*
 * Handles the app lock: setting and clearing the PIN, reporting the lock state, and unlocking by
 * PIN or through the platform's user verifier. Commands that ask the verifier take the database
 * mutex themselves and only for short stretches, so it is not held while a prompt is open; the
 * PIN-only commands use the connection they are given. A successful unlock or PIN reset leaves the
 * clearing of the lock flag to a step that runs after the release.
 */
#include "commands/security_commands.h"

#include <atomic>

#include "app/db_lock.h"
#include "security/biometric.h"
#include "security/pin.h"

namespace quorvane {

namespace {

using platform::HelloOutcome;

// The page says a refused PIN from its reason and wait, whatever the words.
std::string_view pin_refusal_reason(PinError::Kind kind) {
  // An empty answer marks a storage or hashing failure, which is no refusal; pin_error then passes
  // the error on without details.
  switch (kind) {
    case PinError::Kind::BadFormat: return "bad_format";
    case PinError::Kind::WrongPin: return "wrong_pin";
    case PinError::Kind::TooManyAttempts: return "too_many_attempts";
    case PinError::Kind::NoPin: return "no_pin";
    case PinError::Kind::Db:
    case PinError::Kind::HashFailed: break;
  }
  return {};
}

CommandError pin_error(const PinError& e) {
  const std::string_view reason = pin_refusal_reason(e.kind());
  if (reason.empty()) return CommandError::pin(e);
  std::vector<ErrorDetail> detail = {{"reason", std::string(reason)}};
  // Only this refusal has a wait: with 30 seconds left, the details are reason "too_many_attempts"
  // and seconds "30".
  if (e.kind() == PinError::Kind::TooManyAttempts) detail.push_back({"seconds", std::to_string(e.seconds())});
  return CommandError::with_detail(CommandError::Kind::Pin, e.text(), std::move(detail));
}

// The lock flag is cleared only once the database mutex is free again.
void clear_locked_after_release(CommandContext& ctx) {
  AppState& state = ctx.state();
  // The callback runs later, so it captures the application state and not the context.
  ctx.after_release([&state] { state.locked.store(false, std::memory_order_seq_cst); });
}

}  // namespace

CommandResult<void> set_pin_command(Connection& db, const std::string& pin) {
  auto r = set_pin_impl(db, pin);
  if (!r) return unexpected(pin_error(r.error()));
  return {};
}

CommandResult<void> clear_pin_command(Connection& db) {
  auto r = clear_pin_settings(db);
  if (!r) return unexpected(pin_error(PinError(r.error())));
  return {};
}

CommandResult<void> unlock_pin_command(CommandContext& ctx, const std::string& pin) {
  const PinAttemptRecord record =
      ctx.state().read_only_refusal ? PinAttemptRecord::NotStored : PinAttemptRecord::Stored;
  auto r = verify_pin_attempt(ctx.db(), pin, ctx.clock().now_unix_secs(), record);
  if (!r) return unexpected(pin_error(r.error()));
  // Reached only when the PIN was verified; a refusal returns above and leaves the flag as it was.
  clear_locked_after_release(ctx);
  return {};
}

CommandResult<SecurityState> security_state_command(CommandContext& ctx) {
  const bool available = ctx.user_verifier().available();
  const bool locked = ctx.state().locked.load();
  SecurityState out;
  {
    // One guard spans both reads, so the PIN state and the remaining wait belong to the same
    // moment.
    QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
    Connection& db = guard.connection();
    const std::int64_t now = ctx.clock().now_unix_secs();
    auto state = read_pin_state(db);
    if (!state) return unexpected(pin_error(state.error()));
    auto remaining = pin_backoff_remaining(db, *state, now);
    if (!remaining) return unexpected(pin_error(remaining.error()));
    out.has_pin = state->has_pin;
    out.biometric_enabled = state->biometric_enabled;
    out.backoff_remaining_secs = *remaining;
  }
  out.locked = locked;
  out.biometric_available = available;
  out.biometric_label = biometry_name();
  return out;
}

CommandResult<void> set_biometric_command(CommandContext& ctx, const bool& enabled) {
  // Asked in either direction, before the database is taken; only switching
  // on needs the answer.
  const bool available = ctx.user_verifier().available();
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  auto r = set_biometric_enabled_setting(guard.connection(), enabled, available);
  if (!r) {
    // A PIN error keeps its structured reason for the page; other errors are answered as plain
    // text.
    if (r.error().kind() == BiometricSettingError::Kind::Pin) return unexpected(pin_error(r.error().pin_error()));
    return unexpected(CommandError::message(r.error().text()));
  }
  return {};
}

CommandResult<void> unlock_biometric_command(CommandContext& ctx) {
  PinState state;
  {
    QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
    auto r = read_pin_state(guard.connection());
    if (!r) return unexpected(pin_error(r.error()));
    // Copied out because the guard ends with this block, before the verifier is asked.
    state = *r;
  }
  const platform::UserVerifier& verifier = ctx.user_verifier();
  const bool available = verifier.available();
  // All three are required. No prompt has been shown at this point, so Failed is passed merely to
  // fill the outcome argument.
  if (!state.biometric_enabled || !state.has_pin || !available) {
    return unexpected(CommandError::message(biometry_message(
        biometry_label_for_unlock(state.biometric_enabled, state.has_pin, available, HelloOutcome::Failed))));
  }
  // The database stays free while the user answers the prompt.
  const HelloOutcome outcome = verifier.request(biometry_message(biometry_keys::kUnlockReason));
  if (outcome != HelloOutcome::Verified) {
    // Nothing is counted: a canceled prompt is no wrong PIN.
    return unexpected(CommandError::message(biometry_message(biometry_label_for_unlock(true, true, true, outcome))));
  }
  {
    QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
    // If the failure count cannot be cleared, the call ends here and the lock flag is not cleared.
    auto r = clear_pin_failures(guard.connection());
    if (!r) return unexpected(pin_error(r.error()));
  }
  clear_locked_after_release(ctx);
  return {};
}

CommandResult<void> forgot_pin_command(CommandContext& ctx, const std::string& new_pin) {
  // Refused before anyone is asked to verify.
  if (!is_six_ascii_digits(new_pin)) return unexpected(pin_error(PinError::bad_format()));
  const platform::UserVerifier& verifier = ctx.user_verifier();
  const bool available = verifier.available();
  // Without a verifier no prompt appears and the outcome counts as Failed, so the PIN is never
  // replaced unverified.
  const HelloOutcome outcome =
      available ? verifier.request(biometry_message(biometry_keys::kNewPinReason)) : HelloOutcome::Failed;
  // Taken before the outcome is judged, so a lock error is reported ahead of a refused
  // verification.
  QV_ASSIGN_OR_RETURN(const DbGuard guard, lock_database(ctx));
  if (outcome != HelloOutcome::Verified) {
    return unexpected(CommandError::message(biometry_message(biometry_label_for_pin_reset(available, outcome))));
  }
  auto r = set_pin_impl(guard.connection(), new_pin);
  if (!r) return unexpected(pin_error(r.error()));
  clear_locked_after_release(ctx);
  return {};
}

}  // namespace quorvane
