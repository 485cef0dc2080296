#include "app/command.h"

#include <algorithm>
#include <stdexcept>

namespace quorvane {

bool open_while_locked(std::string_view command) {
  return std::find(std::begin(kOpenWhileLocked), std::end(kOpenWhileLocked), command) != std::end(kOpenWhileLocked);
}

bool writes_books(std::string_view command) {
  return std::find(std::begin(kWritesBooks), std::end(kWritesBooks), command) != std::end(kWritesBooks);
}

const platform::SystemLocale& CommandContext::system_locale() const {
  return env_.system_locale != nullptr ? *env_.system_locale : platform::system_locale();
}

const platform::UserVerifier& CommandContext::user_verifier() const {
  return env_.user_verifier != nullptr ? *env_.user_verifier : platform::user_verifier();
}

Connection& CommandContext::db() const {
  // A body that asks for the frame's connection without being declared
  // DbLock::Frame is a fault of the table, caught by the frame's handler.
  if (db_ == nullptr) throw std::logic_error("the frame holds no database connection for this command");
  return *db_;
}

namespace detail {

std::string payload_error_text(std::string_view command, std::string_view key, const json::JsonError& e) {
  std::string m = "invalid args `";
  m.append(key).append("` for command `").append(command).append("`: ").append(e.message);
  return m;
}

}  // namespace detail

}  // namespace quorvane
