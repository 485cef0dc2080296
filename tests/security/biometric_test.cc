// The biometric unlock through the headless host, with a verifier of the
// tests' own: Linux has none, so only a fake one can answer verified,
// canceled or not verified.

#include "security/biometric.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commands/host.h"
#include "db/database.h"
#include "db/settings.h"
#include "support/db_readers.h"
#include "support/fixed_locale.h"
#include "support/temp_dir.h"
#include "i18n/current_language.h"
#include "platform/clock.h"
#include "platform/user_verifier.h"

namespace quorvane {
namespace {

using platform::HelloOutcome;
using namespace std::chrono_literals;

// Runs the biometric commands through a real host on a temporary data folder, with a scripted
// verifier and a clock that stands still. The fixture writes settings or a PIN into the database
// file, opens the host on it, calls commands by name with JSON arguments, and then reads the
// settings and the lock flag back. While a prompt is shown, a second thread tries the database
// mutex to see that the command does not hold it. The label rules and the platform's own verifier
// are checked directly, without a host.
constexpr std::int64_t kNow = 1'700'000'000;

class FakeVerifier final : public platform::UserVerifier {
 public:
  bool available() const override { return available_; }
  HelloOutcome request(std::string_view prompt) const override {
    {
      // The lock ends with this block, before the callback runs, so a callback may read prompts()
      // without blocking on itself.
      std::lock_guard lock(m_);
      prompts_.emplace_back(prompt);
    }
    if (during_prompt) during_prompt();
    return answer;
  }
  std::vector<std::string> prompts() const {
    std::lock_guard lock(m_);
    return prompts_;
  }

  std::atomic<bool> available_{true};
  // request() reads this and during_prompt without a lock, so set them only while no command is
  // running.
  HelloOutcome answer = HelloOutcome::Verified;
  std::function<void()> during_prompt;

 private:
  mutable std::mutex m_;
  mutable std::vector<std::string> prompts_;
};

// Each answer of the verifier, with the refusal it makes (none when verified).
const std::pair<HelloOutcome, std::optional<std::string_view>> kVerifierAnswers[] = {
    {HelloOutcome::Verified, std::nullopt},
    {HelloOutcome::Canceled, biometry_keys::kCanceled},
    {HelloOutcome::NotVerified, biometry_keys::kNotVerified},
    {HelloOutcome::Failed, biometry_keys::kNotVerified},
};

class BiometricTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The probe uses the host, so it is joined before the host goes. The interface language
    // outlives the fixture and is put back to English for the next test.
    probe_join();
    host_.reset();
    store_current_language("en");
  }

  std::filesystem::path data() const { return dir_.path() / "data"; }

  // Stores settings before the host opens, as an earlier run would have.
  void seed(std::initializer_list<std::pair<std::string_view, std::string>> settings) {
    std::filesystem::create_directories(data());
    // The connection is local, so it is gone before a host opens the same file.
    auto db = open_database_file((data() / Host::kDatabaseFileName).string());
    ASSERT_TRUE(db) << db.error().text();
    for (const auto& [key, value] : settings) ASSERT_TRUE(upsert_setting(*db, key, value));
  }
  void seed_pin(std::string_view pin) {
    std::filesystem::create_directories(data());
    auto db = open_database_file((data() / Host::kDatabaseFileName).string());
    ASSERT_TRUE(db) << db.error().text();
    ASSERT_TRUE(set_pin_impl(*db, pin));
  }

  void open_host() {
    // Drops an earlier host before a new one opens the same folder. The host gets pointers to the
    // clock, locale and verifier, which are declared before host_ so that they outlive it.
    host_.reset();
    auto h = Host::open(HostOptions{.data_dir = data(),
                                    .docs_root = dir_.path() / "docs",
                                    .system_locale = &locale_,
                                    .runtime = {},
                                    .commands = nullptr,
                                    .user_verifier = &verifier_,
                                    .clock = &clock_});
    ASSERT_TRUE(h) << h.error().text();
    host_ = std::move(h).value();
  }

  // The caller must not hold the database guard here: the call waits for the command, and the
  // command may need the same mutex.
  Answer call(const std::string& name, std::string_view args = "{}") { return host_->invoke_blocking(name, args); }

  std::optional<std::string> setting(std::string_view key) {
    auto guard = host_->state().db.lock();
    EXPECT_TRUE(guard);
    auto r = get_setting(guard->connection(), key);
    EXPECT_TRUE(r);
    return r ? *r : std::nullopt;
  }
  PinResult<void> verify(std::string_view pin) {
    auto guard = host_->state().db.lock();
    return verify_pin_attempt(guard->connection(), pin, kNow);
  }

  // Starts again on a fresh data folder that holds the PIN 123456 and
  // `settings`, as an earlier run left it.
  void restart_with_pin(std::initializer_list<std::pair<std::string_view, std::string>> settings) {
    probe_join();
    host_.reset();
    std::filesystem::remove_all(data());
    // The PIN is stored first, so the failure count and wait given by a test are written last and
    // stand as given.
    seed_pin("123456");
    seed(settings);
    open_host();
  }

  // Calls `name` while the verifier answers `outcome`, and checks that the
  // database stayed free while the prompt was shown.
  Answer call_during_prompt(HelloOutcome outcome, const std::string& name, std::string_view args = "{}") {
    verifier_.answer = outcome;
    expect_db_free_during_prompt();
    // Cleared before the call, so a command that never prompts fails the check below instead of
    // passing on an earlier result.
    db_free_during_prompt_ = false;
    const Answer a = call(name, args);
    probe_join();
    EXPECT_TRUE(db_free_during_prompt_);
    return a;
  }

  // While the prompt is shown, another thread must be able to take the
  // database mutex.
  void expect_db_free_during_prompt() {
    verifier_.during_prompt = [this] {
      // The promise is shared because the probe may still be waiting for the mutex after the timed
      // wait has given up and this callback has returned.
      auto taken = std::make_shared<std::promise<void>>();
      auto got = taken->get_future();
      probe_ = std::thread([this, taken] {
        auto guard = host_->state().db.lock();
        taken->set_value();
      });
      // A command that held the mutex would wait for this prompt while the probe waits for the
      // mutex. The limit breaks that circle: the flag stays false, the command goes on and frees
      // the mutex, and the probe can then be joined.
      db_free_during_prompt_ = got.wait_for(5s) == std::future_status::ready;
    };
  }
  void probe_join() {
    // Assigning to or destroying a std::thread that is still joinable ends the program, so a probe
    // is joined before another can start.
    if (probe_.joinable()) probe_.join();
  }

  testing::TempDir dir_;
  // The host's clock, standing still at kNow.
  platform::PinnedClock clock_{kNow};
  testing::FixedLocale locale_{"en-GB"};
  FakeVerifier verifier_;
  std::unique_ptr<Host> host_;
  std::thread probe_;
  std::atomic<bool> db_free_during_prompt_{false};
};

std::string message(std::string_view key) { return biometry_message(key); }

Answer refused(std::string_view key) { return Answer::error(message(key)); }

TEST(BiometryLabels, ChooseTheFirstRefusalThatApplies) {
  using K = std::optional<std::string_view>;
  EXPECT_EQ(biometry_label_for_setting(false, true), K(biometry_keys::kSetPinFirst));
  EXPECT_EQ(biometry_label_for_setting(false, false), K(biometry_keys::kSetPinFirst));
  EXPECT_EQ(biometry_label_for_setting(true, false), K(biometry_keys::kNotAvailable));
  EXPECT_EQ(biometry_label_for_setting(true, true), std::nullopt);

  struct Case {
    bool enabled, has_pin, available;
    HelloOutcome outcome;
    std::string_view want;
  };
  // Each row passes the checks that come before the refusal it names. The first has the outcome
  // Verified and is still refused, because the outcome is looked at last; NotVerified and Failed
  // share one message.
  const Case cases[] = {
      {false, false, false, HelloOutcome::Verified, biometry_keys::kNotOn},
      {true, false, false, HelloOutcome::Canceled, biometry_keys::kNoPin},
      {true, true, false, HelloOutcome::Canceled, biometry_keys::kNotAvailable},
      {true, true, true, HelloOutcome::Canceled, biometry_keys::kCanceled},
      {true, true, true, HelloOutcome::NotVerified, biometry_keys::kNotVerified},
      {true, true, true, HelloOutcome::Failed, biometry_keys::kNotVerified},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(biometry_label_for_unlock(c.enabled, c.has_pin, c.available, c.outcome), c.want) << c.want;
  }
  // A reset depends on neither the setting nor an existing PIN, so only availability and outcome
  // are passed.
  EXPECT_EQ(biometry_label_for_pin_reset(false, HelloOutcome::Canceled), biometry_keys::kNotAvailable);
  EXPECT_EQ(biometry_label_for_pin_reset(true, HelloOutcome::Canceled), biometry_keys::kCanceled);
  EXPECT_EQ(biometry_label_for_pin_reset(true, HelloOutcome::Failed), biometry_keys::kNotVerified);
}

TEST(BiometryLabels, AreSentencesOfTheInterfaceLanguageNamingTheMethodInItsWords) {
  store_current_language("en");
  EXPECT_EQ(message(biometry_keys::kNotAvailable),
            "The biometric unlock is not available on this system. Use your PIN instead.");
  EXPECT_EQ(message(biometry_keys::kSetPinFirst), "Set a PIN first, then you can turn on the biometric unlock.");
  EXPECT_EQ(biometry_name(), "Biometric unlock");
  EXPECT_EQ(message(biometry_keys::kNoPin), "No PIN is set, so there is nothing to unlock.");
  store_current_language("fr");
  EXPECT_EQ(message(biometry_keys::kNotOn), "Le déverrouillage biométrique n’est pas activé. Déverrouillez avec votre code PIN.");
  store_current_language("ar");
  EXPECT_EQ(message(biometry_keys::kNotOn), "الفتح البيومتري غير مفعّل. افتح القفل برمز PIN.");
  store_current_language("fr");
  EXPECT_EQ(message(biometry_keys::kUnlockReason), "Déverrouiller Quorvane");
  // The language is shared by the process and this test has no fixture to restore it, so without
  // this line later tests would start in French.
  store_current_language("en");
}

TEST(PlatformVerifier, IsNeverAvailableOnLinuxAndNeverPrompts) {
  EXPECT_FALSE(platform::user_verifier().available());
  EXPECT_EQ(platform::user_verifier().request("Unlock Quorvane"), HelloOutcome::Failed);
}

TEST_F(BiometricTest, SwitchingOnNeedsAPinAndTheVerifierButShowsNoPrompt) {
  open_host();
  EXPECT_EQ(call("set_biometric", R"({"enabled":true})"), refused(biometry_keys::kSetPinFirst));
  // With PIN and verifier both missing, the PIN is asked for first; the availability refusal
  // appears only after set_pin. Neither refusal stores anything.
  verifier_.available_ = false;
  EXPECT_EQ(call("set_biometric", R"({"enabled":true})"), refused(biometry_keys::kSetPinFirst));
  ASSERT_EQ(call("set_pin", R"({"pin":"123456"})"), Answer::result("null"));
  EXPECT_EQ(call("set_biometric", R"({"enabled":true})"), refused(biometry_keys::kNotAvailable));
  EXPECT_EQ(setting(setting_keys::kBiometricEnabled), std::nullopt);

  verifier_.available_ = true;
  EXPECT_EQ(call("set_biometric", R"({"enabled":true})"), Answer::result("null"));
  EXPECT_EQ(setting(setting_keys::kBiometricEnabled), "1");
  EXPECT_EQ(call("security_state").text,
            R"({"has_pin":true,"locked":false,"biometric_available":true,"biometric_enabled":true,)"
            R"("biometric_label":"Biometric unlock"})");
  EXPECT_TRUE(verifier_.prompts().empty());

  // Switching off works without a verifier, and it removes the key instead of storing a 0.
  verifier_.available_ = false;
  EXPECT_EQ(call("set_biometric", R"({"enabled":false})"), Answer::result("null"));
  EXPECT_EQ(setting(setting_keys::kBiometricEnabled), std::nullopt);
}

// Each answer of the verifier, on a locked start during a PIN wait.
TEST_F(BiometricTest, UnlockClearsTheLockOnlyWhenVerified) {
  for (const auto& [outcome, refusal] : kVerifierAnswers) {
    SCOPED_TRACE(refusal.value_or("verified"));
    // Seven failures and a wait that ends 500 after the pinned clock: a verified unlock does not
    // sit out the wait, and it clears both.
    restart_with_pin({{setting_keys::kBiometricEnabled, "1"},
                      {setting_keys::kPinFailures, "7"},
                      {setting_keys::kLockUntil, std::to_string(kNow + 500)}});
    ASSERT_TRUE(host_->state().locked.load());
    const Answer a = call_during_prompt(outcome, "unlock_biometric");
    // Stops before back() is called on an empty vector, which is undefined. The verifier keeps the
    // prompts of earlier rounds, so only the last one belongs to this round.
    ASSERT_FALSE(verifier_.prompts().empty());
    EXPECT_EQ(verifier_.prompts().back(), "Unlock Quorvane");
    if (refusal) {
      EXPECT_EQ(a, refused(*refusal));
      EXPECT_TRUE(host_->state().locked.load());
      EXPECT_EQ(setting(setting_keys::kPinFailures), "7");
      EXPECT_EQ(setting(setting_keys::kLockUntil), std::to_string(kNow + 500));
    } else {
      EXPECT_EQ(a, Answer::result("null"));
      EXPECT_FALSE(host_->state().locked.load());
      EXPECT_EQ(setting(setting_keys::kPinFailures), "0");
      EXPECT_EQ(setting(setting_keys::kLockUntil), std::nullopt);
    }
  }
}

TEST_F(BiometricTest, UnlockRefusesWithoutAPromptWhenOffWithoutPinOrUnavailable) {
  open_host();
  EXPECT_EQ(call("unlock_biometric"), refused(biometry_keys::kNotOn));
  {
    auto guard = host_->state().db.lock();
    // set_biometric refuses without a PIN, so the setting is written directly to reach the state
    // of being on with no PIN. The guard is released at the end of the block, before the next
    // command needs the mutex.
    ASSERT_TRUE(upsert_setting(guard->connection(), setting_keys::kBiometricEnabled, "1"));
  }
  EXPECT_EQ(call("unlock_biometric"), refused(biometry_keys::kNoPin));
  ASSERT_EQ(call("set_pin", R"({"pin":"123456"})"), Answer::result("null"));
  verifier_.available_ = false;
  EXPECT_EQ(call("unlock_biometric"), refused(biometry_keys::kNotAvailable));
  EXPECT_TRUE(verifier_.prompts().empty());
}

// Each answer of the verifier to a forgotten PIN, on a locked start with
// biometric unlock off.
TEST_F(BiometricTest, ForgotPinStoresTheNewPinOnlyWhenVerified) {
  for (const auto& [outcome, refusal] : kVerifierAnswers) {
    SCOPED_TRACE(refusal.value_or("verified"));
    restart_with_pin({{setting_keys::kPinFailures, "9"}, {setting_keys::kLockUntil, std::to_string(kNow + 800)}});
    // Each restart stores the PIN anew, so the hash to compare with is read again in each round.
    const auto old_hash = setting(setting_keys::kPinHash);
    const Answer a = call_during_prompt(outcome, "forgot_pin", R"({"newPin":"654321"})");
    EXPECT_EQ(verifier_.prompts().back(), "Set a new PIN for Quorvane");
    if (refusal) {
      EXPECT_EQ(a, refused(*refusal));
      EXPECT_TRUE(host_->state().locked.load());
      EXPECT_EQ(setting(setting_keys::kPinHash), old_hash);
      EXPECT_EQ(setting(setting_keys::kPinFailures), "9");
    } else {
      EXPECT_EQ(a, Answer::result("null"));
      EXPECT_FALSE(host_->state().locked.load());
      EXPECT_NE(setting(setting_keys::kPinHash), old_hash);
      EXPECT_EQ(setting(setting_keys::kPinFailures), "0");
      EXPECT_EQ(setting(setting_keys::kLockUntil), std::nullopt);
      // A new PIN does not switch the biometric unlock on, though the verifier has just answered.
      EXPECT_EQ(setting(setting_keys::kBiometricEnabled), std::nullopt);
      EXPECT_TRUE(verify("654321"));
    }
  }
}

TEST_F(BiometricTest, ForgotPinChecksTheNewPinFirstAndNeedsNoEarlierPin) {
  open_host();
  // Five digits are refused before the verifier is asked, so no prompt is shown for a PIN that
  // could not be stored.
  EXPECT_EQ(call("forgot_pin", R"({"newPin":"12345"})"), Answer::error("refused: a PIN is exactly 6 digits"));
  EXPECT_TRUE(verifier_.prompts().empty());
  verifier_.available_ = false;
  EXPECT_EQ(call("forgot_pin", R"({"newPin":"123456"})"), refused(biometry_keys::kNotAvailable));
  EXPECT_TRUE(verifier_.prompts().empty());
  EXPECT_EQ(setting(setting_keys::kPinHash), std::nullopt);

  verifier_.available_ = true;
  // No PIN has been stored up to here, so forgot_pin can also set a first one.
  EXPECT_EQ(call("forgot_pin", R"({"newPin":"123456"})"), Answer::result("null"));
  EXPECT_TRUE(verify("123456"));
}

TEST_F(BiometricTest, RefusalsFollowTheInterfaceLanguage) {
  open_host();
  // The host starts with an en-GB locale, so the French comes from this command. The expected
  // texts are written out because refused() follows the language in force and would agree with a
  // wrong one.
  ASSERT_EQ(call("set_ui_setting", R"({"key":"ui_language","value":"fr"})"), Answer::result("null"));
  EXPECT_EQ(call("set_biometric", R"({"enabled":true})"),
            Answer::error("Définissez d’abord un code PIN, puis vous pourrez activer le déverrouillage biométrique."));
  verifier_.answer = HelloOutcome::Canceled;
  EXPECT_EQ(call("forgot_pin", R"({"newPin":"123456"})"),
            Answer::error("Le déverrouillage biométrique a été annulé. Rien n’a changé : réessayez quand vous voulez."));
  EXPECT_EQ(verifier_.prompts().back(), "Définir un nouveau PIN pour Quorvane");
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
// Stands outside the unnamed namespace so that gtest finds it by argument-dependent lookup, and a
// failed comparison shows the answer's text.
void PrintTo(const Answer& a, std::ostream* os) {
  *os << (a.ok ? "ok " : "error ") << a.text;
  if (!a.kind.empty()) *os << " (kind " << a.kind << ")";
}
}  // namespace quorvane
