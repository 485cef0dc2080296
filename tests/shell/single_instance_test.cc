#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/single_instance.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Runs the default main context until `done` or two seconds have passed.
template <class F>
void spin_until(F done) {
  const gint64 until = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
}

TEST(SingleInstance, SecondLaunchForwardsItsArgumentsAndFolder) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "instance";
  SingleInstance::Role role{};
  auto first = SingleInstance::acquire(folder, {{"quorvane"}, "/"}, role);
  ASSERT_TRUE(first) << first.error();
  ASSERT_EQ(role, SingleInstance::Role::Primary);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::optional<LaunchMessage> got;
  (*first)->listen([&](LaunchMessage m) { got = std::move(m); });
  const LaunchMessage second{{"/usr/bin/quorvane", "a \"b\".pdf", "\xD9\x85.cvpack"}, "/home/u"};
  std::thread launcher([&] {
    SingleInstance::Role r{};
    auto s = SingleInstance::acquire(folder, second, r);
    EXPECT_TRUE(s);
    EXPECT_EQ(r, SingleInstance::Role::Forwarded);
  });
  spin_until([&] { return got.has_value(); });
  launcher.join();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, second);
}

// A socket left behind by a process that died never blocks the next start.
TEST(SingleInstance, StaleSocketDoesNotBlockAStart) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "instance";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  { std::ofstream(folder / "instance.sock") << "left behind"; }
  SingleInstance::Role role{};
  auto first = SingleInstance::acquire(folder, {{"quorvane"}, "/"}, role);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(role, SingleInstance::Role::Primary);
  first->reset();
  auto again = SingleInstance::acquire(folder, {{"quorvane"}, "/"}, role);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(role, SingleInstance::Role::Primary) << "the lock died with the first instance";
}

}  // namespace
}  // namespace quorvane
