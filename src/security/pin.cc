#include "security/pin.h"

#include <argon2.h>
#include <sodium.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "db/settings.h"
#include "util/checked.h"
#include "util/hex.h"

namespace quorvane {

namespace {

constexpr std::uint32_t kArgonPasses = 2;
constexpr std::uint32_t kArgonMemoryKib = 19456;
constexpr std::uint32_t kArgonLanes = 1;

// The hash's 19 MiB block, kept for the next hash. Handing the hash fresh
// memory each time costs about as much as the hash itself in page faults
// on a command thread, since the allocator returns freed memory of those
// threads to the system. libargon2 wipes the block before it hands it back.
struct HashMemory {
  std::mutex m;
  std::uint8_t* block = nullptr;
  std::size_t size = 0;
  bool in_use = false;
};

HashMemory& hash_memory() {
  static HashMemory h;
  return h;
}

int allocate_hash_memory(std::uint8_t** memory, std::size_t bytes) {
  HashMemory& h = hash_memory();
  {
    std::lock_guard lock(h.m);
    if (!h.in_use && h.block != nullptr && h.size != bytes) {
      std::free(h.block);
      h.block = nullptr;
    }
    if (!h.in_use && h.block == nullptr) {
      h.block = static_cast<std::uint8_t*>(std::malloc(bytes));
      h.size = h.block != nullptr ? bytes : 0;
    }
    if (!h.in_use && h.block != nullptr) {
      h.in_use = true;
      *memory = h.block;
      return ARGON2_OK;
    }
  }
  // Another hash holds the kept block.
  *memory = static_cast<std::uint8_t*>(std::malloc(bytes));
  return *memory != nullptr ? ARGON2_OK : ARGON2_MEMORY_ALLOCATION_ERROR;
}

void free_hash_memory(std::uint8_t* memory, std::size_t) {
  HashMemory& h = hash_memory();
  {
    std::lock_guard lock(h.m);
    if (memory == h.block) {
      h.in_use = false;
      return;
    }
  }
  std::free(memory);
}

void ensure_sodium() {
  // Idempotent and thread-safe. Without a usable random source no salt can
  // be drawn, and a predictable one would weaken every stored PIN.
  if (sodium_init() < 0) std::abort();
}

bool all_ascii_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A decimal unsigned 32-bit number with an optional "+".
std::optional<std::uint32_t> read_failures(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (!all_ascii_digits(s)) return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A decimal signed 64-bit number with an optional "+" or "-".
std::optional<std::int64_t> read_lock_until(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (!all_ascii_digits(s)) return std::nullopt;
  // Read the magnitude with its sign so that the lowest value fits.
  std::string signed_text = negative ? "-" : "";
  signed_text.append(s);
  std::int64_t v = 0;
  const char* last = signed_text.data() + signed_text.size();
  const auto [end, ec] = std::from_chars(signed_text.data(), last, v);
  if (ec != std::errc() || end != last) return std::nullopt;
  return v;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (add_overflows(a, b, sum)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}

PinResult<std::optional<std::string>> read_key(Connection& db, std::string_view key) {
  auto r = get_setting(db, key);
  if (!r) return unexpected(PinError(std::move(r).error()));
  return std::move(r).value();
}

}  // namespace

std::string PinError::text() const {
  switch (kind_) {
    case Kind::Db:
      return db_->text();
    case Kind::BadFormat:
      return "refused: a PIN is exactly 6 digits";
    case Kind::WrongPin:
      return "refused: incorrect PIN";
    case Kind::TooManyAttempts:
      return "refused: too many attempts, try again in " + std::to_string(seconds_) + "s";
    case Kind::NoPin:
      return "refused: no PIN is set";
    case Kind::HashFailed:
      break;
  }
  return "internal error: PIN hashing failed";
}

bool is_six_ascii_digits(std::string_view pin) { return pin.size() == 6 && all_ascii_digits(pin); }

PinResult<PinHash> derive_pin_hash(std::string_view pin, std::span<const std::uint8_t> salt) {
  constexpr auto kMaxLen = std::numeric_limits<std::uint32_t>::max();
  if (pin.size() > kMaxLen || salt.size() > kMaxLen) return unexpected(PinError::hash_failed());
  PinHash out{};
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = static_cast<std::uint32_t>(out.size());
  // argon2 takes non-const pointers but only reads the password and salt
  // unless asked to clear them, which these flags do not.
  ctx.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(pin.data()));
  ctx.pwdlen = static_cast<std::uint32_t>(pin.size());
  ctx.salt = const_cast<std::uint8_t*>(salt.data());
  ctx.saltlen = static_cast<std::uint32_t>(salt.size());
  ctx.t_cost = kArgonPasses;
  ctx.m_cost = kArgonMemoryKib;
  ctx.lanes = kArgonLanes;
  ctx.threads = kArgonLanes;
  ctx.version = ARGON2_VERSION_13;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  ctx.allocate_cbk = allocate_hash_memory;
  ctx.free_cbk = free_hash_memory;
  if (argon2_ctx(&ctx, Argon2_id) != ARGON2_OK) {
    sodium_memzero(out.data(), out.size());
    return unexpected(PinError::hash_failed());
  }
  return out;
}

bool hashes_equal(const PinHash& computed, std::span<const std::uint8_t> stored) {
  if (stored.size() != computed.size()) return false;
  return sodium_memcmp(computed.data(), stored.data(), computed.size()) == 0;
}

std::optional<std::int64_t> pin_wait_after_failures(std::uint32_t n) {
  if (n <= 4) return std::nullopt;
  const std::uint32_t doublings = n - 5;
  // 30 s doubled five times is already past the longest wait.
  if (doublings >= 5) return kMaxPinWaitSecs;
  const std::int64_t wait = std::int64_t{30} << doublings;
  return wait < kMaxPinWaitSecs ? wait : kMaxPinWaitSecs;
}

namespace {

// The four rows of the lock as stored, before they are read as a PinState.
struct PinRows {
  std::optional<std::string> hash;
  std::optional<std::string> failures;
  std::optional<std::string> lock_until;
  std::optional<std::string> biometric;

  PinState state() const {
    PinState s;
    s.has_pin = hash.has_value();
    s.failures = failures ? read_failures(*failures).value_or(0) : 0;
    s.lock_until = lock_until ? read_lock_until(*lock_until) : std::nullopt;
    s.biometric_enabled = biometric && *biometric == "1";
    return s;
  }
  // Clearing the failures would store what is already there.
  bool nothing_to_clear() const { return failures == "0" && !lock_until; }
};

PinResult<PinRows> read_pin_rows(Connection& db) {
  PinRows r;
  QV_ASSIGN_OR_RETURN(r.hash, read_key(db, setting_keys::kPinHash));
  QV_ASSIGN_OR_RETURN(r.failures, read_key(db, setting_keys::kPinFailures));
  QV_ASSIGN_OR_RETURN(r.lock_until, read_key(db, setting_keys::kLockUntil));
  QV_ASSIGN_OR_RETURN(r.biometric, read_key(db, setting_keys::kBiometricEnabled));
  return r;
}

}  // namespace

PinResult<PinState> read_pin_state(Connection& db) {
  QV_ASSIGN_OR_RETURN(const PinRows rows, read_pin_rows(db));
  return rows.state();
}

PinResult<void> set_pin_impl(Connection& db, std::string_view pin) {
  if (!is_six_ascii_digits(pin)) return unexpected(PinError::bad_format());
  ensure_sodium();
  std::array<std::uint8_t, kPinSaltBytes> salt{};
  randombytes_buf(salt.data(), salt.size());
  // The hash is computed before the savepoint, so the database is not held
  // in a write for the length of the hashing.
  QV_ASSIGN_OR_RETURN(PinHash hash, derive_pin_hash(pin, salt));
  const std::string hash_hex = hex_lower(hash);
  sodium_memzero(hash.data(), hash.size());

  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  QV_TRY(upsert_setting(db, setting_keys::kPinHash, hash_hex));
  QV_TRY(upsert_setting(db, setting_keys::kPinSalt, hex_lower(salt)));
  QV_TRY(upsert_setting(db, setting_keys::kPinFailures, "0"));
  QV_TRY(delete_setting(db, setting_keys::kLockUntil));
  QV_TRY(sp.release());
  return {};
}

PinResult<std::optional<std::int64_t>> pin_backoff_remaining(Connection& db, const PinState& state,
                                                             std::int64_t now) {
  if (!state.lock_until) return std::optional<std::int64_t>();
  std::int64_t remaining = 0;
  // A difference beyond the 64-bit range is no wait, as any unreadable
  // lock_until is.
  if (sub_overflows(*state.lock_until, now, remaining) || remaining <= 0) {
    return std::optional<std::int64_t>();
  }
  if (remaining > kMaxPinWaitSecs) {
    const std::int64_t until = saturating_add(now, kMaxPinWaitSecs);
    QV_TRY(upsert_setting(db, setting_keys::kLockUntil, std::to_string(until)));
    remaining = kMaxPinWaitSecs;
  }
  return std::optional<std::int64_t>(remaining);
}

PinResult<void> verify_pin_attempt(Connection& db, std::string_view attempt, std::int64_t now,
                                   PinAttemptRecord record) {
  QV_ASSIGN_OR_RETURN(const PinRows rows, read_pin_rows(db));
  const PinState state = rows.state();
  if (!state.has_pin) return unexpected(PinError::no_pin());
  // Nothing is read, hashed or counted during a wait, not even a right PIN.
  QV_ASSIGN_OR_RETURN(const auto remaining, pin_backoff_remaining(db, state, now));
  if (remaining) return unexpected(PinError::too_many_attempts(*remaining));

  QV_ASSIGN_OR_RETURN(const auto salt_text, read_key(db, setting_keys::kPinSalt));
  QV_ASSIGN_OR_RETURN(const auto hash_text, read_key(db, setting_keys::kPinHash));
  if (!salt_text || !hash_text) return unexpected(PinError::no_pin());
  const auto salt = decode_hex(*salt_text);
  if (!salt) return unexpected(PinError::hash_failed());
  const auto stored = decode_hex(*hash_text);
  if (!stored) return unexpected(PinError::hash_failed());

  // The attempt is hashed as it came: a malformed one fails the comparison
  // and counts like any wrong PIN.
  QV_ASSIGN_OR_RETURN(PinHash computed, derive_pin_hash(attempt, *salt));
  const bool right = hashes_equal(computed, *stored);
  sodium_memzero(computed.data(), computed.size());
  if (right) {
    // The usual right attempt finds nothing to clear, and then writes
    // nothing: a commit would cost more than the hash.
    if (rows.nothing_to_clear() || record == PinAttemptRecord::NotStored) return {};
    return clear_pin_failures(db);
  }
  if (record == PinAttemptRecord::NotStored) return unexpected(PinError::wrong_pin());

  const std::uint32_t n =
      state.failures == std::numeric_limits<std::uint32_t>::max() ? state.failures : state.failures + 1;
  const auto wait = pin_wait_after_failures(n);
  // The raised count and its wait stand together: a count stored without
  // its wait would let the next attempt through at once.
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  QV_TRY(upsert_setting(db, setting_keys::kPinFailures, std::to_string(n)));
  if (wait) QV_TRY(upsert_setting(db, setting_keys::kLockUntil, std::to_string(saturating_add(now, *wait))));
  QV_TRY(sp.release());
  if (wait) return unexpected(PinError::too_many_attempts(*wait));
  return unexpected(PinError::wrong_pin());
}

PinResult<void> clear_pin_failures(Connection& db) {
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  QV_TRY(upsert_setting(db, setting_keys::kPinFailures, "0"));
  QV_TRY(delete_setting(db, setting_keys::kLockUntil));
  QV_TRY(sp.release());
  return {};
}

DbResult<void> clear_pin_settings(Connection& db) {
  QV_ASSIGN_OR_RETURN(Savepoint sp, Savepoint::open(db));
  for (const std::string_view key : {setting_keys::kPinHash, setting_keys::kPinSalt, setting_keys::kPinFailures,
                                     setting_keys::kLockUntil, setting_keys::kBiometricEnabled}) {
    QV_TRY(delete_setting(db, key));
  }
  QV_TRY(sp.release());
  return {};
}

}  // namespace quorvane
