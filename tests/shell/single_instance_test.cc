#include <gtest/gtest.h>

#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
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

namespace quorvane {
namespace {

// Connects to the instance socket and sends `bytes`, optionally as another
// user; true when the bytes were written.
bool send_raw(const fs::path& socket_path, const std::string& bytes, uid_t as_uid) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (as_uid != ::getuid() && ::setuid(as_uid) != 0) _exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) _exit(3);
    std::string_view rest = bytes;
    while (!rest.empty()) {
      const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::shutdown(fd, SHUT_WR);
    char c;
    while (::recv(fd, &c, 1, 0) > 0) {
    }
    _exit(0);
  }
  int status = 0;
  // The child waits for the instance to close its end, which happens on the
  // main context; run it meanwhile.
  while (::waitpid(pid, &status, WNOHANG) == 0) g_main_context_iteration(nullptr, FALSE);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What another user's process or an oversized or malformed message brings
// is dropped unread: the running instance routes nothing.
TEST(SingleInstance, DropsForeignPeersAndBadMessages) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "instance";
  SingleInstance::Role role{};
  auto first = SingleInstance::acquire(folder, {{"quorvane"}, "/"}, role);
  ASSERT_TRUE(first) << first.error();
  int launches = 0;
  (*first)->listen([&](LaunchMessage) { ++launches; });
  const std::string good = *write_launch_message({{"quorvane", "a.pdf"}, "/"});

  EXPECT_TRUE(send_raw(folder / "instance.sock", good + std::string(kMaxLaunchMessageBytes, 'x'), ::getuid()));
  EXPECT_TRUE(send_raw(folder / "instance.sock", "QVL1garbage", ::getuid()));
  spin_until([] { return false; });
  EXPECT_EQ(launches, 0);

  if (::getuid() == 0) {
    // Root can open the folder to another user for the length of the test.
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    ::chmod((folder / "instance.sock").c_str(), 0777);
    EXPECT_TRUE(send_raw(folder / "instance.sock", good, 65534));
    spin_until([] { return false; });
    EXPECT_EQ(launches, 0) << "a peer of another user is dropped";
  }
  EXPECT_TRUE(send_raw(folder / "instance.sock", good, ::getuid()));
  spin_until([&] { return launches == 1; });
  EXPECT_EQ(launches, 1);
}

}  // namespace
}  // namespace quorvane
