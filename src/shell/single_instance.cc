#include "shell/single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/files.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

std::string os_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

Result<void, std::string> private_folder(const fs::path& folder) {
  if (auto made = platform::real_files().create_private_folder(folder); !made) {
    return unexpected("cannot make " + folder.string() + ": " + made.error().text());
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return unexpected(os_text("cannot read the instance folder"));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    return unexpected("the instance folder " + folder.string() + " is not a folder of this user");
  }
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    return unexpected(os_text("cannot make the instance folder private"));
  }
  return {};
}

bool socket_address(const fs::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  if (p.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// What became of one attempt to hand the launch message over.
enum class Handover {
  Taken,       // the instance answered kLaunchTaken
  Closed,      // it read the whole message and closed without a word (a build before the answer)
  Refused,     // it read the message and answered kLaunchRefused: it cannot read it
  NotReached,  // no connection, or it closed without reading (full, or going away)
};

// Waits for the instance's answer until `deadline`.
Handover await_answer(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Handover::NotReached;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return Handover::NotReached;
    char answer = 0;
    const ssize_t n = ::recv(fd, &answer, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 1) return answer == kLaunchTaken ? Handover::Taken : Handover::Refused;
    // A peer that closes with our bytes still unread resets the connection;
    // one that read them all and closed ends it cleanly.
    return n == 0 ? Handover::Closed : Handover::NotReached;
  }
}

// Sends the message to the listening instance and waits for its answer.
Handover forward(const fs::path& socket_path, const std::string& bytes, std::chrono::steady_clock::time_point deadline) {
  sockaddr_un addr{};
  if (!socket_address(socket_path, addr)) return Handover::NotReached;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Handover::NotReached;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (ok) {
    ucred peer{};
    socklen_t len = sizeof peer;
    // The instance we hand our arguments to must be our own user's.
    ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid();
  }
  if (ok) ok = write_all(fd, bytes) && ::shutdown(fd, SHUT_WR) == 0;
  const Handover result = ok ? await_answer(fd, deadline) : Handover::NotReached;
  ::close(fd);
  return result;
}

bool answer(int fd, char byte) {
  for (;;) {
    const ssize_t n = ::send(fd, &byte, 1, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == 1;
  }
}

}  // namespace

Result<DataFolderLock, DataFolderLock::Error> DataFolderLock::take(const fs::path& data_folder) {
  // Where a first start makes the data folder: private from its making, so
  // the start that follows has nothing to tighten.
  if (auto made = platform::real_files().create_private_folder(data_folder); !made) {
    return unexpected(Error{Failure::Other, "cannot make " + data_folder.string() + ": " + made.error().text()});
  }
  const fs::path path = data_folder / "quorvane.lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return unexpected(Error{Failure::Other, os_text("cannot open the data folder lock")});
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool taken = errno == EWOULDBLOCK;
    Error error{taken ? Failure::Taken : Failure::Other,
                taken ? "another Quorvane is running on the data folder " + data_folder.string()
                      : os_text("cannot take the data folder lock")};
    ::close(fd);
    return unexpected(std::move(error));
  }
  return DataFolderLock(fd);
}

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

struct SingleInstance::Connection {
  SingleInstance* owner;
  int fd;
  std::string bytes;
  unsigned fd_watch = 0;
  unsigned idle_timer = 0;
};

fs::path SingleInstance::default_folder(const fs::path& data_dir) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') return fs::path(runtime) / "com.corvellanstudio.quorvane";
  return data_dir;
}

Result<std::unique_ptr<SingleInstance>, InstanceError> SingleInstance::acquire(const fs::path& folder,
                                                                               const LaunchMessage& message,
                                                                               Role& role) {
  if (auto r = private_folder(folder); !r) return unexpected(InstanceError(std::move(r).error()));
  const fs::path lock_path = folder / "instance.lock";
  const fs::path socket_path = folder / "instance.sock";
  const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return unexpected(InstanceError(os_text("cannot open the instance lock")));
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    if (errno != EWOULDBLOCK) return unexpected(InstanceError(os_text("cannot take the instance lock")));
    auto bytes = write_launch_message(message);
    if (!bytes) return unexpected(InstanceError(bytes.error().text()));
    // The instance holding the lock may still be on its way to listening,
    // or have every place taken for a moment: tried again until the time
    // is up.
    const auto deadline = std::chrono::steady_clock::now() + kLaunchHandoverTime;
    for (;;) {
      switch (forward(socket_path, *bytes, deadline)) {
        case Handover::Taken:
          role = Role::Forwarded;
          return std::unique_ptr<SingleInstance>();
        case Handover::Closed:
          std::fprintf(stderr,
                       "quorvane: the running Quorvane read the request and closed without an answer; "
                       "taken as delivered\n");
          role = Role::Forwarded;
          return std::unique_ptr<SingleInstance>();
        case Handover::Refused:
          role = Role::NotTaken;
          return unexpected(InstanceError("the running Quorvane did not take the request: it could not read it"));
        case Handover::NotReached: break;
      }
      if (std::chrono::steady_clock::now() + kLaunchRetryPause >= deadline) break;
      std::this_thread::sleep_for(kLaunchRetryPause);
    }
    role = Role::NotTaken;
    return unexpected(InstanceError("the running Quorvane did not take the request within 5 seconds"));
  }
  // We hold the lock, so any socket there is stale.
  ::unlink(socket_path.c_str());
  sockaddr_un addr{};
  if (!socket_address(socket_path, addr)) {
    ::close(lock_fd);
    return unexpected(InstanceError("the instance socket path is too long"));
  }
  const int listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd < 0 || ::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd, 16) != 0) {
    const std::string why = os_text("cannot listen for second launches");
    if (listen_fd >= 0) ::close(listen_fd);
    ::close(lock_fd);
    return unexpected(InstanceError(why));
  }
  role = Role::Primary;
  return std::unique_ptr<SingleInstance>(new SingleInstance(lock_fd, listen_fd, socket_path));
}

SingleInstance::SingleInstance(int lock_fd, int listen_fd, fs::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)) {}

SingleInstance::~SingleInstance() {
  if (watch_ != 0) g_source_remove(watch_);
  // Each removal closes and frees its connection and leaves the set.
  for (Connection* c : std::vector<Connection*>(connections_.begin(), connections_.end())) g_source_remove(c->fd_watch);
  ::unlink(socket_path_.c_str());
  ::close(listen_fd_);
  ::close(lock_fd_);
}

void SingleInstance::listen(std::function<void(LaunchMessage)> on_launch, unsigned idle_millis) {
  on_launch_ = std::move(on_launch);
  idle_millis_ = idle_millis;
  watch_ = g_unix_fd_add(listen_fd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&SingleInstance::on_accept), this);
}

int SingleInstance::on_accept(int fd, unsigned, void* self_ptr) {
  auto* self = static_cast<SingleInstance*>(self_ptr);
  for (;;) {
    const int conn = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (conn < 0) break;
    if (self->connections_.size() >= static_cast<std::size_t>(kMaxLaunchConnections)) {
      ::close(conn);  // a flood of connections must not exhaust our descriptors
      continue;
    }
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(conn, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
      ::close(conn);  // another user's process: dropped unread
      continue;
    }
    auto* c = new Connection{self, conn, {}};
    self->connections_.insert(c);
    c->idle_timer = g_timeout_add(self->idle_millis_, &SingleInstance::on_idle, c);
    c->fd_watch = g_unix_fd_add_full(G_PRIORITY_DEFAULT, conn, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                     reinterpret_cast<GUnixFDSourceFunc>(&SingleInstance::on_readable), c,
                                     [](gpointer p) {
                                       auto* conn = static_cast<Connection*>(p);
                                       if (conn->idle_timer != 0) g_source_remove(conn->idle_timer);
                                       conn->owner->connections_.erase(conn);
                                       ::close(conn->fd);
                                       delete conn;
                                     });
  }
  return G_SOURCE_CONTINUE;
}

// A connection that sent nothing for the idle time is closed: a peer that
// connects and stalls must not hold a place for ever.
int SingleInstance::on_idle(void* conn_ptr) {
  auto* c = static_cast<Connection*>(conn_ptr);
  c->idle_timer = 0;
  g_source_remove(c->fd_watch);  // closes and frees the connection
  return G_SOURCE_REMOVE;
}

int SingleInstance::on_readable(int fd, unsigned, void* conn_ptr) {
  auto* c = static_cast<Connection*>(conn_ptr);
  char buf[65536];
  bool got_bytes = false;
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      if (c->bytes.size() + static_cast<std::size_t>(n) > kMaxLaunchMessageBytes) return G_SOURCE_REMOVE;  // oversized: dropped
      c->bytes.append(buf, static_cast<std::size_t>(n));
      got_bytes = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (got_bytes) {
        g_source_remove(c->idle_timer);
        c->idle_timer = g_timeout_add(c->owner->idle_millis_, &SingleInstance::on_idle, c);
      }
      return G_SOURCE_CONTINUE;
    }
    break;  // end of the message, or a failed read
  }
  // The launcher counts its request delivered only on this answer, given
  // once the whole message was read and parsed; the socket is ours to
  // write to until the connection is removed below.
  auto message = read_launch_message(c->bytes);
  SingleInstance* owner = c->owner;
  if (!message) {
    (void)answer(fd, kLaunchRefused);
    return G_SOURCE_REMOVE;
  }
  (void)answer(fd, kLaunchTaken);
  if (owner->on_launch_) owner->on_launch_(std::move(message).value());
  return G_SOURCE_REMOVE;
}

}  // namespace quorvane
