#pragma once
// The message a second launch sends to the running instance: its whole
// argument list (its program path first) and its working folder.
//
// Layout, all integers unsigned 32-bit little-endian:
//   "QVL1"                      4 bytes
//   count                       number of arguments, 1 to 4,096
//   count x (length, bytes)     each argument
//   length, bytes               the working folder
// and nothing after it. The whole message is at most 1 MiB. A reader
// refuses anything else with a reason; its texts are made well-formed
// UTF-8 (malformed sequences become U+FFFD). Pure; any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/result.h"
#include "util/text_error.h"

namespace quorvane {

inline constexpr std::size_t kMaxLaunchMessageBytes = 1024 * 1024;
inline constexpr std::size_t kMaxLaunchArguments = 4096;

struct LaunchMessage {
  std::vector<std::string> args;
  std::string cwd;
  bool operator==(const LaunchMessage&) const = default;
};

// Why a launch message was not written or was refused. The launcher and
// the running instance only log it or refuse the launch, so no caller
// decides by a kind.
using LaunchMessageError = TextError<struct LaunchMessageErrorTag>;

// The message's bytes; an error when it would break the limits above.
Result<std::string, LaunchMessageError> write_launch_message(const LaunchMessage& message);

// The message in `bytes`, or why it is refused.
Result<LaunchMessage, LaunchMessageError> read_launch_message(std::string_view bytes);

}  // namespace quorvane
