/*
 * Checks the PIN lock from hashing up to the stored settings: setting, trying and clearing a PIN,
 * and the wait that grows with wrong attempts. Tests that need a database open their own DbFile,
 * call the lock on its connection and compare both the answer and the rows left behind. The clock
 * is an argument, so time moves by adding seconds to kNow and no test sleeps. Within a test the
 * order of calls matters, because an attempt can change the count and lock time that the next one
 * reads. The PinFaults tests instead hand a seeded file, one operation and one check of the
 * finished state to fault_loop.
 */
#include "security/pin.h"
#include "util/hex.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "db/profiles_fixture.h"
#include "db/settings.h"

namespace quorvane {
namespace {

using testing::DbFile;
using testing::fault_loop;

// Seconds, like the waits added to it. A fixed start keeps the expected lock times exact whenever
// the tests run.
constexpr std::int64_t kNow = 1'700'000'000;

// A missing row and a failed read both come back as nullopt, but the failed read also fails the
// test, so comparing with nullopt does assert that the row is absent. EXPECT is needed here
// because ASSERT works only in functions returning void.
std::optional<std::string> setting(Connection& db, std::string_view key) {
  auto r = get_setting(db, key);
  EXPECT_TRUE(r) << r.error().text();
  return r ? *r : std::nullopt;
}

// Writes a row without going through the lock, which lets a test plant damaged values or a high
// count directly. A failed ASSERT leaves only this function: the test is marked as failed but runs
// on.
void put(Connection& db, std::string_view key, std::string_view value) {
  ASSERT_TRUE(upsert_setting(db, key, value));
}

// Folds success and error into one string, so one comparison checks both and a mismatch prints the
// actual error.
std::string outcome(const PinResult<void>& r) { return r ? "ok" : r.error().text(); }

// An empty string passes too, so callers have to check the length separately.
bool is_lower_hex(const std::string& s) {
  return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(PinHex, EncodesLowerCaseAndDecodesEitherCase) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(hex_lower(bytes), "000fa5ff");
  EXPECT_EQ(decode_hex("000FA5ff"), bytes);
  EXPECT_EQ(decode_hex(""), std::vector<std::uint8_t>{});
  // "0" and "abc" have an odd length. "+1" and " 1" have an even one and would get through a
  // number parser that accepts signs or leading spaces, so every character has to be checked as a
  // digit.
  for (std::string_view bad : {"0", "abc", "0g", "+1", " 1", "zz00"}) {
    EXPECT_FALSE(decode_hex(bad)) << bad;
  }
}

// The hash is Argon2id v19 at 19456 KiB, two passes, one lane: libsodium's
// own Argon2id at the same cost gives the same 32 bytes.
TEST(PinHash, MatchesAnIndependentArgon2idAtTheFixedCost) {
  // sodium_init gives 0 the first time, 1 if the library was already initialised and -1 on
  // failure, so 1 must pass as well.
  ASSERT_GE(sodium_init(), 0);
  const std::vector<std::uint8_t> salt = *decode_hex("00112233445566778899aabbccddeeff");
  auto ours = derive_pin_hash("042137", salt);
  ASSERT_TRUE(ours);
  PinHash theirs{};
  // libsodium takes the memory limit in bytes, hence 19456 * 1024 = 19922944, and needs a salt of
  // exactly 16 bytes, which the 32 hex digits give. The length 6 leaves out the literal's closing
  // zero.
  ASSERT_EQ(crypto_pwhash(theirs.data(), theirs.size(), "042137", 6, salt.data(), 2, 19456u * 1024u,
                          crypto_pwhash_ALG_ARGON2ID13),
            0);
  EXPECT_EQ(*ours, theirs);
  EXPECT_TRUE(hashes_equal(*ours, theirs));

  auto other = derive_pin_hash("042138", salt);
  ASSERT_TRUE(other);
  EXPECT_NE(*other, *ours);
}

TEST(PinHash, RefusesAShortSaltAndComparesOnlyWholeHashes) {
  // Seven bytes is one short of the minimum salt of Argon2's reference implementation. The failure
  // must arrive as an error, not as a hash.
  const auto short_salt = derive_pin_hash("123456", std::vector<std::uint8_t>(7, 1));
  ASSERT_FALSE(short_salt);
  EXPECT_EQ(short_salt.error().text(), "internal error: PIN hashing failed");
  PinHash h{};
  h.fill(7);
  std::vector<std::uint8_t> same(h.begin(), h.end());
  EXPECT_TRUE(hashes_equal(h, same));
  // Changes only the last byte, from 7 to 6, so a comparison that stops early would be caught.
  same.back() ^= 1;
  EXPECT_FALSE(hashes_equal(h, same));
  // The longer input begins with the whole hash and the shorter one is a prefix of it; comparing
  // just the common length would accept both.
  std::vector<std::uint8_t> longer(h.begin(), h.end());
  longer.push_back(7);
  EXPECT_FALSE(hashes_equal(h, longer));
  EXPECT_FALSE(hashes_equal(h, std::vector<std::uint8_t>(h.begin(), h.end() - 1)));
}

// From the fifth failure the wait is 30 * 2^(n-5): n = 9 gives 30 * 16 = 480, and n = 10 would
// give 960 but is cut to 900. Below five there is no wait at all, which is nullopt and not 0. The
// counts 64 and the 32-bit maximum would overflow an unbounded shift.
TEST(PinWait, DoublesFromThirtyAndStopsAtNineHundred) {
  const std::pair<std::uint32_t, std::optional<std::int64_t>> cases[] = {
      {0, std::nullopt}, {4, std::nullopt}, {5, 30},  {6, 60},  {7, 120},
      {8, 240},          {9, 480},          {10, 900}, {11, 900}, {64, 900},
      {std::numeric_limits<std::uint32_t>::max(), 900},
  };
  for (const auto& [n, wait] : cases) EXPECT_EQ(pin_wait_after_failures(n), wait) << n;
}

TEST(PinState, ReadsTheStoredValuesAndTreatsUnreadableOnesAsAbsent) {
  DbFile f;
  Connection& db = f.db();
  EXPECT_EQ(*read_pin_state(db), PinState{});

  struct Case {
    std::string failures;
    std::string lock_until;
    std::string biometric;
    PinState want;
  };
  // The wanted state lists PIN set, failures, lock time and biometric flag. One leading plus is
  // accepted; spaces, a second sign or an exponent are not. 4294967296 and 9223372036854775808 are
  // each one past their type's range, so the count falls back to 0 and the lock time to none. The
  // biometric flag is on only for exactly "1".
  const Case cases[] = {
      {"7", "123", "1", {true, 7, 123, true}},
      {"+7", "+123", "true", {true, 7, 123, false}},
      {"4294967295", "-9223372036854775808", "01", {true, 4294967295u, std::numeric_limits<std::int64_t>::min(), false}},
      {"4294967296", "9223372036854775808", "", {true, 0, std::nullopt, false}},
      {"-1", "", "1", {true, 0, std::nullopt, true}},
      {"", "+-5", "1", {true, 0, std::nullopt, true}},
      {"abc", "1e3", "1", {true, 0, std::nullopt, true}},
      {" 7", "12 ", "1", {true, 0, std::nullopt, true}},
  };
  put(db, setting_keys::kPinHash, "");  // an empty hash still means a PIN is set
  // Each case overwrites the same three rows, so nothing carries over from the case before.
  for (const auto& c : cases) {
    put(db, setting_keys::kPinFailures, c.failures);
    put(db, setting_keys::kLockUntil, c.lock_until);
    put(db, setting_keys::kBiometricEnabled, c.biometric);
    auto s = read_pin_state(db);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, c.want) << c.failures << " / " << c.lock_until << " / " << c.biometric;
  }
}

TEST(SetPin, StoresHashAndSaltAsLowerHexWithAFreshSaltEachTime) {
  DbFile f;
  Connection& db = f.db();
  // Leftovers of an earlier lock. Setting a PIN has to reset the count and remove the lock time,
  // or the new PIN would start inside an old wait, while the biometric choice must survive.
  put(db, setting_keys::kPinFailures, "9");
  put(db, setting_keys::kLockUntil, std::to_string(kNow + 100));
  put(db, setting_keys::kBiometricEnabled, "1");

  ASSERT_EQ(outcome(set_pin_impl(db, "123456")), "ok");
  const auto hash1 = setting(db, setting_keys::kPinHash);
  const auto salt1 = setting(db, setting_keys::kPinSalt);
  ASSERT_TRUE(hash1 && salt1);
  // 32 hash bytes and 16 salt bytes, at two hex digits each.
  EXPECT_EQ(hash1->size(), 64u);
  EXPECT_EQ(salt1->size(), 32u);
  EXPECT_TRUE(is_lower_hex(*hash1) && is_lower_hex(*salt1)) << *hash1 << " " << *salt1;
  EXPECT_EQ(setting(db, setting_keys::kPinFailures), "0");
  EXPECT_EQ(setting(db, setting_keys::kLockUntil), std::nullopt);
  EXPECT_EQ(setting(db, setting_keys::kBiometricEnabled), "1");
  // The stored hash is the PIN's hash under the stored salt, not the PIN.
  EXPECT_EQ(hex_lower(*derive_pin_hash("123456", *decode_hex(*salt1))), *hash1);
  for (const auto& row : testing::all_rows(db)) EXPECT_EQ(row.find("123456"), std::string::npos) << row;

  ASSERT_EQ(outcome(set_pin_impl(db, "123456")), "ok");
  EXPECT_NE(setting(db, setting_keys::kPinSalt), salt1);
  EXPECT_NE(setting(db, setting_keys::kPinHash), hash1);
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", kNow)), "ok");
}

TEST(SetPin, RefusesAnythingButSixAsciiDigitsAndKeepsTheOldPin) {
  DbFile f;
  Connection& db = f.db();
  ASSERT_EQ(outcome(set_pin_impl(db, "111111")), "ok");
  const auto before = testing::all_rows(db);
  // The last entry is six bytes long, so a length check alone would let its embedded zero through.
  // Its literal is split because "\056" would be read as a single octal escape. The list type is
  // spelled out since the entries mix literals and a string_view.
  for (std::string_view bad : std::initializer_list<std::string_view>{"12345", "1234567", "12a456", " 12345", "12345 ", "",
                               "\u0661\u0662\u0663\u0664\u0665\u0666",   // Arabic-Indic
                               "\uff11\uff12\uff13\uff14\uff15\uff16",   // full-width
                               std::string_view("123\0" "56", 6)}) {
    EXPECT_EQ(outcome(set_pin_impl(db, bad)), "refused: a PIN is exactly 6 digits") << bad;
  }
  EXPECT_EQ(testing::all_rows(db), before);
  EXPECT_EQ(outcome(verify_pin_attempt(db, "111111", kNow)), "ok");
}

// The ladder of waits at one table, with the clock moved past each wait.
TEST(VerifyPin, CountsWrongAttemptsAndWaitsLongerEachTime) {
  DbFile f;
  Connection& db = f.db();
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", kNow)), "refused: no PIN is set");
  ASSERT_EQ(outcome(set_pin_impl(db, "123456")), "ok");

  std::int64_t now = kNow;
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(outcome(verify_pin_attempt(db, "000000", now)), "refused: incorrect PIN") << i;
  }
  // The fifth failure is counted and starts the first wait in the same call, so its answer already
  // names the 30 s.
  EXPECT_EQ(outcome(verify_pin_attempt(db, "000000", now)), "refused: too many attempts, try again in 30s");
  EXPECT_EQ(setting(db, setting_keys::kLockUntil), std::to_string(now + 30));
  // During the wait even the right PIN is refused, and nothing is counted.
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", now + 10)), "refused: too many attempts, try again in 20s");
  EXPECT_EQ(outcome(verify_pin_attempt(db, "000000", now + 10)), "refused: too many attempts, try again in 20s");
  EXPECT_EQ(setting(db, setting_keys::kPinFailures), "5");

  // Each pass moves to the exact end of the current wait, where an attempt is let through again
  // and counted. The list holds the waits being sat out and the answer names the next: after 480
  // comes min(960, 900) = 900. Seven passes on top of five failures make 12.
  for (std::int64_t wait : {30, 60, 120, 240, 480, 900, 900}) {
    now += wait;
    const std::int64_t next = std::min<std::int64_t>(wait * 2, 900);
    EXPECT_EQ(outcome(verify_pin_attempt(db, "000000", now)),
              "refused: too many attempts, try again in " + std::to_string(next) + "s");
  }
  EXPECT_EQ(setting(db, setting_keys::kPinFailures), "12");
  now += 900;
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", now)), "ok");
  EXPECT_EQ(setting(db, setting_keys::kPinFailures), "0");
  EXPECT_EQ(setting(db, setting_keys::kLockUntil), std::nullopt);
  // The ladder starts over after a right PIN: this is failure 1 again, so no wait follows.
  EXPECT_EQ(outcome(verify_pin_attempt(db, "000000", now)), "refused: incorrect PIN");
}

// Waits and counts that the arithmetic must not wrap.
TEST(VerifyPin, ChecksTheArithmeticOfStoredWaitsAndCounts) {
  DbFile f;
  Connection& db = f.db();
  ASSERT_EQ(outcome(set_pin_impl(db, "123456")), "ok");

  // lock_until far in the past: the difference overflows, which is no wait.
  put(db, setting_keys::kLockUntil, std::to_string(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", kNow)), "ok");

  // A count at its maximum stays there and waits the longest.
  put(db, setting_keys::kPinFailures, "4294967295");
  EXPECT_EQ(outcome(verify_pin_attempt(db, "000000", kNow)), "refused: too many attempts, try again in 900s");
  EXPECT_EQ(setting(db, setting_keys::kPinFailures), "4294967295");

  // now + wait beyond the 64-bit range is stored as the latest time there is.
  put(db, setting_keys::kLockUntil, "0");
  // late + 900 would pass the maximum by 895. The stored time stops at the maximum, while the
  // answer still names the full 900 s.
  const std::int64_t late = std::numeric_limits<std::int64_t>::max() - 5;
  EXPECT_EQ(outcome(verify_pin_attempt(db, "000000", late)), "refused: too many attempts, try again in 900s");
  EXPECT_EQ(setting(db, setting_keys::kLockUntil), std::to_string(std::numeric_limits<std::int64_t>::max()));
}

// A wait longer than the longest there is (a clock moved back a year, a
// damaged row) is shortened to 900 s in storage, and then counts down.
TEST(VerifyPin, CapsAStoredWaitAtNineHundredSeconds) {
  DbFile f;
  Connection& db = f.db();
  ASSERT_EQ(outcome(set_pin_impl(db, "123456")), "ok");
  put(db, setting_keys::kPinFailures, "5");
  put(db, setting_keys::kLockUntil, std::to_string(kNow + 365 * 86400));
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", kNow)), "refused: too many attempts, try again in 900s");
  // The year's wait of 31536000 s is replaced in the row itself; without that, later calls would
  // find the distant time again and never count down.
  EXPECT_EQ(setting(db, setting_keys::kLockUntil), std::to_string(kNow + 900));
  EXPECT_EQ(setting(db, setting_keys::kPinFailures), "5");

  // Up to the cap, a clock moved back lengthens the wait as stored; beyond
  // it, the wait is 900 s from the clock's new time.
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", kNow + 300)), "refused: too many attempts, try again in 600s");
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", kNow + 100)), "refused: too many attempts, try again in 800s");
  EXPECT_EQ(setting(db, setting_keys::kLockUntil), std::to_string(kNow + 900));
  // The lock stands at kNow + 900, so from kNow - 100 the wait would be 1000 s. That is over the
  // cap, and the row moves to kNow - 100 + 900 = kNow + 800.
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", kNow - 100)), "refused: too many attempts, try again in 900s");
  EXPECT_EQ(setting(db, setting_keys::kLockUntil), std::to_string(kNow + 800));

  auto state = read_pin_state(db);
  ASSERT_TRUE(state);
  // The last second of the wait still counts as 1; at the lock time itself the answer is nullopt,
  // not 0. The outer star unwraps the call's result, leaving the optional wait.
  EXPECT_EQ(*pin_backoff_remaining(db, *state, kNow + 799), std::optional<std::int64_t>(1));
  EXPECT_EQ(*pin_backoff_remaining(db, *state, kNow + 800), std::nullopt);
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", kNow + 800)), "ok");
}

TEST(VerifyPin, AnswersUnreadableSaltsAndHashesAsTheLockSays) {
  DbFile f;
  Connection& db = f.db();
  ASSERT_EQ(outcome(set_pin_impl(db, "123456")), "ok");
  const std::string salt = *setting(db, setting_keys::kPinSalt);
  const std::string hash = *setting(db, setting_keys::kPinHash);

  // Not hexadecimal: every attempt fails without being counted.
  for (auto [key, value] : {std::pair{setting_keys::kPinSalt, std::string("xyz")},
                            std::pair{setting_keys::kPinHash, std::string("0")}}) {
    put(db, key, value);
    EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", kNow)), "internal error: PIN hashing failed") << key;
    EXPECT_EQ(setting(db, setting_keys::kPinFailures), "0") << key;
    // Both rows are restored so that each case spoils just one of them.
    put(db, setting_keys::kPinSalt, salt);
    put(db, setting_keys::kPinHash, hash);
  }
  // A salt too short to hash with: the same.
  put(db, setting_keys::kPinSalt, "0011");
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", kNow)), "internal error: PIN hashing failed");
  put(db, setting_keys::kPinSalt, salt);

  // A hash of another length: every attempt fails and counts.
  put(db, setting_keys::kPinHash, hash.substr(0, 62));
  // 62 digits are valid hex for 31 bytes, so decoding succeeds and the whole-hash comparison
  // fails. That makes it an ordinary wrong attempt, unlike the unreadable rows above.
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", kNow)), "refused: incorrect PIN");
  EXPECT_EQ(setting(db, setting_keys::kPinFailures), "1");

  // No salt row: as if no PIN were set.
  ASSERT_TRUE(delete_setting(db, setting_keys::kPinSalt));
  // The hash row is still there, so an attempt needs both rows, whereas read_pin_state reports a
  // PIN from the hash row alone.
  EXPECT_EQ(outcome(verify_pin_attempt(db, "123456", kNow)), "refused: no PIN is set");
}

TEST(ClearPin, RemovesAllFiveKeysAndNothingElse) {
  DbFile f;
  Connection& db = f.db();
  ASSERT_EQ(outcome(set_pin_impl(db, "123456")), "ok");
  // set_pin_impl leaves no lock time and writes no biometric row here, so both are planted to have
  // all five keys present.
  put(db, setting_keys::kLockUntil, "5");
  put(db, setting_keys::kBiometricEnabled, "1");
  put(db, setting_keys::kCloseChoice, "tray");
  ASSERT_TRUE(clear_pin_settings(db));
  EXPECT_EQ(testing::rows_of(db, "SELECT key, value FROM settings"), std::vector<std::string>{"close_choice|tray"});
  EXPECT_EQ(*read_pin_state(db), PinState{});
}

// ------------------------------------------------------------------ faults

// A database holding a PIN ("111111") with four failures behind it.
std::string seed_with_pin(DbFile& f) {
  EXPECT_EQ(outcome(set_pin_impl(f.db(), "111111")), "ok");
  put(f.db(), setting_keys::kPinFailures, "4");
  // The wait ended a second before kNow, so an attempt at kNow is let through, yet there is still
  // a lock row to replace or remove.
  put(f.db(), setting_keys::kLockUntil, std::to_string(kNow - 1));
  put(f.db(), setting_keys::kBiometricEnabled, "1");
  f.close();
  return f.path();
}

TEST(PinFaults, SetPinStoresTheWholeNewLockOrNothing) {
  DbFile f;
  const std::string seed = seed_with_pin(f);
  const auto failed = fault_loop(
      seed, [](Connection& db) { return testing::error_of(set_pin_impl(db, "222222")); },
      [](Connection& db) {
        EXPECT_EQ(outcome(verify_pin_attempt(db, "222222", kNow)), "ok");
        EXPECT_EQ(setting(db, setting_keys::kBiometricEnabled), "1");
      });
  // Guards against a loop that passes without having made the operation fail even once.
  EXPECT_GT(failed, 0u);
}

TEST(PinFaults, AWrongAttemptStoresItsCountAndWaitTogetherOrNothing) {
  DbFile f;
  const std::string seed = seed_with_pin(f);
  const auto failed = fault_loop(
      seed,
      [](Connection& db) -> std::optional<std::string> {
        const auto r = verify_pin_attempt(db, "000000", kNow);
        // Here the intended result is itself an error, the 30 s refusal of the fifth failure, so
        // error_of would report it as a fault. Only that exact kind and wait become nullopt; other
        // errors pass on as text.
        if (!r && r.error().kind() == PinError::Kind::TooManyAttempts && r.error().seconds() == 30) return std::nullopt;
        return r ? std::string("accepted a wrong PIN") : r.error().text();
      },
      [](Connection& db) {
        // The seed's 4 becomes 5 along with its lock time. A count stored alone would leave the
        // next attempt without a wait.
        EXPECT_EQ(setting(db, setting_keys::kPinFailures), "5");
        EXPECT_EQ(setting(db, setting_keys::kLockUntil), std::to_string(kNow + 30));
      });
  EXPECT_GT(failed, 0u);
}

TEST(PinFaults, ARightAttemptClearsCountAndWaitTogetherOrNothing) {
  DbFile f;
  const std::string seed = seed_with_pin(f);
  const auto failed = fault_loop(
      seed, [](Connection& db) { return testing::error_of(verify_pin_attempt(db, "111111", kNow)); },
      [](Connection& db) {
        EXPECT_EQ(setting(db, setting_keys::kPinFailures), "0");
        EXPECT_EQ(setting(db, setting_keys::kLockUntil), std::nullopt);
      });
  EXPECT_GT(failed, 0u);
}

TEST(PinFaults, ClearPinRemovesEveryKeyOrNone) {
  DbFile f;
  const std::string seed = seed_with_pin(f);
  const auto failed = fault_loop(
      seed, [](Connection& db) { return testing::error_of(clear_pin_settings(db)); },
      [](Connection& db) { EXPECT_EQ(*read_pin_state(db), PinState{}); });
  EXPECT_GT(failed, 0u);
}

}  // namespace
}  // namespace quorvane
