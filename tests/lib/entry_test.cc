#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <sys/wait.h>

#include "lib/lib.h"

namespace quorvane {
namespace {

struct ProgramRun {
  std::string out;
  int status;
};

// Runs the real program with `args`, without a display and with private
// folders, so that a start can neither open a window nor reach another
// instance; `err` receives the standard error when given.
ProgramRun run_program(const std::string& args, std::string* err = nullptr) {
  static const std::string home = [] {
    char tmpl[] = "/tmp/qv-entry-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + home + " XDG_DATA_HOME=" + home +
                          "/data XDG_CONFIG_HOME=" + home + "/config XDG_RUNTIME_DIR=" + home + " ";
  const std::string err_file = home + "/stderr";
  const std::string cmd = env + std::string(QV_PROGRAM) + " " + args + " 2>" + err_file;
  FILE* p = popen(cmd.c_str(), "r");
  ProgramRun r{"", -1};
  if (!p) return r;
  std::array<char, 256> buf{};
  while (fgets(buf.data(), buf.size(), p)) r.out += buf.data();
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (err != nullptr) {
    std::ifstream in(err_file);
    err->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return r;
}

TEST(Entry, VersionWinsWhereverItStands) {
  EXPECT_EQ(version_line(), "Quorvane 1.0.0");
  for (const char* args : {"--version", "--gate --version", "--version --gate", "x.pdf --version"}) {
    const ProgramRun r = run_program(args);
    EXPECT_EQ(r.out, "Quorvane 1.0.0\n") << args;
    EXPECT_EQ(r.status, 0) << args;
  }
}

// Anything but the exact switch starts the application, which without a
// display says so in one line naming the test command.
TEST(Entry, VersionFlagIsExactAndCaseSensitive) {
  for (const char* args : {"--Version", "-version", "--version=1", ""}) {
    std::string err;
    const ProgramRun r = run_program(args, &err);
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_NE(err.find("no display to open the window on; the tests run without one: scripts/test\n"),
              std::string::npos)
        << err;
  }
}

}  // namespace
}  // namespace quorvane
