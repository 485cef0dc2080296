#pragma once
// The IPC dispatcher: matches a command name against the table and runs the
// command inside the command frame, on the calling thread (synchronous
// commands) or as a task of the async runtime (every other command).
//
// The frame, in this order; the first step that fails answers and ends the
// call:
//   1. the managed state must exist ("state not managed ..." otherwise);
//   2. the arguments are decoded in the order of the command's list (the
//      framework's invalid-argument text);
//   3. the lock gate: "refused: locked" while AppState::locked is set, for
//      every command not open while locked;
//   4. a blocking command hands the rest to the blocking pool;
//   5. for DbLock::Frame the database mutex is taken ("database lock
//      poisoned" once a holder died with it, or the refusal of a database
//      that had to be given up);
//   6. the body runs; the mutex is released as soon as it returns;
//   7. a body that left a transaction open (its work undone on release, see
//      DbGuard) is answered with kTransactionLeftOpen, never with ok;
//   8. a body that meets a storage failure (told by its error's kind,
//      CommandError::storage_failure, never by its words) after a
//      transaction of its committed on the connection (CommitWatch,
//      db/commit_watch.h) is answered "stored; then: {error}",
//      never with the plain error, so the caller does not offer to do again
//      what stays done (a refusal it answers on purpose after storing, such
//      as a failed PIN attempt, stays as it is);
//      a storage failure of a commit whose outcome is unknown (the disk
//      failed once the commit record was in the log, so the next start may
//      find it stored) is answered "the change may have been stored; then:
//      {error}" instead; a fault before that record (before COMMIT, or in
//      COMMIT before the record was written) is the plain error;
//   9. the after-release steps run and the result is written as JSON, or the
//      error's display text is answered.
// A body or step that throws is caught and answered with the failed-task
// text; nothing unwinds past the frame. Every call is answered exactly once.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/app_state.h"
#include "app/command.h"
#include "app/runtime.h"

namespace quorvane {

// One answer: the result's JSON text when `ok`, else the error text and,
// beside it, its kind, which the page decides by where the text is for the
// user: a command error's kind name (command_error_kind_name), kStoredThen
// or kMayHaveBeenStored for work that stayed done, empty for the
// framework's own texts (an unknown command, a refused argument, a failed
// task, a poisoned lock). A refusal whose sentence the page says itself
// carries its data as `detail` (CommandError::detail), the frame's member
// of that name, left out when empty.
struct Answer {
  bool ok = false;
  std::string text;
  std::string kind = {};
  std::vector<ErrorDetail> detail = {};

  static Answer result(std::string json) { return {true, std::move(json), {}, {}}; }
  static Answer error(std::string text) { return {false, std::move(text), {}, {}}; }
  static Answer error(std::string text, std::string_view kind) {
    return {false, std::move(text), std::string(kind), {}};
  }
  // Work that stayed done, then `failure`: the page says the failure from
  // the detail's "then", whatever the lead's words.
  static Answer stored_then(std::string text, std::string_view kind, std::string failure) {
    return {false, std::move(text), std::string(kind), {{"then", std::move(failure)}}};
  }
  static Answer refusal(const CommandError& e) {
    return {false, e.text(), std::string(command_error_kind_name(e.kind())), e.detail()};
  }
  // Two answers say the same to the user: the kind is compared where it is
  // the point, by reading it.
  bool operator==(const Answer& o) const { return ok == o.ok && text == o.text; }
};

// The kinds of a failure after committed work (kStoredThenPrefix,
// kMayHaveBeenStoredPrefix).
inline constexpr std::string_view kStoredThen = "StoredThen";
inline constexpr std::string_view kMayHaveBeenStored = "MayHaveBeenStored";

// Receives the one answer of a call. It runs on the thread that finished
// the call: the caller's for a synchronous command or an early refusal,
// else a thread of the runtime. An exception it throws is swallowed.
using Reply = std::function<void(Answer)>;

// A fixed set of commands, matched by exact name.
class CommandTable {
 public:
  // Names must be unique and 7 to 25 bytes long; std::invalid_argument
  // otherwise.
  explicit CommandTable(std::vector<CommandSpec> specs);

  // The command named exactly `name` (byte for byte, whole name), or
  // nullptr. Names shorter than 7 or longer than 25 bytes are never found.
  const CommandSpec* find(std::string_view name) const;
  std::span<const CommandSpec> specs() const { return specs_; }

 private:
  std::vector<CommandSpec> specs_;
  std::unordered_map<std::string_view, const CommandSpec*> by_name_;
};

// The framework's own texts.
std::string command_not_found_text(std::string_view command);
// The answer of a body that failed after it had committed work:
// "stored; then: {error}".
inline constexpr std::string_view kStoredThenPrefix = "stored; then: ";
std::string stored_then_text(std::string_view error);
// The answer of a body whose commit failed with an unknown outcome:
// "the change may have been stored; then: {error}".
inline constexpr std::string_view kMayHaveBeenStoredPrefix = "the change may have been stored; then: ";
std::string may_have_been_stored_text(std::string_view error);
std::string state_not_managed_text(std::string_view command);
// The text of a task whose work ended by an exception; `message` is the
// exception's message when it has one.
std::string failed_task_text(std::string_view command, const char* message);

class Dispatcher {
 public:
  // `table` and `runtime` must outlive the dispatcher. `state` may be null
  // until the state is managed.
  Dispatcher(const CommandTable& table, Runtime& runtime, CommandEnv env, AppState* state = nullptr);

  // Puts the managed state in place. Any thread; commands dispatched
  // afterwards use it.
  void manage(AppState* state) { state_.store(state, std::memory_order_release); }

  // Handles one call: false (and no answer) when the table has no such
  // command, so that the caller answers with command_not_found_text; true
  // when the call has been answered or will be. Any thread.
  bool dispatch_command(std::string name, Payload args, Reply reply) const;

  // dispatch_command, answering an unknown name itself.
  void invoke(std::string name, Payload args, Reply reply) const;

 private:
  void run_frame(const CommandSpec& spec, std::string name, const Payload& args, Reply& reply) const;

  const CommandTable& table_;
  Runtime& runtime_;
  CommandEnv env_;
  std::atomic<AppState*> state_;
};

}  // namespace quorvane
