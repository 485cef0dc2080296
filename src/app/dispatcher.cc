#include "app/dispatcher.h"

#include "db/commit_watch.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace quorvane {

namespace {

constexpr std::size_t kShortestName = 7;
constexpr std::size_t kLongestName = 25;

// Hands the answer over; the caller's reply may not throw into the frame.
void deliver(Reply& reply, Answer answer) noexcept {
  try {
    if (reply) reply(std::move(answer));
  } catch (...) {
  }
}

// Steps 5 to 9 of the frame.
Answer run_body(const CommandSpec& spec, std::string_view name, AppState& state, const CommandEnv& env,
                const BoundBody& body) noexcept {
  try {
    BodyOutcome outcome = unexpected(CommandError::message(std::string()));
    std::vector<std::function<void()>> steps;
    (void)take_transaction_left_open();
    (void)take_commit_outcome_unknown();
    bool committed = false;
    if (spec.db_lock == DbLock::Frame) {
      auto guard = state.db.lock();
      if (!guard) return Answer::error(std::string(db_lock_poisoned_error(guard.error())));
      CommitWatch watch(guard->connection());
      CommandContext ctx(name, state, env, &guard->connection());
      outcome = body(ctx);
      committed = watch.stop();
      steps = std::move(ctx.after_release_steps());
      // The guard goes here, before anything is written.
    } else {
      CommandContext ctx(name, state, env, nullptr);
      outcome = body(ctx);
      steps = std::move(ctx.after_release_steps());
    }
    // A body that left a transaction open had its work undone when the
    // mutex was released: answering ok would report lost work as done.
    if (take_transaction_left_open() && outcome) {
      outcome = unexpected(CommandError::message(std::string(kTransactionLeftOpen)));
    }
    // A commit that the disk failed after the engine ended it may be found
    // stored at the next start: neither a plain failure (which invites a
    // retry) nor "stored" would be true.
    if (take_commit_outcome_unknown() && !outcome && outcome.error().storage_failure()) {
      return Answer::stored_then(may_have_been_stored_text(outcome.error().text()), kMayHaveBeenStored,
                                 outcome.error().text());
    }
    // What a body committed stays whatever failed after it: the answer says
    // so, so that the page shows what is stored instead of offering to do
    // it again. A refusal or "not found" a body answers on purpose after
    // storing what it means to keep (a failed PIN attempt) stays as it is.
    if (!outcome && committed && outcome.error().storage_failure()) {
      return Answer::stored_then(stored_then_text(outcome.error().text()), kStoredThen, outcome.error().text());
    }
    if (!outcome) return Answer::refusal(outcome.error());
    for (auto& step : steps) step();
    return Answer::result((*outcome)());
  } catch (const std::exception& e) {
    return Answer::error(failed_task_text(name, e.what()));
  } catch (...) {
    return Answer::error(failed_task_text(name, nullptr));
  }
}

}  // namespace

CommandTable::CommandTable(std::vector<CommandSpec> specs) : specs_(std::move(specs)) {
  for (const auto& s : specs_) {
    // A name the dispatcher never looks up would make a command that can
    // never be called; refuse it where the table is built instead.
    if (s.name.size() < kShortestName || s.name.size() > kLongestName) {
      throw std::invalid_argument("command table names a command of " + std::to_string(s.name.size()) +
                                  " bytes (7 to 25 allowed): " + std::string(s.name));
    }
    if (!by_name_.emplace(s.name, &s).second) {
      throw std::invalid_argument("command table names a command twice: " + std::string(s.name));
    }
  }
}

const CommandSpec* CommandTable::find(std::string_view name) const {
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  const auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

std::string stored_then_text(std::string_view error) {
  std::string text(kStoredThenPrefix);
  text.append(error);
  return text;
}

std::string may_have_been_stored_text(std::string_view error) {
  std::string text(kMayHaveBeenStoredPrefix);
  text.append(error);
  return text;
}

std::string command_not_found_text(std::string_view command) {
  std::string m = "command `";
  m.append(command).append("` not found");
  return m;
}

std::string state_not_managed_text(std::string_view command) {
  std::string m = "state not managed for field `state` on command `";
  m.append(command).append("`");
  return m;
}

std::string failed_task_text(std::string_view command, const char* message) {
  std::string m = "task of command `";
  m.append(command).append("` panicked");
  if (message != nullptr && *message != '\0') m.append(" with message \"").append(message).append("\"");
  return m;
}

Dispatcher::Dispatcher(const CommandTable& table, Runtime& runtime, CommandEnv env, AppState* state)
    : table_(table), runtime_(runtime), env_(std::move(env)), state_(state) {}

bool Dispatcher::dispatch_command(std::string name, Payload args, Reply reply) const {
  const CommandSpec* spec = table_.find(name);
  if (spec == nullptr) return false;
  if (spec->runs == Runs::Sync) {
    run_frame(*spec, std::move(name), args, reply);
    return true;
  }
  runtime_.spawn([this, spec, name = std::move(name), args = std::move(args), reply = std::move(reply)]() mutable {
    run_frame(*spec, std::move(name), args, reply);
  });
  return true;
}

void Dispatcher::invoke(std::string name, Payload args, Reply reply) const {
  if (table_.find(name) == nullptr) {
    deliver(reply, Answer::error(command_not_found_text(name)));
    return;
  }
  dispatch_command(std::move(name), std::move(args), std::move(reply));
}

void Dispatcher::run_frame(const CommandSpec& spec, std::string name, const Payload& args, Reply& reply) const {
  AppState* state = state_.load(std::memory_order_acquire);
  if (state == nullptr) {
    deliver(reply, Answer::error(state_not_managed_text(name)));
    return;
  }
  BoundBody body;
  try {
    auto bound = spec.bind(name, args);
    if (!bound) {
      deliver(reply, Answer::error(bound.error().text()));
      return;
    }
    body = std::move(bound).value();
  } catch (const std::exception& e) {
    deliver(reply, Answer::error(failed_task_text(name, e.what())));
    return;
  } catch (...) {
    deliver(reply, Answer::error(failed_task_text(name, nullptr)));
    return;
  }
  // One relaxed load: a command that passed the gate runs to its end even
  // when the flag changes meanwhile.
  if (spec.refuses_while_locked && state->locked.load(std::memory_order_relaxed)) {
    deliver(reply, Answer::refusal(CommandError::locked()));
    return;
  }
  if (state->read_only_refusal && writes_books(name)) {
    deliver(reply, Answer::error(*state->read_only_refusal));
    return;
  }
  if (spec.runs == Runs::Blocking) {
    // The task does not wait on a worker: the pool thread answers.
    runtime_.spawn_blocking(
        [&spec, name = std::move(name), state, env = &env_, body = std::move(body), reply = std::move(reply)]() mutable {
          deliver(reply, run_body(spec, name, *state, *env, body));
        });
    return;
  }
  deliver(reply, run_body(spec, name, *state, env_, body));
}

}  // namespace quorvane
