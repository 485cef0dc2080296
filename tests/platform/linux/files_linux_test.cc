#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "util/uuid.h"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv-files-" + new_uuid_v4());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
  }
  // Writes and waits for the sync.
  bool overwrite(const fs::path& p, const std::string& text) {
    auto started = files_.overwrite_sync_started(p, bytes_of(text));
    return started && started->wait().has_value();
  }
  // Every entry of the folder but the named one: a temporary left behind shows here.
  std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
  Files& files_ = real_files();
};

TEST_F(FilesTest, AWriteProbeLeavesNothingAndModesAreReadAndSet) {
  Files& files = real_files();
  ASSERT_TRUE(files.probe_writable(dir_));
  EXPECT_TRUE(fs::is_empty(dir_)) << "the probe's file is gone";
  EXPECT_EQ(files.probe_writable(dir_ / "missing").error().code, std::errc::no_such_file_or_directory);

  put(dir_ / "f", "x");
  ASSERT_TRUE(files.set_mode(dir_ / "f", 0640));
  EXPECT_EQ((*files.stat(dir_ / "f"))->mode, 0640u);
  ASSERT_TRUE(files.set_mode(dir_, 0700));
  EXPECT_EQ((*files.stat(dir_))->mode, 0700u);
  EXPECT_EQ(files.set_mode(dir_ / "missing", 0600).error().code, std::errc::no_such_file_or_directory);
}

TEST_F(FilesTest, BoundedReadTakesOnlyRegularFilesWithinTheBound) {
  put(dir_ / "three", "abc");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    std::size_t bound;
    BoundedRead::Kind kind;
    std::uint64_t size;
  };
  const Case cases[] = {
      {.path = dir_ / "three", .bound = 3, .kind = BoundedRead::Kind::Read, .size = 3},
      {.path = dir_ / "three", .bound = 2, .kind = BoundedRead::Kind::TooLarge, .size = 3},
      {.path = dir_ / "three", .bound = 0, .kind = BoundedRead::Kind::TooLarge, .size = 3},
      // A FIFO with no writer would block a plain open; it is not even read.
      {.path = dir_ / "fifo", .bound = 10, .kind = BoundedRead::Kind::NotRegular, .size = 0},
      {.path = dir_, .bound = 10, .kind = BoundedRead::Kind::NotRegular, .size = 0},
      {.path = "/dev/zero", .bound = 10, .kind = BoundedRead::Kind::NotRegular, .size = 0},
  };
  for (const auto& c : cases) {
    auto r = files_.read_bounded(c.path, c.bound);
    ASSERT_TRUE(r) << c.path << ": " << r.error().text();
    EXPECT_EQ(r->kind, c.kind) << c.path;
    EXPECT_EQ(r->size, c.size) << c.path;
    if (c.kind == BoundedRead::Kind::Read) {
      EXPECT_EQ(std::string(r->bytes.begin(), r->bytes.end()), "abc");
    }
  }
  auto missing = files_.read_bounded(dir_ / "none", 10);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
}

TEST_F(FilesTest, StreamedReadDeliversEveryByteInOrder) {
  std::string big(300 * 1024, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  put(dir_ / "big", big);
  std::string got;
  auto r = files_.read_stream(dir_ / "big", [&](std::span<const std::uint8_t> piece) {
    got.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, BoundedRead::Kind::Read);
  EXPECT_EQ(r->size, big.size());
  EXPECT_EQ(got, big);
}

TEST_F(FilesTest, ExclusiveCreateNeverReplacesAFile) {
  const std::string text = "new";
  ASSERT_TRUE(files_.create_exclusive(dir_ / "a.pdf", bytes_of(text)));
  auto again = files_.create_exclusive(dir_ / "a.pdf", bytes_of("other"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, std::errc::file_exists);
  auto r = files_.read_bounded(dir_ / "a.pdf", 100);
  ASSERT_TRUE(r);
  EXPECT_EQ(std::string(r->bytes.begin(), r->bytes.end()), "new");
}

TEST_F(FilesTest, AtomicWriteReplacesWholeAndLeavesNoTemporary) {
  put(dir_ / "t", "old contents");
  ASSERT_TRUE(files_.write_atomic(dir_ / "t", bytes_of("new")));
  auto r = files_.read_bounded(dir_ / "t", 100);
  ASSERT_TRUE(r);
  EXPECT_EQ(std::string(r->bytes.begin(), r->bytes.end()), "new");
  EXPECT_EQ(entries(), 1u);

  // Into a folder that does not exist: an error, nothing made.
  EXPECT_FALSE(files_.write_atomic(dir_ / "no" / "t", bytes_of("x")));
  EXPECT_EQ(entries(), 1u);
}

// The move never replaces anything: a taken name, a link (dangling or
// not) or a folder under it refuses the move and both stay as they were.
TEST_F(FilesTest, MovingToANewNameNeverReplacesWhatHoldsIt) {
  put(dir_ / ".a.partial", "whole");
  put(dir_ / "taken.pdf", "theirs");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling.pdf");
  fs::create_directories(dir_ / "folder.pdf");
  for (const char* taken : {"taken.pdf", "dangling.pdf", "folder.pdf"}) {
    auto r = files_.move_new(dir_ / ".a.partial", dir_ / taken);
    ASSERT_FALSE(r) << taken;
    EXPECT_EQ(r.error().code, std::errc::file_exists) << taken;
    auto later = files_.move_new_sync_later(dir_ / ".a.partial", dir_ / taken);
    ASSERT_FALSE(later) << taken;
    EXPECT_EQ(later.error().code, std::errc::file_exists) << taken;
  }
  EXPECT_EQ(files_.read_bounded(dir_ / "taken.pdf", 100)->bytes.size(), 6u);
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.pdf"));
  ASSERT_TRUE(files_.move_new(dir_ / ".a.partial", dir_ / "free.pdf"));
  EXPECT_FALSE(fs::exists(dir_ / ".a.partial"));
  auto moved = files_.read_bounded(dir_ / "free.pdf", 100);
  ASSERT_TRUE(moved);
  EXPECT_EQ(std::string(moved->bytes.begin(), moved->bytes.end()), "whole");
  EXPECT_EQ(files_.move_new(dir_ / ".gone", dir_ / "other.pdf").error().code, std::errc::no_such_file_or_directory);
  ASSERT_TRUE(files_.move_new_sync_later(dir_ / "free.pdf", dir_ / "free2.pdf"));
  ASSERT_TRUE(files_.move_new_sync_later(dir_ / "free2.pdf", dir_ / "free.pdf"));

  auto names = files_.list_folder(dir_);
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"dangling.pdf", "folder.pdf", "free.pdf", "taken.pdf"}));
  EXPECT_EQ(files_.list_folder(dir_ / "none").error().code, std::errc::no_such_file_or_directory);
}

// A name made durable empty, then filled: what held the name is replaced,
// a link there never followed, and the filling writes only into a regular
// file, never through a link or into a FIFO (which would block).
TEST_F(FilesTest, AnEmptyNameMadeDurableThenFilledNeverReachesThroughALink) {
  put(dir_ / "theirs", "theirs");
  fs::create_symlink(dir_ / "theirs", dir_ / ".h.partial");
  ASSERT_TRUE(files_.create_empty_synced(dir_ / ".h.partial"));
  EXPECT_FALSE(fs::is_symlink(dir_ / ".h.partial"));
  EXPECT_EQ(fs::file_size(dir_ / ".h.partial"), 0u);
  ASSERT_TRUE(overwrite(dir_ / ".h.partial", "a longer first text"));
  ASSERT_TRUE(overwrite(dir_ / ".h.partial", "pdf"));
  auto r = files_.read_bounded(dir_ / ".h.partial", 100);
  ASSERT_TRUE(r);
  EXPECT_EQ(std::string(r->bytes.begin(), r->bytes.end()), "pdf");

  fs::create_symlink(dir_ / "theirs", dir_ / "link");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  for (const char* name : {"link", "fifo", "missing"}) {
    EXPECT_FALSE(files_.overwrite_sync_started(dir_ / name, bytes_of("pdf"))) << name;
  }
  EXPECT_EQ(files_.read_bounded(dir_ / "theirs", 100)->bytes.size(), 6u);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));

  // Into a folder that does not exist, or over a folder: an error, nothing made.
  fs::create_directories(dir_ / "folder");
  EXPECT_FALSE(files_.create_empty_synced(dir_ / "no" / "h"));
  EXPECT_FALSE(files_.create_empty_synced(dir_ / "folder"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_EQ(entries(), 5u);
}

// Made with its mode, under a umask that would leave a folder open to
// others; the parents on the way are the system's usual folders.
TEST_F(FilesTest, APrivateFolderIsOwnerOnlyFromItsMaking) {
  const mode_t old_mask = ::umask(022);
  const auto mode = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0u;
  };
  const fs::path folder = dir_ / "share" / "app";
  auto made = files_.create_private_folder(folder);
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_TRUE(*made);
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(dir_ / "share"), 0755u);
  // One that exists is left as it is, and said to have been there.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  made = files_.create_private_folder(folder.string() + "/");
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_FALSE(*made);
  EXPECT_EQ(mode(folder), 0750u);
  std::ofstream(dir_ / "file") << "x";
  auto blocked = files_.create_private_folder(dir_ / "file");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code, std::errc::not_a_directory);
  ::umask(old_mask);
}

TEST_F(FilesTest, FoldersStatAndRemove) {
  ASSERT_TRUE(files_.create_folders(dir_ / "a" / "b"));
  ASSERT_TRUE(files_.create_folders(dir_ / "a" / "b"));
  auto st = files_.stat(dir_ / "a" / "b");
  ASSERT_TRUE(st && *st);
  EXPECT_EQ((*st)->kind, FileKind::Directory);
  auto none = files_.stat(dir_ / "zz");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  auto removed = files_.remove(dir_ / "a" / "b");
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  auto again = files_.remove(dir_ / "a" / "b");
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

// Removing a scratch tree must never reach through a link into what lies
// outside it: a link is unlinked, whether it points at a folder, a file or
// nothing, deep in the tree or as the tree's own name.
TEST_F(FilesTest, ATreeGoesWholeAndNothingALinkPointsAtGoesWithIt) {
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside / "sub");
  put(outside / "keep.txt", "keep");
  const fs::path tree = dir_ / "tree";
  fs::create_directories(tree / "a" / "b");
  fs::create_directories(tree / "empty");
  put(tree / "a" / "b" / "c.txt", "c");
  put(tree / "top.txt", "t");
  fs::create_directory_symlink(outside, tree / "a" / "to-folder");
  fs::create_symlink(outside / "keep.txt", tree / "to-file");
  fs::create_symlink(dir_ / "nowhere", tree / "dangling");
  ASSERT_EQ(::mkfifo((tree / "a" / "fifo").c_str(), 0600), 0);
  fs::create_directory_symlink(outside, dir_ / "link-top");
  fs::create_directory_symlink(outside, dir_ / "link-top-slash");
  put(dir_ / "plain.txt", "p");

  struct Case {
    fs::path path;
    fs::path gone;
  };
  const Case cases[] = {
      {.path = tree, .gone = tree},
      {.path = dir_ / "link-top", .gone = dir_ / "link-top"},
      // A trailing slash would make the system follow the link.
      {.path = dir_ / "link-top-slash" / "", .gone = dir_ / "link-top-slash"},
      {.path = dir_ / "plain.txt", .gone = dir_ / "plain.txt"},
  };
  for (const Case& c : cases) {
    auto removed = files_.remove_tree(c.path);
    ASSERT_TRUE(removed) << c.path << ": " << removed.error().text();
    EXPECT_TRUE(*removed) << c.path;
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.gone))) << c.path;
    EXPECT_TRUE(fs::is_directory(outside / "sub")) << c.path;
    EXPECT_TRUE(fs::is_regular_file(outside / "keep.txt")) << c.path;
  }
  EXPECT_EQ(entries(), 1u) << "only the outside folder is left";

  // Nothing under the name: answered false, not an error.
  for (const fs::path& missing : {tree, outside / "keep.txt" / "below-a-file"}) {
    auto again = files_.remove_tree(missing);
    ASSERT_TRUE(again) << missing;
    EXPECT_FALSE(*again) << missing;
  }
}

// A path holding a NUL would be cut short at it by the system and name
// another file; every call refuses it instead.
TEST_F(FilesTest, APathHoldingANulNamesNoFile) {
  put(dir_ / "ok.png", "abc");
  const fs::path cut(dir_.string() + std::string("/ok.png\0.svg", 12));
  const std::uint8_t byte = 'x';
  EXPECT_EQ(files_.read_bounded(cut, 10).error().code, std::errc::invalid_argument);
  EXPECT_EQ(files_.read_stream(cut, [](auto) {}).error().code, std::errc::invalid_argument);
  EXPECT_EQ(files_.stat(cut).error().code, std::errc::invalid_argument);
  EXPECT_EQ(files_.remove(cut).error().code, std::errc::invalid_argument);
  EXPECT_EQ(files_.remove_tree(cut).error().code, std::errc::invalid_argument);
  EXPECT_EQ(files_.write_atomic(cut, {&byte, 1}).error().code, std::errc::invalid_argument);
  EXPECT_EQ(files_.move_new(dir_ / "ok.png", cut).error().code, std::errc::invalid_argument);
  EXPECT_EQ(files_.move_new(cut, dir_ / "b.png").error().code, std::errc::invalid_argument);
  EXPECT_EQ(files_.list_folder(cut).error().code, std::errc::invalid_argument);
  EXPECT_EQ(files_.create_empty_synced(cut).error().code, std::errc::invalid_argument);
  EXPECT_EQ(files_.overwrite_sync_started(cut, {&byte, 1}).error().code, std::errc::invalid_argument);
  EXPECT_EQ(files_.move_new_sync_later(cut, dir_ / "b.png").error().code, std::errc::invalid_argument);
  EXPECT_TRUE(fs::exists(dir_ / "ok.png"));
  EXPECT_EQ(entries(), 1u);
}

TEST(ClockTest, PinnedClockStandsStillAndNeverGoesBelowZero) {
  PinnedClock clock(1700000000);
  EXPECT_EQ(clock.now_unix_secs(), 1700000000);
  clock.set(-5);
  EXPECT_EQ(clock.now_unix_secs(), 0);
  EXPECT_GT(real_clock().now_unix_secs(), 1700000000);
}

}  // namespace
}  // namespace quorvane::platform
