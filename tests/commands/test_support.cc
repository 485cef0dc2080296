/*
 * Registers command bodies that echo, block, throw, or leave the database in a chosen state behind
 * the built-in commands in one table, and opens a host over that table for the tests. A test
 * reaches a body by name through the host; the body counts its run in a log the whole process
 * shares, where the test can read it. Because that log and its gate outlive a single test, the
 * fixture clears the count and opens the gate before each one. The host has to be opened before a
 * command is called.
 */
#include "test_support.h"

#include <chrono>
#include <ostream>
#include <stdexcept>

#include "commands/table.h"
#include "import/errors.h"

namespace quorvane {

// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of
// Answer, not in the testing one. An error with text "t" and kind "k" prints as "error t (kind
// k)".
void PrintTo(const Answer& a, std::ostream* os) {
  *os << (a.ok ? "ok " : "error ") << a.text;
  if (!a.kind.empty()) *os << " (kind " << a.kind << ")";
}

namespace testing {

void Gate::open() {
  {
    // The flag changes under the mutex, so a waiter that has just found the gate closed cannot
    // miss the notification before it sleeps.
    std::lock_guard lock(m_);
    open_ = true;
  }
  // Several bodies may wait at once, so all are woken, and after the lock is released so that they
  // need not queue behind it.
  cv_.notify_all();
}

// Notifies nobody, because waiters look only for an opening.
void Gate::close() {
  std::lock_guard lock(m_);
  open_ = false;
}

bool Gate::wait() {
  std::unique_lock lock(m_);
  // The predicate is tested before sleeping, so an open gate lets a body through at once, and a
  // spurious wakeup goes back to waiting.
  return cv_.wait_for(lock, std::chrono::seconds(10), [&] { return open_; });
}

TestCommandLog& test_log() {
  static TestCommandLog log;
  return log;
}

namespace {

CommandResult<json::Value> echo_args(CommandContext& ctx, const std::string& text,
                                     const std::optional<std::string>& maybe, const bool& flag) {
  ++test_log().body_runs;
  (void)ctx.db();
  json::Value::Array out;
  out.emplace_back(text);
  // An absent `maybe` still takes its place, so the array has three elements: ["a", null, true].
  out.push_back(maybe ? json::Value(*maybe) : json::Value());
  out.emplace_back(flag);
  return json::Value(std::move(out));
}

CommandResult<void> panic_in_db(CommandContext& ctx) {
  ++test_log().body_runs;
  (void)ctx.db();
  throw std::runtime_error("boom");
}

CommandResult<void> panic_no_db(CommandContext&) {
  ++test_log().body_runs;
  // An int does not derive from std::exception, so a handler for that type alone would not catch
  // it.
  throw 42;
}

CommandResult<void> sync_panic(CommandContext&) {
  ++test_log().body_runs;
  throw std::logic_error("sync boom");
}

CommandResult<std::string> blocking_wait(CommandContext&) {
  ++test_log().body_runs;
  // Raised before the gate and lowered after it, so a test can tell from another thread that a
  // body has got this far.
  ++test_log().waiting;
  const bool opened = test_log().gate.wait();
  --test_log().waiting;
  if (!opened) return unexpected(CommandError::message("the gate never opened"));
  return std::string("done");
}

CommandResult<void> blocking_db(CommandContext& ctx, const bool& die) {
  ++test_log().body_runs;
  // The guard lives until the function ends, so the throw below unwinds with the mutex still held.
  auto guard = ctx.state().db.lock();
  if (!guard) return unexpected(CommandError::message(std::string(db_lock_poisoned_error(guard.error()))));
  if (die) throw std::runtime_error("died in the pool");
  return {};
}

CommandResult<void> leave_open(CommandContext& ctx, const std::string& key) {
  ++test_log().body_runs;
  Connection& db = ctx.db();
  if (!db.execute("BEGIN") || !db.execute("INSERT INTO settings(key, value) VALUES (?1, 'x')", key)) {
    return unexpected(CommandError::message("the test body could not write"));
  }
  return {};
}

// Writes the setting `key` as `how` says and then meets a storage failure
// (a statement SQLite refuses): "undone" in a transaction it rolls back,
// "committed" in a transaction it commits, "committed_then_undone" likewise
// followed by a second write it rolls back, "autocommit" as a lone
// statement; "refused" commits and then refuses on purpose. Three more
// commit and then answer by another kind than their words: "duplicate" a
// storage refusal, "lookalike" a sentence worded as a storage failure, and
// "wrapped" the storage failure inside a pack import's error.
CommandResult<void> write_then_fail(CommandContext& ctx, const std::string& key, const std::string& how) {
  ++test_log().body_runs;
  Connection& db = ctx.db();
  const auto write = [&](std::string_view k) {
    return db.execute("INSERT INTO settings(key, value) VALUES (?1, 'x')", k).has_value();
  };
  bool fine = true;
  if (how == "undone") {
    fine = db.execute("BEGIN") && write(key) && db.execute("ROLLBACK");
  } else if (how == "committed" || how == "committed_then_undone" || how == "refused" || how == "duplicate" ||
             how == "lookalike" || how == "wrapped") {
    fine = db.execute("BEGIN") && write(key) && db.execute("COMMIT");
    // With key "a", the row "a" stays committed and "a2" is undone.
    if (how == "committed_then_undone") fine = fine && db.execute("BEGIN") && write(key + "2") && db.execute("ROLLBACK");
  } else {
    // Takes "autocommit" and also an unknown `how`, so a misspelt word behaves like "autocommit".
    fine = write(key);
  }
  if (!fine) return unexpected(CommandError::message("the test body could not write"));
  if (how == "refused") return unexpected(CommandError::message("refused: on purpose"));
  if (how == "duplicate") return unexpected(CommandError::db(DbError::duplicate()));
  if (how == "lookalike") return unexpected(CommandError::message("sqlite error: only in words"));
  // The transactions above have ended by now, so this refusal cannot change what was stored.
  SqlResult<void> failed = db.execute("SELECT * FROM no_such_table");
  if (failed) return unexpected(CommandError::message("the failing statement went through"));
  if (how == "wrapped") return unexpected(CommandError::import_error(ImportError::db(DbError(std::move(failed).error()))));
  return unexpected(CommandError::db(DbError(std::move(failed).error())));
}

}  // namespace

const CommandTable& test_commands() {
  static const CommandTable table = [] {
    // The built-in commands stay callable next to the tests' own. Bodies that use ctx.db() are
    // registered with DbLock::Frame, the one that locks for itself with DbLock::Body.
    auto specs = builtin_command_specs();
    specs.push_back(task_command("test_echo_args", DbLock::Frame, echo_args, arg<std::string>("text"),
                                 optional_arg<std::string>("maybe"), arg<bool>("flag")));
    specs.push_back(task_command("test_panic_in_db", DbLock::Frame, panic_in_db));
    specs.push_back(task_command("test_panic_no_db", DbLock::None, panic_no_db));
    specs.push_back(sync_command("test_sync_panic", sync_panic));
    specs.push_back(blocking_command("test_blocking_wait", DbLock::None, blocking_wait));
    specs.push_back(blocking_command("test_blocking_db", DbLock::Body, blocking_db, arg<bool>("die")));
    specs.push_back(task_command("test_leave_open", DbLock::Frame, leave_open, arg<std::string>("key")));
    specs.push_back(task_command("test_write_then_fail", DbLock::Frame, write_then_fail, arg<std::string>("key"),
                                 arg<std::string>("how")));
    return CommandTable(std::move(specs));
  }();
  return table;
}

void HostTest::SetUp() {
  test_log().body_runs = 0;
  test_log().gate.open();
}

void HostTest::TearDown() {
  // Opened before the host goes, so a body still at the gate finishes now instead of waiting out
  // its 10 s.
  test_log().gate.open();
  host_.reset();
}

void HostTest::open_host(RuntimeOptions runtime) {
  // The host gets pointers to members of the fixture, and overrides are read here, so a test sets
  // them before this call. Since host_ is declared last, it is destroyed before the members it
  // points to.
  auto h = Host::open(HostOptions{.data_dir = dir_.path() / "data",
                                  .docs_root = dir_.path() / "docs",
                                  .system_locale = &locale_,
                                  .opener = opener_ != nullptr ? opener_ : &recorder_,
                                  .runtime = runtime,
                                  .commands = &test_commands(),
                                  .files = files_override_ != nullptr ? files_override_ : &files_,
                                  .clock = &clock_,
                                  .log = log_,
                                  .emit = emit_,
                                  .start_moves_note_after = start_moves_note_after_});
  ASSERT_TRUE(h) << h.error().text();
  host_ = std::move(h).value();
}

Answer HostTest::call(const std::string& name, std::string_view args_json) {
  return host_->invoke_blocking(name, args_json);
}

}  // namespace testing
}  // namespace quorvane
