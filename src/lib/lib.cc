#include "lib/lib.h"

#include <algorithm>
#include <cstdio>

#include "util/version.h"

namespace quorvane {

std::string version_line() { return "Quorvane " + std::string(kAppVersion); }

int run_main(const std::vector<std::string>& args) {
  const auto has = [&](const char* flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
  };
  // "--version" is looked for in the whole list first, so it wins over
  // "--gate" wherever the two stand.
  if (has("--version")) {
    std::printf("%s\n", version_line().c_str());
    return 0;
  }
  if (has("--gate")) {
    std::fprintf(stderr, "quorvane: the self-test is not built yet\n");
    return 1;
  }
  std::fprintf(stderr, "quorvane: the desktop window is not built yet\n");
  return 1;
}

}  // namespace quorvane
