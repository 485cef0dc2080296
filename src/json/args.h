#pragma once
// The arguments of one command call, as the page sent them: one JSON object
// whose keys are the argument names. A failing argument is answered with
// "invalid args `{key}` for command `{command}`: {reason}".

#include <optional>
#include <string>
#include <string_view>

#include "json/from_value.h"
#include "json/value.h"

namespace quorvane::json {

class Args {
 public:
  // `object` must outlive the Args; a value that is no object has no keys.
  Args(std::string_view command, const Value& object) : command_(command), object_(object) {}

  // The argument under `key`; missing fails with the reason
  // "command {command} missing required key {key}".
  template <class T>
  JsonResult<T> required(std::string_view key) const {
    const Value* v = object_.find(key);
    if (v == nullptr) return unexpected(missing(key));
    auto r = from_value<T>(*v);
    if (!r) return unexpected(invalid(key, r.error().message));
    return r;
  }

  // The argument under `key`; missing or null gives absent.
  template <class T>
  JsonResult<std::optional<T>> optional(std::string_view key) const {
    const Value* v = object_.find(key);
    if (v == nullptr || v->is_null()) return std::optional<T>();
    auto r = from_value<T>(*v);
    if (!r) return unexpected(invalid(key, r.error().message));
    return std::optional<T>(std::move(*r));
  }

  std::string_view command() const { return command_; }

 private:
  JsonError missing(std::string_view key) const;
  JsonError invalid(std::string_view key, std::string_view reason) const;

  std::string command_;
  const Value& object_;
};

}  // namespace quorvane::json
