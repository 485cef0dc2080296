// A real update of a real program: a copy of restart_probe in a private
// folder updates itself from the loopback server to a signed release (a
// shell script), which the restart starts in its place with the same
// arguments. The release records what it was started with and which files
// it holds open.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "updater/update_fixture.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::SignForm;
using testing::TempDir;
using testing::UpdateServer;

// Runs `argv` and waits up to a minute for it to end; its exit status, or -1.
int run_and_wait(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    out.push_back(text.substr(at, nl - at));
    at = nl == std::string::npos ? text.size() : nl + 1;
  }
  return out;
}

TEST(Restart, AnInstalledReleaseReplacesTheProgramAndStartsWithTheSameArguments) {
  UpdateServer server;
  ASSERT_TRUE(server.ok()) << server.failure();
  TempDir dir;
  const fs::path folder = dir.path() / "private";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  const fs::path program = folder / "probe";
  fs::copy_file(QV_BINARY_DIR "/tests/updater/restart_probe", program);
  const fs::path held = dir.path() / "held-lock";
  const fs::path record = dir.path() / "record.txt";
  const fs::path key_file = dir.path() / "key.txt";
  testing::write_bytes(held, "lock");
  testing::write_bytes(key_file, server.key().public_key_base64);

  // The release writes its arguments, then "--", then the targets of its
  // open descriptors, and renames the record into place when complete.
  const std::string release = "#!/bin/sh\n{ for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done; echo --;"
                              " for f in /proc/$$/fd/*; do readlink \"$f\" || true; done; } > '" +
                              record.string() + ".part' && mv '" + record.string() + ".part' '" +
                              record.string() + "'\n";
  const std::string sig = server.sign(release, server.key(), SignForm::Prehashed, "quorvane 1.2.0 linux-x86_64");
  server.put("release.bin", release);
  server.put("latest.json", UpdateServer::manifest("1.2.0", server.base() + "/release", sig, nullptr));
  server.routes(R"({"/updates/linux-x86_64/latest.json":{"file":"latest.json"},"/release":{"file":"release.bin"}})");

  const std::vector<std::string> argv = {program.string(),
                                         server.base() + "/updates/{{target}}-{{arch}}/latest.json",
                                         server.ca_file().string(),
                                         key_file.string(),
                                         held.string(),
                                         "--an argument with spaces",
                                         ""};
  ASSERT_EQ(run_and_wait(argv), 0);

  EXPECT_EQ(testing::read_text(program), release);
  struct stat st {};
  ASSERT_EQ(stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"probe"});

  const auto lines = lines_of(testing::read_text(record));
  ASSERT_GE(lines.size(), argv.size() + 1);
  // The shell names the script by the path it was started from; then the
  // same arguments follow.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(argv.size())), argv);
  EXPECT_EQ(lines[argv.size()], "--");
  for (std::size_t i = argv.size() + 1; i < lines.size(); ++i) {
    EXPECT_NE(lines[i], held.string()) << "the held file passed to the new program";
  }
}

TEST(Restart, AFailedUpdateLeavesTheProgramRunningAndInPlace) {
  UpdateServer server;
  ASSERT_TRUE(server.ok()) << server.failure();
  TempDir dir;
  const fs::path program = dir.path() / "probe";
  fs::copy_file(QV_BINARY_DIR "/tests/updater/restart_probe", program);
  const auto before = testing::read_bytes(program);
  const fs::path key_file = dir.path() / "key.txt";
  testing::write_bytes(key_file, server.key().public_key_base64);
  const std::string release = "#!/bin/sh\nexit 0\n";
  // Signed by a stranger.
  const std::string sig = server.sign(release, server.other_key(), SignForm::Plain);
  server.put("release.bin", release);
  server.put("latest.json", UpdateServer::manifest("1.2.0", server.base() + "/release", sig, nullptr));
  server.routes(R"({"/updates/linux-x86_64/latest.json":{"file":"latest.json"},"/release":{"file":"release.bin"}})");

  // The probe answers 3 only when it goes on running after the failure.
  EXPECT_EQ(run_and_wait({program.string(), server.base() + "/updates/{{target}}-{{arch}}/latest.json",
                          server.ca_file().string(), key_file.string(), key_file.string()}),
            3);
  EXPECT_EQ(testing::read_bytes(program), before);
}

}  // namespace
}  // namespace quorvane
