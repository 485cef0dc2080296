// The headless host: start-up from a data folder, and many calls at once.

#include "commands/host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/settings.h"
#include "i18n/current_language.h"
#include "test_support.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::err;
using testing::HostTest;
using testing::ok;

// Lets a test put settings into the database file before any host has opened it, so that start-up
// finds them as left by an earlier run.
class HostStart : public HostTest {
 protected:
  fs::path data() const { return dir_.path() / "data"; }
  // The connection is local and closes on return, before the test opens the host on the same file.
  // A failed ASSERT here leaves only this function; the test that called it goes on.
  void seed(std::string_view key, std::string_view value) {
    fs::create_directories(data());
    auto db = open_database_file((data() / Host::kDatabaseFileName).string());
    ASSERT_TRUE(db) << db.error().text();
    ASSERT_TRUE(upsert_setting(*db, key, value));
  }
};

// The system's "fr-BE" is cut down to the language "fr". That choice is applied but not saved: the
// setting still reads null, so a later start would ask the system again.
TEST_F(HostStart, AFreshFolderIsCreatedPrivateAndStartsUnlocked) {
  locale_.set("fr-BE");
  open_host();
  EXPECT_TRUE(fs::is_regular_file(data() / "quorvane.sqlite3"));
  EXPECT_EQ(fs::status(data()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(host_->state().locked);
  EXPECT_EQ(current_ui_language(), "fr") << "no saved language: the system's";
  EXPECT_EQ(call("get_ui_setting", R"({"key":"ui_language"})"), ok("null"));
}

// The row is written before the host opens, because the lock is decided at start-up. While locked,
// even reading a setting is refused.
TEST_F(HostStart, AnyPinHashRowStartsLocked) {
  seed("pin_hash", "");
  open_host();
  EXPECT_TRUE(host_->state().locked);
  EXPECT_EQ(call("get_ui_setting", R"({"key":"ui_language"})"), err("refused: locked"));
}

TEST_F(HostStart, TheSavedLanguageIsAppliedAndTheFileReopened) {
  seed("ui_language", "es");
  open_host();
  EXPECT_EQ(current_ui_language(), "es");
  ASSERT_EQ(call("set_ui_setting", R"({"key":"quick_links","value":"[\"home\"]"})"), ok("null"));
  // The first host must be gone before the second opens, so that the values read back can only
  // have come from the file.
  host_.reset();
  open_host();
  EXPECT_EQ(call("get_ui_setting", R"({"key":"quick_links"})"), ok(R"("[\"home\"]")"));
  EXPECT_EQ(call("get_ui_setting", R"({"key":"ui_language"})"), ok(R"("es")"));
}

TEST_F(HostStart, FailuresGiveTheirTexts) {
  // A regular file stands where a parent folder is needed, so the data folder can't be made below
  // it and the system answers ENOTDIR, number 20 on Linux.
  std::ofstream(dir_.path() / "file") << "x";
  auto under_file = Host::open(HostOptions{.data_dir = dir_.path() / "file" / "data", .docs_root = {}, .system_locale = &locale_});
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().text(),
            std::error_code(ENOTDIR, std::system_category()).message() + " (os error 20)");

  fs::create_directories(data());
  // The file has the right name but doesn't begin with SQLite's header, so the open has to fail
  // rather than start over with an empty database.
  std::ofstream(data() / "quorvane.sqlite3") << std::string(4096, 'z');
  auto garbage = Host::open(HostOptions{.data_dir = data(), .docs_root = {}, .system_locale = &locale_});
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().text(), "sqlite error: file is not a database");
}

// Every call is answered exactly once, whatever mix of synchronous calls,
// tasks, blocking bodies, refusals and unknown names arrives at once from
// several threads.
TEST_F(HostTest, HundredsOfConcurrentCallsAreEachAnsweredOnce) {
  open_host(RuntimeOptions{.worker_threads = 4, .blocking_threads = 3});
  struct Kind {
    std::string name;
    std::string args;
    Answer expected;  // text "*" accepts any answer of that outcome
  };
  // The calls race, so a read of close_choice may come before or after the first write of it; that
  // is why its text is left open with "*". The other answers don't depend on the order.
  const std::vector<Kind> kinds = {
      {"currency_digits", R"({"code":"jpy"})", ok("0")},
      {"system_locale", "{}", ok("\"en\"")},
      {"set_ui_setting", R"({"key":"close_choice","value":"tray"})", ok("null")},
      {"get_ui_setting", R"({"key":"close_choice"})", ok("*")},
      {"get_ui_setting", R"({"key":"theme"})", err("not found")},
      {"get_ui_setting", R"({})", err("invalid args `key` for command `get_ui_setting`: command get_ui_setting missing "
                                      "required key key")},
      {"test_echo_args", R"({"text":"t","flag":true})", ok(R"(["t",null,true])")},
      {"test_blocking_wait", "{}", ok("\"done\"")},
      {"test_blocking_db", R"({"die":false})", ok("null")},
      {"no_such_command", "{}", err("command `no_such_command` not found")},
  };
  constexpr int kCalls = 400;
  // Sized once and never grown, since atomics can't be moved. Each slot starts at zero and belongs
  // to one call number.
  std::vector<std::atomic<int>> answers(kCalls);
  std::vector<std::string> wrong;
  std::mutex wrong_mutex;
  std::atomic<int> answered{0};

  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      // The threads take every fourth number, so no call is made twice: thread 1 takes 1, 5, 9 and
      // so on. With ten kinds and 400 calls, each kind is asked for 40 times.
      for (int i = t; i < kCalls; i += 4) {
        const Kind& k = kinds[static_cast<std::size_t>(i) % kinds.size()];
        // The number and the expected answer are copied, because the callback may run after this
        // turn of the loop has ended. What it holds by reference lives until the host is closed
        // below.
        host_->invoke(k.name, k.args, [&, i, expected = k.expected](Answer a) {
          const bool fits = a.ok == expected.ok && (expected.text == "*" || a.text == expected.text);
          if (!fits) {
            std::lock_guard lock(wrong_mutex);
            wrong.push_back(std::to_string(i) + ": " + a.text);
          }
          // The call's own slot is counted before the total, so once the total reaches 400 every
          // slot has been written.
          ++answers[static_cast<std::size_t>(i)];
          ++answered;
        });
      }
    });
  }
  for (auto& c : callers) c.join();
  // Joining the callers shows only that the calls were handed in, not that they were answered. The
  // limit ends this wait even if an answer is lost, and the counts below then report it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (answered < kCalls && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  host_.reset();  // waits for anything still running
  EXPECT_EQ(answered, kCalls);
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(answers[static_cast<std::size_t>(i)], 1) << "call " << i;
  // The message is built only when the check fails, so front() is never called on an empty list.
  // The list is read without its mutex because the host, and with it every callback, is finished.
  EXPECT_TRUE(wrong.empty()) << wrong.front();
}

TEST_F(HostTest, ClosingTheHostAnswersEveryCallStillQueued) {
  // With one thread of each sort the 25 blocking waits can't overlap, so calls are likely to be
  // still waiting when the host is closed.
  open_host(RuntimeOptions{.worker_threads = 1, .blocking_threads = 1});
  std::atomic<int> answered{0};
  for (int i = 0; i < 50; ++i) {
    host_->invoke(i % 2 == 0 ? "test_blocking_wait" : "get_ui_setting", R"({"key":"quick_links"})",
                  [&](Answer a) {
                    // Only good answers are counted: a host that answered its queue with errors on
                    // closing would fall short of 50.
                    if (a.ok) ++answered;
                  });
  }
  // The host must be closed before the count goes out of scope, since the callbacks refer to it.
  // There is no waiting loop here: closing alone has to bring every answer.
  host_.reset();
  EXPECT_EQ(answered, 50);
}

}  // namespace
}  // namespace quorvane
