#pragma once
// Shared pieces of the command-layer tests: commands of the tests' own, and
// a fixture that opens a host over the program's table plus those commands.
// Their system locale is the tests' fixed one (support/fixed_locale.h).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "commands/command_dates.h"
#include "commands/host.h"
#include "platform/clock.h"
#include "platform/faulty_files.h"
#include "support/fixed_locale.h"
#include "support/temp_dir.h"
#include "commands/recording_opener.h"

namespace quorvane::testing {

// A gate that blocking test bodies wait at until the test opens it.
class Gate {
 public:
  void open();
  void close();
  // Waits until open; false after 10 s (a broken test, not a hang).
  bool wait();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = true;
};

// What the test commands saw.
struct TestCommandLog {
  std::atomic<int> body_runs{0};
  Gate gate;
  std::atomic<int> waiting{0};
};
TestCommandLog& test_log();

// The program's commands plus:
//   test_echo_args (task, frame lock): `text` text, `maybe` optional text,
//     `flag` boolean; answers [text, maybe or null, flag].
//   test_panic_in_db (task, frame lock): throws std::runtime_error("boom")
//     while the frame holds the database mutex.
//   test_panic_no_db (task, no lock): throws an int.
//   test_sync_panic (sync): throws std::logic_error("sync boom").
//   test_blocking_wait (blocking, no lock): waits at the gate, answers "done".
//   test_blocking_db (blocking, body lock): takes the mutex itself; throws
//     while holding it when `die` is true; answers null.
//   test_leave_open (task, frame lock): begins a transaction, stores the
//     setting `key`, and answers ok with the transaction still open.
// Every test body counts itself in test_log().body_runs first.
const CommandTable& test_commands();

// A host over test_commands() in a fresh folder, with the system locale
// "en-GB" unless a test changes `locale` before calling open_host.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens the host; data in dir/data, documents root dir/docs.
  void open_host(RuntimeOptions runtime = {});
  Answer call(const std::string& name, std::string_view args_json = "{}");
  // Moves the host's clock to a time on `day`, local time.
  void pin_day(const CalendarDate& day) { clock_.set(unix_secs_on_local_day(day)); }

  TempDir dir_;
  FixedLocale locale_{std::string("en-GB")};
  // The host's clock: the machine's time when the test began, until a test
  // moves it.
  platform::PinnedClock clock_{platform::real_clock().now_unix_secs()};
  // The host's file system: the real one through the fault seam's twin, so
  // a fault loop reaches file calls as it reaches database calls.
  platform::FaultyFiles files_;
  // Another file system for the host, when a test sets one before
  // open_host; and where the host's notes go (standard error when null).
  platform::Files* files_override_ = nullptr;
  std::ostream* log_ = nullptr;
  // Where the host's events go, and how long the start's moves may take
  // before they are told of.
  std::function<void(std::string_view event, std::string payload_json)> emit_ = nullptr;
  std::chrono::milliseconds start_moves_note_after_{1000};
  // The desktop the commands see: the recorder unless a test sets its own
  // before open_host; no test starts a real program.
  RecordingOpener recorder_;
  platform::Opener* opener_ = nullptr;
  std::unique_ptr<Host> host_;
};

inline Answer ok(std::string json) { return Answer::result(std::move(json)); }
inline Answer err(std::string text) { return Answer::error(std::move(text)); }

}  // namespace quorvane::testing

namespace quorvane {
void PrintTo(const Answer& a, std::ostream* os);
}
