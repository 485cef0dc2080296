#include <gtest/gtest.h>

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "shell/single_instance.h"
#include "support/temp_dir.h"
#include "util/app_config.h"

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
  ASSERT_TRUE(first) << first.error().text();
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
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(role, SingleInstance::Role::Primary);
  first->reset();
  auto again = SingleInstance::acquire(folder, {{"quorvane"}, "/"}, role);
  ASSERT_TRUE(again) << again.error().text();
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
  ASSERT_TRUE(first) << first.error().text();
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

namespace quorvane {
namespace {

int connect_to(const fs::path& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True once the instance has closed its end of `fd` (a read sees the end).
bool closed_by_peer(int fd) {
  char c;
  return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}

// Peers that connect and say nothing hold at most the cap of places, and
// only for the idle time; then a launch gets through again.
TEST(SingleInstance, CapsConnectionsAndDropsIdleOnes) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "instance";
  SingleInstance::Role role{};
  auto first = SingleInstance::acquire(folder, {{"quorvane"}, "/"}, role);
  ASSERT_TRUE(first) << first.error().text();
  int launches = 0;
  (*first)->listen([&](LaunchMessage) { ++launches; }, 2000);

  // Connected from another thread: the listener accepts on this one, and
  // a full backlog would hold a connect until it does.
  std::vector<int> silent;
  std::atomic<bool> connected{false};
  std::thread peer([&] {
    for (int i = 0; i < kMaxLaunchConnections + 1; ++i) silent.push_back(connect_to(folder / "instance.sock"));
    connected = true;
  });
  spin_until([&] { return connected.load(); });
  peer.join();
  for (const int fd : silent) ASSERT_GE(fd, 0);
  spin_until([&] { return closed_by_peer(silent.back()); });
  EXPECT_TRUE(closed_by_peer(silent.back())) << "one over the cap is closed at once";
  EXPECT_FALSE(closed_by_peer(silent.front())) << "those within the cap wait";

  const auto all_closed = [&] {
    return std::all_of(silent.begin(), silent.end(), [](int fd) { return closed_by_peer(fd); });
  };
  const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!all_closed() && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
  for (std::size_t i = 0; i < silent.size(); ++i) EXPECT_TRUE(closed_by_peer(silent[i])) << i;
  for (const int fd : silent) ::close(fd);

  EXPECT_TRUE(send_raw(folder / "instance.sock", *write_launch_message({{"quorvane", "a.pdf"}, "/"}), ::getuid()));
  spin_until([&] { return launches == 1; });
  EXPECT_EQ(launches, 1);
}

// A second launch counts its request delivered only when the instance says
// it took it: with every place of the listener held, it gives up after its
// time with the reason, instead of ending as if it had been heard.
TEST(SingleInstance, ALaunchTheFullListenerCannotTakeIsNotTaken) {
  testing::TempDir dir;
  const fs::path folder = dir.path() / "instance";
  SingleInstance::Role role{};
  auto first = SingleInstance::acquire(folder, {{"quorvane"}, "/"}, role);
  ASSERT_TRUE(first) << first.error().text();
  int launches = 0;
  (*first)->listen([&](LaunchMessage) { ++launches; }, 60000);

  std::vector<int> silent;
  std::atomic<bool> connected{false};
  std::thread peer([&] {
    for (int i = 0; i < kMaxLaunchConnections; ++i) silent.push_back(connect_to(folder / "instance.sock"));
    connected = true;
  });
  spin_until([&] { return connected.load(); });
  peer.join();

  std::atomic<bool> done{false};
  SingleInstance::Role second_role{};
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  std::thread launcher([&] {
    auto s = SingleInstance::acquire(folder, {{"quorvane", "a.pdf"}, "/"}, second_role);
    if (!s) error = s.error().text();
    done = true;
  });
  const gint64 until = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
  launcher.join();
  EXPECT_EQ(second_role, SingleInstance::Role::NotTaken);
  EXPECT_EQ(error, "the running Quorvane did not take the request within 5 seconds");
  EXPECT_GE(std::chrono::steady_clock::now() - start, kLaunchHandoverTime - std::chrono::milliseconds(200));
  EXPECT_EQ(launches, 0);

  // Once a place is free the next launch is taken.
  for (const int fd : silent) ::close(fd);
  done = false;
  std::thread again([&] {
    auto s = SingleInstance::acquire(folder, {{"quorvane", "a.pdf"}, "/"}, second_role);
    EXPECT_TRUE(s) << (s ? "" : s.error().text());
    done = true;
  });
  spin_until([&] { return done.load(); });
  again.join();
  EXPECT_EQ(second_role, SingleInstance::Role::Forwarded);
  EXPECT_EQ(launches, 1);
}

// What the launcher makes of each way an instance can end the exchange. A
// peer that read the whole message and closed without a word is a build
// from before the answer and counts as delivered.
TEST(SingleInstance, TheLauncherFollowsThePeersAnswer) {
  enum class Peer { Takes, ReadsAndCloses, Refuses, ClosesUnread };
  struct Case {
    const char* name;
    Peer peer;
    SingleInstance::Role role;
    std::string error;
  };
  const Case kCases[] = {
      {"takes", Peer::Takes, SingleInstance::Role::Forwarded, ""},
      {"reads and closes", Peer::ReadsAndCloses, SingleInstance::Role::Forwarded, ""},
      {"refuses", Peer::Refuses, SingleInstance::Role::NotTaken,
       "the running Quorvane did not take the request: it could not read it"},
      {"closes unread", Peer::ClosesUnread, SingleInstance::Role::NotTaken,
       "the running Quorvane did not take the request within 5 seconds"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path folder = dir.path() / "instance";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    // The lock held as a running instance holds it, and a listener of our own.
    const int lock = ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (folder / "instance.sock").c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 64), 0);
    std::atomic<bool> stop{false};
    std::thread peer([&] {
      while (!stop) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int conn = ::accept(listener, nullptr, nullptr);
        if (conn < 0) continue;
        if (c.peer == Peer::ClosesUnread) {
          // Closed once the message is in, none of it read.
          pollfd q{conn, POLLIN, 0};
          ::poll(&q, 1, 1000);
          ::close(conn);
          continue;
        }
        char buf[4096];
        while (::recv(conn, buf, sizeof buf, 0) > 0) {
        }
        if (c.peer == Peer::Takes) (void)!::send(conn, &kLaunchTaken, 1, MSG_NOSIGNAL);
        if (c.peer == Peer::Refuses) (void)!::send(conn, &kLaunchRefused, 1, MSG_NOSIGNAL);
        ::close(conn);
      }
    });
    SingleInstance::Role role{};
    auto s = SingleInstance::acquire(folder, {{"quorvane", "a.pdf"}, "/"}, role);
    stop = true;
    peer.join();
    ::close(listener);
    ::close(lock);
    EXPECT_EQ(role, c.role);
    EXPECT_EQ(s ? std::string() : s.error().text(), c.error);
  }
}

TEST(DataFolderLock, IsHeldByOneTakerAtATime) {
  testing::TempDir dir;
  const fs::path data = dir.path() / "data" / "app";
  auto first = DataFolderLock::take(data);
  ASSERT_TRUE(first) << first.error().text;
  auto second = DataFolderLock::take(data);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, DataFolderLock::Failure::Taken);
  EXPECT_EQ(second.error().text, "another Quorvane is running on the data folder " + data.string());
  { DataFolderLock gone = std::move(first).value(); }
  EXPECT_TRUE(DataFolderLock::take(data)) << "the lock goes with its holder";
}

// A second start whose runtime folder cannot be used finds no instance to
// hand over to; the data folder's lock still stops it, with one line and
// status 1, before it opens a display or the database.
TEST(DataFolderLock, StopsASecondStartWithABrokenRuntimeFolder) {
  testing::TempDir dir;
  const fs::path data_home = dir.path() / "share";
  const std::string app(app_config::kIdentifier);
  const fs::path real_runtime = dir.path() / "real-runtime";
  fs::create_directories(real_runtime);
  fs::permissions(real_runtime, fs::perms::owner_all, fs::perm_options::replace);
  struct Case {
    std::string_view name;
    std::function<fs::path()> runtime;  // the XDG_RUNTIME_DIR of the second start
  };
  const Case kCases[] = {
      {.name = "the instance folder is a symlink",
       .runtime =
           [&] {
             const fs::path runtime = dir.path() / "rt-link";
             fs::create_directories(runtime);
             fs::create_directory_symlink(real_runtime, runtime / app);
             return runtime;
           }},
      {.name = "the instance folder is another user's",
       .runtime =
           [&] {
             const fs::path runtime = dir.path() / "rt-owner";
             fs::create_directories(runtime / app);
             if (::chown((runtime / app).c_str(), ::getuid() + 1, ::getgid()) != 0) {
               ADD_FAILURE() << "cannot give the folder away: " << std::strerror(errno);
             }
             return runtime;
           }},
      {.name = "the instance folder is a file",
       .runtime =
           [&] {
             const fs::path runtime = dir.path() / "rt-file";
             fs::create_directories(runtime);
             std::ofstream(runtime / app) << "x";
             return runtime;
           }},
  };
  // The first instance, as far as the data folder can tell.
  auto held = DataFolderLock::take(data_home / app);
  ASSERT_TRUE(held) << held.error().text;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path runtime = c.runtime();
    const fs::path err = dir.path() / "stderr.txt";
    // Everything the child needs is made before the fork.
    std::vector<std::string> env = {"XDG_DATA_HOME=" + data_home.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                    "HOME=" + dir.path().string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = std::string(QV_BINARY_DIR) + "/quorvane";
    char* const argv[] = {program.data(), nullptr};
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const pid_t pid = fork();
    if (pid == 0) {
      ::dup2(fd, 2);
      ::execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
    ::close(fd);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "quorvane: another Quorvane is running on the data folder " +
                        (data_home / app).string() + "\n");
  }
}

}  // namespace
}  // namespace quorvane
