#pragma once
// The desktop's handling of a file the program has written: open it with the
// application the user associates with it, show it selected in the file
// manager, send it to the printer, hand it to the system's share sheet. Each
// call answers at once with success or a text for the user; none waits for
// the application it starts.
//
// The commands hold no lock of the program while they call an Opener, and
// any number of calls may run at once on different threads. Tests and the
// test tool hand in a recording fake, so that no real program is started.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "util/result.h"
#include "util/text_error.h"

namespace quorvane::platform {

// A failure of the desktop, in words the page shows as they are. The
// commands only pass it on or fall back to another call, never by a kind.
using OpenError = TextError<struct OpenErrorTag>;

using OpenerResult = Result<void, OpenError>;

class Opener {
 public:
  virtual ~Opener() = default;

  // Opens `path` with its associated application; a folder opens in the
  // file manager. Failure: the desktop's text.
  virtual OpenerResult open_path(const std::filesystem::path& path) = 0;

  // Shows the folder that holds `path` with the item selected; where that
  // cannot be asked for, opens the folder instead. Failure: the desktop's
  // text.
  virtual OpenerResult reveal_item(const std::filesystem::path& path) = 0;

  // Sends the file at `path` to the default printer and returns without
  // waiting for the job. Failure: "the shell print verb answered {}" with
  // the print service's status.
  virtual OpenerResult print_file(const std::filesystem::path& path) = 0;

  // Hands the file to the share sheet under `title`. Failure: the sheet's
  // text, or "not available" where the system has no share sheet.
  virtual OpenerResult share_file(const std::filesystem::path& path, std::string_view title) = 0;
};

// The desktop of this machine. Any thread.
Opener& system_opener();

// The answer of a system without a share sheet.
inline constexpr std::string_view kShareNotAvailable = "not available";

// The failure text of a print request the print service refused; `status`
// is its exit status, 127 when it could not be started.
std::string print_verb_failure(int status);

}  // namespace quorvane::platform
