// A small program the restart test copies into a private folder and runs:
// it holds a file open the way the program holds its single-instance lock
// (without close-on-exec), then updates itself from the endpoint it is
// given and starts the release in its place.
//
//   restart_probe ENDPOINT CA_FILE KEY_FILE HELD_FILE [more arguments]
//
// Exit status: 3 when the update failed (its text on stderr), 4 when no
// release was offered; on success the release runs in its place.

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "updater/updater.h"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvane;
  if (argc < 5) {
    std::cerr << "usage: restart_probe ENDPOINT CA_FILE KEY_FILE HELD_FILE [arguments]\n";
    return 2;
  }
  // Deliberately inheritable: the restart must not pass it on.
  const int held = open(argv[4], O_RDONLY);
  if (held < 0) return 2;

  updater::UpdaterPluginOptions options;
  options.public_key = read_file(argv[3]);
  options.trusted_certificates = read_file(argv[2]);
  options.program = platform::running_program();
  auto plugin = updater::build_updater_plugin(std::move(options));
  auto built = updater::build_updater(*plugin, argv[1]);
  if (!built) {
    std::cerr << built.error().text() << "\n";
    return 3;
  }
  auto offered = built->check();
  if (!offered) {
    std::cerr << offered.error().text() << "\n";
    return 3;
  }
  if (!*offered) return 4;
  auto installed = built->download_and_install(**offered);
  if (!installed) {
    std::cerr << installed.error().text() << "\n";
    return 3;
  }
  auto restarted = built->restart();
  std::cerr << (restarted ? std::string("the restart returned") : restarted.error().text()) << "\n";
  return 3;
}
