/*
 * Builds the error text for a failed argument lookup, sending missing keys and bad values through
 * one shared prefix.
 */
#include "json/args.h"

namespace quorvane::json {

JsonError Args::missing(std::string_view key) const {
  std::string reason = "command ";
  reason.append(command_).append(" missing required key ").append(key);
  // The command's name thus appears twice, in the prefix and in the reason.
  return invalid(key, reason);
}

JsonError Args::invalid(std::string_view key, std::string_view reason) const {
  std::string m = "invalid args `";
  m.append(key).append("` for command `").append(command_).append("`: ").append(reason);
  return {std::move(m)};
}

}  // namespace quorvane::json
