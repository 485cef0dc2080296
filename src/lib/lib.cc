#include "lib/lib.h"

#include <algorithm>
#include <cstdio>

#include "fileopen/opened_files.h"
#include "gate/gate_mode.h"
#include "shell/shell.h"
#include "util/version.h"

namespace quorvane {

std::string version_line() { return "Quorvane " + std::string(kAppVersion); }

int run_main(const std::vector<std::string>& process_args) {
  // Arguments that are not UTF-8 are read with U+FFFD in place of each
  // malformed sequence, so that every later step works on text.
  std::vector<std::string> all;
  all.reserve(process_args.size());
  for (const auto& a : process_args) all.push_back(lossy_text(a));
  const std::vector<std::string> args(all.begin() + (all.empty() ? 0 : 1), all.end());
  const auto has = [&](const char* flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
  };
  // "--version" is looked for in the whole list first, so it wins over
  // "--gate" wherever the two stand.
  if (has("--version")) {
    std::printf("%s\n", version_line().c_str());
    return 0;
  }
  // The self-test runs before anything of the application: no window, no
  // single-instance lock, no display and none of the user's data.
  if (has("--gate")) run_gate_mode(args);
  return run_app(all, ShellOptions{});
}

}  // namespace quorvane
