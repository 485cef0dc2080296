// The Linux desktop calls with stand-ins for the programs they start: a stub
// `lp` first in PATH, and a default application for PDFs and folders made
// of a desktop entry in a private XDG folder. Each stub writes its
// arguments, one per record, so a test sees exactly what reached it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/opener.h"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

// A script that writes each of its arguments, NUL-terminated, to `log`.
// The printf format is in the script text, so arguments never reach it as
// a format. The record is renamed into place whole, so a reader that sees
// `log` sees every argument.
void write_stub(const fs::path& at, const fs::path& log, std::string_view extra = "") {
  const std::string part = log.string() + ".part";
  std::ofstream(at) << "#!/bin/sh\n: > '" << part << "'\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" << part
                    << "'; done\nmv '" << part << "' '" << log.string() << "'\n"
                    << extra;
  ::chmod(at.c_str(), 0755);
}

std::vector<std::string> read_args(const fs::path& log) {
  std::ifstream in(log, std::ios::binary);
  std::vector<std::string> out;
  std::string a;
  while (std::getline(in, a, '\0')) out.push_back(a);
  return out;
}

// Waits for a program started in the background to leave its record.
std::vector<std::string> await_args(const fs::path& log) {
  for (int i = 0; i < 200 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  return read_args(log);
}

class LinuxOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qv-opener-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "work");
    old_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    old_cwd_ = fs::current_path();
    fs::current_path(root_ / "work");
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::current_path(old_cwd_);
    fs::remove_all(root_);
  }
  void stub_lp(std::string_view extra = "") {
    write_stub(root_ / "bin" / "lp", root_ / "lp.args", extra);
    ::setenv("PATH", ((root_ / "bin").string() + ":" + old_path_).c_str(), 1);
  }
  fs::path make_pdf(const std::string& name) {
    const fs::path p = root_ / "work" / name;
    std::ofstream(p) << "%PDF-1.7\n%%EOF\n";
    return p;
  }

  fs::path root_;
  std::string old_path_;
  fs::path old_cwd_;
};

TEST_F(LinuxOpener, LpGetsTheFileAsOneAbsoluteArgumentWhateverItsName) {
  stub_lp();
  // A leading "-" would be an option to lp, a blank or a line feed would
  // split the path under a shell; relative names are given as typed.
  for (const std::string name : {"plain.pdf", "with space.pdf", "line\nfeed.pdf", "-d evil.pdf", "--x.pdf"}) {
    SCOPED_TRACE(name);
    const fs::path file = make_pdf(name);
    fs::remove(root_ / "lp.args");
    ASSERT_TRUE(system_opener().print_file(name));
    EXPECT_EQ(read_args(root_ / "lp.args"), std::vector<std::string>{file.string()});
    fs::remove(root_ / "lp.args");
    ASSERT_TRUE(system_opener().print_file(file));
    EXPECT_EQ(read_args(root_ / "lp.args"), std::vector<std::string>{file.string()});
  }
}

TEST_F(LinuxOpener, LpFailureAnswersItsStatusAndKeepsItsOutputToItself) {
  stub_lp("echo 'lp: Error - no default destination available.' >&2\necho 'request id is x'\nexit 3\n");
  make_pdf("a.pdf");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const OpenerResult r = system_opener().print_file("a.pdf");
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "the shell print verb answered 3");
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
}

TEST_F(LinuxOpener, LpThatCannotBeStartedAnswers127) {
  ::setenv("PATH", (root_ / "bin").c_str(), 1);
  make_pdf("a.pdf");
  const OpenerResult r = system_opener().print_file("a.pdf");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "the shell print verb answered 127");
}

TEST_F(LinuxOpener, ShareSheetIsNotAvailable) {
  const OpenerResult r = system_opener().share_file(make_pdf("a.pdf"), "Invoice");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "not available");
}

// The default application for PDFs and folders is a stub of this test's
// own, registered in a private XDG folder before GIO first reads them.
TEST_F(LinuxOpener, OpenAndRevealReachTheDefaultApplicationAsOneArgument) {
  const fs::path data = root_ / "xdg-data";
  const fs::path config = root_ / "xdg-config";
  fs::create_directories(data / "applications");
  fs::create_directories(config);
  write_stub(root_ / "bin" / "viewer", root_ / "viewer.args");
  std::ofstream(data / "applications" / "qv-test-viewer.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test viewer\nExec=" << (root_ / "bin" / "viewer").string()
      << " %f\nMimeType=application/pdf;inode/directory;\n";
  std::ofstream(config / "mimeapps.list")
      << "[Default Applications]\napplication/pdf=qv-test-viewer.desktop\ninode/directory=qv-test-viewer.desktop\n";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  // The MIME database stays the system's; the applications are ours alone.
  ::setenv("XDG_DATA_DIRS", (data.string() + ":/usr/share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
  // No session bus: reveal opens the folder that holds the item.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qv-bus", 1);

  const fs::path file = make_pdf("-odd name\nhere.pdf");
  const OpenerResult opened = system_opener().open_path("-odd name\nhere.pdf");
  ASSERT_TRUE(opened) << opened.error().text();
  EXPECT_EQ(await_args(root_ / "viewer.args"), std::vector<std::string>{file.string()});

  fs::remove(root_ / "viewer.args");
  const OpenerResult revealed = system_opener().reveal_item(file);
  ASSERT_TRUE(revealed) << revealed.error().text();
  EXPECT_EQ(await_args(root_ / "viewer.args"), std::vector<std::string>{(root_ / "work").string()});
}

}  // namespace
}  // namespace quorvane::platform
