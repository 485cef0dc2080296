#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "lib/lib.h"

namespace quorvane {
namespace {

struct ProgramRun {
  std::string out;
  int status;
};

// Runs the real program with `args` and the standard error discarded.
ProgramRun run_program(const std::string& args) {
  const std::string cmd = std::string(QV_PROGRAM) + " " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ProgramRun r{"", -1};
  if (!p) return r;
  std::array<char, 256> buf{};
  while (fgets(buf.data(), buf.size(), p)) r.out += buf.data();
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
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

TEST(Entry, VersionFlagIsExactAndCaseSensitive) {
  for (const char* args : {"--Version", "-version", "--version=1", ""}) {
    const ProgramRun r = run_program(args);
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.status, 1) << args;
  }
}

}  // namespace
}  // namespace quorvane
