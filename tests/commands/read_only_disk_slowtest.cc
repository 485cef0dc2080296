// A real data disk that fills up or is remounted read-only: a 3 MB tmpfs
// under the test's own folder (the test runs as root, as the tests do), and
// the host over the machine's own files.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/host.h"
#include "support/fixed_locale.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Each test mounts a small tmpfs on disk_, makes books there, then fills the disk or remounts it
// read-only and opens a host again. The log line and the command answers show how the host took
// it. The documents root lies beside the mount, so just the data folder is affected.
class ReadOnlyDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=3m,mode=0700"), 0)
        << "mounting a tmpfs (the tests run as root): " << std::strerror(errno);
    // Set only after the mount succeeded: TearDown also runs when SetUp fails, and must then not
    // unmount.
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) {
      // MNT_DETACH takes the mount out of the tree even while a file on it is still open. It
      // happens before dir_ is destroyed with the fixture.
      EXPECT_EQ(::umount2(disk_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
    }
  }
  void remount(bool read_only) {
    // MS_REMOUNT changes the flags of the existing mount and keeps its files. Going read-only
    // fails while a file there is open for writing, so hosts must be closed first.
    ASSERT_EQ(::mount("tmpfs", disk_.c_str(), "tmpfs", MS_REMOUNT | (read_only ? MS_RDONLY : 0), "size=3m"), 0)
        << std::strerror(errno);
  }
  Result<std::unique_ptr<Host>, HostError> open(const fs::path& data) {
    // Emptied so that log_ holds the lines of the latest opening alone.
    log_.str("");
    return Host::open(HostOptions{.data_dir = data, .docs_root = dir_.path() / "docs", .system_locale = &locale_,
                                  .log = &log_});
  }
  std::string ask(Host& host, const std::string& name, std::string_view args) {
    const Answer a = host.invoke_blocking(name, args);
    return (a.ok ? "ok " : "error ") + a.text;
  }
  // Books with a saved language, closed as a quit leaves them.
  void make_books(const fs::path& data) {
    // The host is a local, so it closes when the helper returns.
    auto host = open(data);
    ASSERT_TRUE(host) << host.error().text();
    ASSERT_EQ(ask(**host, "set_ui_setting", R"({"key":"ui_language","value":"es"})"), "ok null");
  }

  testing::TempDir dir_;
  // Built from dir_, so it must stay declared after it.
  fs::path disk_ = [this] {
    fs::create_directories(dir_.path() / "disk");
    return dir_.path() / "disk";
  }();
  bool mounted_ = false;
  // Lent to the host by address, like log_; the tests keep their hosts in locals, which end before
  // the fixture.
  testing::FixedLocale locale_{std::string("en-GB")};
  std::ostringstream log_;
};

TEST_F(ReadOnlyDisk, AFullDiskOpensTheBooksReadOnlyNamingTheCause) {
  const fs::path data = disk_ / "data";
  make_books(data);
  {
    // Everything but a few kilobytes taken.
    std::ofstream filler(disk_ / "filler", std::ios::binary);
    const std::vector<char> block(4096, 'x');
    // Flushing each block brings a refused write to light at once and ends the loop, after at most
    // 768 blocks of 4096 bytes in 3 MB.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  auto host = open(data);
  ASSERT_TRUE(host) << host.error().text();
  const std::string cause = "the disk holding " + data.string() + " is full";
  EXPECT_EQ(log_.str(), "quorvane: " + cause + "; the books are open read-only\n");
  // Reading still works, and returns the language saved before the disk filled.
  EXPECT_EQ(ask(**host, "get_ui_setting", R"({"key":"ui_language"})"), R"(ok "es")");
  EXPECT_EQ(ask(**host, "set_ui_setting", R"({"key":"ui_language","value":"fr"})"),
            "error refused: the books are open read-only: " + cause);
}

TEST_F(ReadOnlyDisk, AReadOnlyDiskOpensTheBooksReadOnly) {
  const fs::path data = disk_ / "data";
  make_books(data);
  remount(true);
  auto host = open(data);
  ASSERT_TRUE(host) << host.error().text();
  const std::string cause = "the disk holding " + data.string() + " is read-only";
  EXPECT_EQ(log_.str(), "quorvane: " + cause + "; the books are open read-only\n");
  EXPECT_EQ(ask(**host, "get_ui_setting", R"({"key":"ui_language"})"), R"(ok "es")");
  EXPECT_EQ(ask(**host, "set_pin", R"({"pin":"4321"})"), "error refused: the books are open read-only: " + cause);
  // Closes the host before the disk under it changes back.
  host->reset();
  remount(false);
}

TEST_F(ReadOnlyDisk, BooksLeftOpenByAKillAreNotReadFromAReadOnlyDisk) {
  const fs::path data = disk_ / "data";
  const fs::path killed = disk_ / "killed";
  {
    auto host = open(data);
    ASSERT_TRUE(host) << host.error().text();
    ASSERT_EQ(ask(**host, "set_ui_setting", R"({"key":"ui_language","value":"es"})"), "ok null");
    // The file and its log as a kill leaves them, the log's index aside.
    fs::create_directories(killed);
    // Copied while the host is open, because SQLite normally folds the log into the database and
    // deletes it when the last connection closes.
    fs::copy_file(data / "quorvane.sqlite3", killed / "quorvane.sqlite3");
    fs::copy_file(data / "quorvane.sqlite3-wal", killed / "quorvane.sqlite3-wal");
    // An empty log would leave nothing to recover, and the test would prove nothing.
    ASSERT_GT(fs::file_size(killed / "quorvane.sqlite3-wal"), 0u);
  }
  remount(true);
  auto host = open(killed);
  ASSERT_FALSE(host);
  // Marks a refusal with a reason for the user, as opposed to a failure.
  EXPECT_TRUE(host.error().refusal);
  EXPECT_EQ(host.error().text(), "the disk holding " + killed.string() + " is read-only; the books in " +
                                     killed.string() +
                                     " cannot be opened read-only because the last session was not closed");
  remount(false);
}

}  // namespace
}  // namespace quorvane
