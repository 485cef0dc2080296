#pragma once
// The PIN lock: the stored form of a six-digit PIN, the checking of an
// attempt with its back-off, and the reading and clearing of the lock's
// settings.
//
// The PIN is never stored, logged or answered: the settings hold its
// Argon2id hash, the random salt of that hash, the count of failed attempts
// and the time until which attempts are refused. Every function that takes
// a connection works on the connection the caller has locked; those that
// write several keys do so in one savepoint, so the stored lock is always
// wholly the old one or wholly the new one.
//
// Hashing costs 19456 KiB and some tens of milliseconds; it runs under the
// caller's database mutex, which serialises attempts. The block of the first
// hash is kept, wiped, for the next one, so the process holds 19 MiB once a
// PIN has been hashed. Any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/error.h"
#include "db/sqlite.h"
#include "util/result.h"

namespace quorvane {

// The lock as stored, read in one pass.
struct PinState {
  // `pin_hash` has a row, whatever its value.
  bool has_pin = false;
  // `pin_failures`; absent or unreadable is 0.
  std::uint32_t failures = 0;
  // `lock_until` in seconds since the Unix epoch; absent or unreadable is
  // none.
  std::optional<std::int64_t> lock_until;
  // `biometric_enabled` is exactly "1".
  bool biometric_enabled = false;

  bool operator==(const PinState&) const = default;
};

class PinError {
 public:
  enum class Kind : std::uint8_t { Db, BadFormat, WrongPin, TooManyAttempts, NoPin, HashFailed };

  explicit PinError(DbError e) : kind_(Kind::Db), db_(std::move(e)) {}
  explicit PinError(SqliteError e) : PinError(DbError(std::move(e))) {}

  static PinError bad_format() { return PinError(Kind::BadFormat); }
  static PinError wrong_pin() { return PinError(Kind::WrongPin); }
  static PinError too_many_attempts(std::int64_t seconds) {
    PinError e(Kind::TooManyAttempts);
    e.seconds_ = seconds;
    return e;
  }
  static PinError no_pin() { return PinError(Kind::NoPin); }
  static PinError hash_failed() { return PinError(Kind::HashFailed); }

  Kind kind() const { return kind_; }
  // The wait of TooManyAttempts, 0 otherwise.
  std::int64_t seconds() const { return seconds_; }
  // The storage failure of Db.
  const DbError& db_error() const { return *db_; }
  // Whether the storage engine failed under a Db error
  // (DbError::storage_failure), as opposed to a refusal.
  bool storage_failure() const { return db_ && db_->storage_failure(); }

  // The text a command answers: the DbError's text for Db, else
  // "refused: a PIN is exactly 6 digits", "refused: incorrect PIN",
  // "refused: too many attempts, try again in {}s", "refused: no PIN is set"
  // or "internal error: PIN hashing failed".
  std::string text() const;

 private:
  explicit PinError(Kind k) : kind_(k) {}

  Kind kind_ = Kind::HashFailed;
  std::optional<DbError> db_;
  std::int64_t seconds_ = 0;
};

template <class T>
using PinResult = Result<T, PinError>;

// The fixed hashing parameters: Argon2id version 19, 19456 KiB, two passes,
// one lane, a 32-byte output from a 16-byte salt.
inline constexpr std::size_t kPinHashBytes = 32;
inline constexpr std::size_t kPinSaltBytes = 16;
using PinHash = std::array<std::uint8_t, kPinHashBytes>;

// The longest wait between attempts, in seconds.
inline constexpr std::int64_t kMaxPinWaitSecs = 900;

// True when `pin` is exactly six bytes, each an ASCII digit.
bool is_six_ascii_digits(std::string_view pin);

// The Argon2id hash of `pin` with `salt`; HashFailed when the hash function
// refuses its input (a salt shorter than 8 bytes, say).
PinResult<PinHash> derive_pin_hash(std::string_view pin, std::span<const std::uint8_t> salt);

// True when `stored` is exactly 32 bytes and equal to `computed`, compared
// in constant time.
bool hashes_equal(const PinHash& computed, std::span<const std::uint8_t> stored);

// The wait after the nth failed attempt in a row: none up to 4, then 30 s
// doubling with each failure, never more than 900 s.
std::optional<std::int64_t> pin_wait_after_failures(std::uint32_t n);

// The stored lock.
PinResult<PinState> read_pin_state(Connection& db);

// Stores a new PIN: a fresh salt and hash, no failures and no wait, in one
// savepoint. BadFormat, without storing anything, unless `pin` is six ASCII
// digits. `biometric_enabled` stays as it is.
PinResult<void> set_pin_impl(Connection& db, std::string_view pin);

// Whether an attempt's outcome is stored: not on books open read-only,
// which cannot take the count, so that a right PIN still unlocks them.
enum class PinAttemptRecord : bool { Stored, NotStored };

// Checks one attempt at `now` (seconds since the Unix epoch): nothing when
// it is right (the failures and the wait are cleared), else the refusal.
// During a wait nothing is hashed or counted. A wrong attempt stores the
// raised count and, from the fifth on, its wait together. NotStored clears
// and counts nothing; a stored wait still holds.
PinResult<void> verify_pin_attempt(Connection& db, std::string_view attempt, std::int64_t now,
                                   PinAttemptRecord record = PinAttemptRecord::Stored);

// The seconds left of a running wait at `now`, or none. A stored wait
// longer than the longest there is (a damaged row, a clock moved back far)
// is shortened to now plus 900 s in storage, so that nobody is shut out of
// their books for longer than the table allows.
PinResult<std::optional<std::int64_t>> pin_backoff_remaining(Connection& db, const PinState& state,
                                                             std::int64_t now);

// `pin_failures` = "0" and no `lock_until`, together.
PinResult<void> clear_pin_failures(Connection& db);

// Removes the five keys of the lock together: no PIN, no count, no wait,
// biometric unlock off.
DbResult<void> clear_pin_settings(Connection& db);

}  // namespace quorvane
