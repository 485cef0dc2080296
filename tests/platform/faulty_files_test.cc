/*
 * Checks a file layer that can be told to fail at a chosen call, using the process-wide fault plan
 * from fault.h. A test arms a plan with a call number and the sites that count, makes calls
 * through the fixture's twin, then reads back whether the fault fired and how many calls were
 * counted. The plan is held outside the fixture, so it has to be disarmed before a call is
 * expected to reach the disk.
 */
#include "platform/faulty_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/fault.h"
#include "util/uuid.h"

namespace quorvane::platform {
namespace {

namespace fs = std::filesystem;

class FaultyFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv-faulty-" + new_uuid_v4());
    fs::create_directories(dir_);
    std::ofstream(dir_ / "f") << "abc";
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early with its plan still armed; disarming here keeps it from
    // failing calls in the next test.
    disarm_fault();
    fs::remove_all(dir_);
  }

  fs::path dir_;
  FaultyFiles files_;
};

// Each call of the twin, with what it leaves on disk when it goes through.
TEST_F(FaultyFilesTest, EveryCallFailsOnItsTurnWithoutTouchingTheDisk) {
  const std::uint8_t byte = 'x';
  struct Case {
    std::string name;
    std::function<bool()> call;  // true when the call succeeded
    fs::path touched;            // what the call would create or remove
  };
  // The order matters, since each entry ends with a call that really runs: the reads need "f"
  // before remove takes it, the overwrite needs the ".h" made just before it, and remove_tree
  // needs the "a" from create_folders.
  const Case cases[] = {
      {"read_bounded", [&] { return files_.read_bounded(dir_ / "f", 10).has_value(); }, {}},
      {"read_stream", [&] { return files_.read_stream(dir_ / "f", [](auto) {}).has_value(); }, {}},
      {"create_exclusive", [&] { return files_.create_exclusive(dir_ / "new", {&byte, 1}).has_value(); },
       dir_ / "new"},
      {"write_atomic", [&] { return files_.write_atomic(dir_ / "pub", {&byte, 1}).has_value(); }, dir_ / "pub"},
      {"create_folders", [&] { return files_.create_folders(dir_ / "a" / "b").has_value(); }, dir_ / "a"},
      {"create_private_folder", [&] { return files_.create_private_folder(dir_ / "p" / "q").has_value(); },
       dir_ / "p"},
      {"remove", [&] { return files_.remove(dir_ / "f").has_value(); }, dir_ / "f"},
      {"stat", [&] { return files_.stat(dir_ / "f").has_value(); }, {}},
      {"move_new",
       [&] {
         // Setup goes through the standard library, not the twin, so it adds nothing to the count.
         // It runs on both the failing and the working call, giving each a fresh source and a free
         // target.
         std::ofstream(dir_ / ".m", std::ios::binary) << "m";
         fs::remove(dir_ / "moved");
         return files_.move_new(dir_ / ".m", dir_ / "moved").has_value();
       },
       dir_ / "moved"},
      {"move_new_sync_later",
       [&] {
         std::ofstream(dir_ / ".l", std::ios::binary) << "l";
         fs::remove(dir_ / "later");
         return files_.move_new_sync_later(dir_ / ".l", dir_ / "later").has_value();
       },
       dir_ / "later"},
      {"create_empty_synced",
       [&] {
         fs::remove(dir_ / ".h");
         return files_.create_empty_synced(dir_ / ".h").has_value();
       },
       dir_ / ".h"},
      {"overwrite_sync_started",
       [&] {
         auto started = files_.overwrite_sync_started(dir_ / ".h", {&byte, 1});
         // The start succeeds even when its fault has fired, so only the wait tells whether the
         // call failed.
         return started && started->wait().has_value();
       },
       {}},
      {"list_folder", [&] { return files_.list_folder(dir_).has_value(); }, {}},
      {"remove_tree", [&] { return files_.remove_tree(dir_ / "a").has_value(); }, dir_ / "a"},
  };
  for (const Case& c : cases) {
    const bool existed = !c.touched.empty() && fs::exists(c.touched);
    // With nth = 2 the stat below is call 1 and passes, and the call under test is call 2 and
    // fails. A total of 2 also shows that each operation counts once, even one making nested
    // folders.
    arm_fault({.nth = 2, .sites = fault_sites::kFiles});
    ASSERT_TRUE(files_.stat(dir_).has_value()) << "the first counted call goes through";
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_TRUE(fault_fired()) << c.name;
    EXPECT_EQ(fault_calls(), 2u) << c.name;
    if (!c.touched.empty()) {
      EXPECT_EQ(fs::exists(c.touched), existed) << c.name;
    }
    disarm_fault();
    EXPECT_TRUE(c.call()) << c.name << ": disarmed, the call reaches the disk";
  }
}

// A sync running on its own thread must not ask the counter there, where
// its place among the caller's calls would be chance: its fault is decided
// when the write is asked for, and answered when the sync is waited for,
// the bytes written all the same.
TEST_F(FaultyFilesTest, ASyncsFaultIsCountedWhenItIsStartedAndAnsweredByItsWait) {
  std::ofstream(dir_ / ".s", std::ios::binary) << "old";
  const std::uint8_t bytes[] = {'n', 'e', 'w'};
  arm_fault({.nth = 2, .sites = fault_sites::kFiles});
  auto started = files_.overwrite_sync_started(dir_ / ".s", bytes);
  ASSERT_TRUE(started) << "the write goes through";
  EXPECT_EQ(fault_calls(), 2u);
  EXPECT_TRUE(fault_fired());
  ASSERT_TRUE(files_.stat(dir_).has_value()) << "later calls are counted after the sync's";
  EXPECT_EQ(fault_calls(), 3u);
  // Disarmed before the wait, so the error below can only come from the decision taken at the
  // start.
  disarm_fault();
  auto synced = started->wait();
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().code, std::errc::io_error);
  EXPECT_EQ(synced.error().path, dir_ / ".s");
  std::ifstream in(dir_ / ".s", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
}

TEST_F(FaultyFilesTest, TheFailureIsAnInputOutputErrorNamingThePath) {
  // Persisting makes every call from the first on fail; without it, as in the test above, the call
  // after the fault goes through.
  arm_fault({.nth = 1, .sites = fault_sites::kFiles, .persist = FaultPersist::Yes});
  for (int i = 0; i < 3; ++i) {
    auto r = files_.read_bounded(dir_ / "f", 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, std::errc::io_error);
    EXPECT_EQ(r.error().path, dir_ / "f");
  }
  // A plan that counts only other sites leaves the twin alone.
  arm_fault({.nth = 1, .sites = fault_sites::kDbStep});
  EXPECT_TRUE(files_.read_bounded(dir_ / "f", 10));
  // Zero despite the three failed reads before: arming again starts a new count, and the read just
  // made is not at a counted site.
  EXPECT_EQ(fault_calls(), 0u);
}

}  // namespace
}  // namespace quorvane::platform
