/*
 * Runs child programs over a socket pair, and also makes temporary folders and answers questions
 * about files. spawn returns an object that owns the child's pid and the parent's end of the
 * socket; write_all and read_exact work on that end until stop closes it. The end of the child is
 * noted in reap alone, which sets exited_, and kill_now and resident_bytes test that flag before
 * they use the pid. PrivateTempDir ties a folder on disk to the lifetime of one object.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <thread>

extern char** environ;

namespace quorvane::platform {
namespace {

// Joins two path parts; written out because GCC 12 warns falsely about
// chained string concatenation at -O3.
std::string join(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + 1 + b.size());
  out.append(a);
  out.push_back('/');
  out.append(b);
  return out;
}

std::string errno_text(int err) { return std::strerror(err); }

// Goes depth first, since rmdir takes only empty folders. lstat does not follow links, so a link
// to a folder is itself unlinked and the contents of its target stay. Errors are passed over: an
// entry that cannot be removed leaves its parent folders standing too.
void remove_tree(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        remove_tree(join(path, name));
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

Result<std::unique_ptr<ChildProcess>, ProcessError> ChildProcess::spawn(const SpawnRequest& request) {
  int fds[2];
  // A socket pair rather than two pipes: writes can then refuse SIGPIPE per
  // call (MSG_NOSIGNAL) instead of changing the process's signal handling.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    return unexpected(ProcessError("cannot create the channel: " + errno_text(errno)));
  }

  std::vector<std::string> env_strings;
  // environ may itself be null, for instance after clearenv.
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry = *e;
    bool replaced = false;
    for (const auto& [key, value] : request.env) {
      // The character after the key must be '=', so key "PATH" replaces "PATH=/bin" but not
      // "PATHEXT=x". The size test comes first to keep entry[key.size()] within the entry.
      if (entry.size() > key.size() && entry.substr(0, key.size()) == key &&
          entry[key.size()] == '=') {
        replaced = true;
        break;
      }
    }
    if (!replaced) env_strings.emplace_back(entry);
  }
  for (const auto& [key, value] : request.env) env_strings.push_back(key + "=" + value);
  std::vector<char*> envp;
  // Pointers are taken only once env_strings is complete: growth moves the strings, and a short
  // string keeps its characters inside the object, so earlier pointers would dangle. The same
  // holds for arg_strings below.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> arg_strings;
  arg_strings.push_back(request.program);
  arg_strings.insert(arg_strings.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 at 0 and 1 lack the close-on-exec flag of the original, so they
  // survive into the new program. The actions run in the order added; closing from 3 up must come
  // last, or fds[1] could be gone before it is copied.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal dispositions and an empty mask,
  // whatever this process has set.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without these flags the two signal sets above would be ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  // The error comes back as the return value, not through errno, so the text below is made from
  // rc.
  int rc = posix_spawnp(&pid, request.program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // While the parent held a copy of the child's end, recv on fds[0] would never report end of file
  // after the child has gone.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return unexpected(ProcessError("cannot start " + request.program + ": " + errno_text(rc)));
  }
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid, fds[0]));
}

ChildProcess::~ChildProcess() {
  if (!exited_) kill_now();
  if (fd_ >= 0) close(fd_);
}

Result<void, ChannelError> ChildProcess::write_all(const void* data, std::size_t size,
                                                   std::chrono::steady_clock::time_point deadline) {
  // stop sets fd_ to -1, so a call after it ends here.
  if (fd_ < 0) return unexpected(ChannelError{ChannelFailure::ChildGone, "channel closed"});
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // A process that is alive but no longer reads would block a plain send
    // for ever once the socket buffers are full; each send takes only what
    // fits now, and the wait for room has the deadline.
    ssize_t n = send(fd_, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // The deadline is looked at only when the socket is full, so bytes that fit are sent even
        // after it. The cast cuts to whole milliseconds: 0.9 ms left counts as 0 and times out.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
          return unexpected(
              ChannelError{ChannelFailure::TimedOut, "the process took no input in time"});
        pollfd pfd{fd_, POLLOUT, 0};
        // The cap keeps the value within an int. With 150 s left, poll waits at most 60 s, then
        // the loop tries to send again and works out the remaining time anew.
        int ready = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (ready < 0 && errno != EINTR)
          return unexpected(ChannelError{ChannelFailure::Io, "poll failed: " + errno_text(errno)});
        // Whether poll saw room, a hang-up or its own timeout does not matter here; the next send
        // finds out.
        continue;
      }
      if (errno == EPIPE || errno == ECONNRESET) {
        return unexpected(ChannelError{ChannelFailure::ChildGone, "the process closed its input"});
      }
      return unexpected(ChannelError{ChannelFailure::Io, "write failed: " + errno_text(errno)});
    }
    // send may take only a part: of 10 bytes it may accept 4, and the next round offers the other
    // 6.
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Unlike write_all, this checks the deadline before each wait, so a deadline already past gives
// TimedOut even if bytes are ready. After a failure, bytes already received are gone from the
// channel and their number is not reported.
Result<void, ChannelError> ChildProcess::read_exact(
    void* data, std::size_t size, std::chrono::steady_clock::time_point deadline) {
  if (fd_ < 0) return unexpected(ChannelError{ChannelFailure::ChildGone, "channel closed"});
  char* p = static_cast<char*>(data);
  while (size > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return unexpected(ChannelError{ChannelFailure::TimedOut, "no answer in time"});
    pollfd pfd{fd_, POLLIN, 0};
    int ready = poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return unexpected(ChannelError{ChannelFailure::Io, "poll failed: " + errno_text(errno)});
    }
    if (ready == 0) continue;
    // Asks for no more than is still missing, so bytes of a following answer stay in the socket
    // for the next call.
    ssize_t n = recv(fd_, p, size, 0);
    // size is above 0 inside the loop, so 0 can only mean end of file.
    if (n == 0)
      return unexpected(ChannelError{ChannelFailure::ChildGone, "the process closed its output"});
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      if (errno == ECONNRESET) {
        return unexpected(ChannelError{ChannelFailure::ChildGone, "the process closed its output"});
      }
      return unexpected(ChannelError{ChannelFailure::Io, "read failed: " + errno_text(errno)});
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

void ChildProcess::reap(bool block) {
  // A pid may be waited for once; afterwards the system can give the number to another process.
  // waitpid also reads 0 and negative numbers as groups of children, hence the second test.
  if (exited_ || pid_ <= 0) return;
  int status = 0;
  pid_t r;
  do {
    // With WNOHANG the result is 0 while the child still runs, and exited_ stays false.
    r = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) {
    exited_ = true;
    wait_status_ = status;
  } else if (r < 0 && errno == ECHILD) {
    // Someone else reaped it; it is gone all the same.
    exited_ = true;
  }
}

bool ChildProcess::has_exited() {
  reap(false);
  return exited_;
}

// Reports what the last reap found and does not look again: a child that has ended is still
// "running" until has_exited, stop or kill_now has noticed.
std::string ChildProcess::exit_description() const {
  if (!exited_) return "running";
  if (WIFEXITED(wait_status_))
    return "exited with status " + std::to_string(WEXITSTATUS(wait_status_));
  if (WIFSIGNALED(wait_status_))
    return "killed by signal " + std::to_string(WTERMSIG(wait_status_));
  return "ended";
}

// For "VmRSS:   1234 kB" the search for a digit starts at index 6, just past the colon, and the
// answer is 1234 * 1024 = 1263616. A child that has ended but is not yet reaped has no such line,
// which gives nothing.
std::optional<std::uint64_t> ChildProcess::resident_bytes() const {
  if (exited_) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      // "VmRSS:", blanks, the figure, " kB".
      const std::size_t first = line.find_first_of("0123456789", 6);
      std::uint64_t kib = 0;
      if (first != std::string::npos) (void)std::from_chars(line.data() + first, line.data() + line.size(), kib);
      return kib * 1024;
    }
  }
  return std::nullopt;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
  if (fd_ >= 0) {
    // Closing comes first because it is the request to end: a child reading its standard input
    // sees end of file.
    close(fd_);
    fd_ = -1;
  }
  auto until = std::chrono::steady_clock::now() + grace;
  // has_exited is tested before the clock, so even a grace of 0 looks once and spares a child that
  // has already ended.
  while (!has_exited() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!exited_) kill_now();
}

void ChildProcess::kill_now() {
  if (exited_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // The blocking wait is short because SIGKILL cannot be caught or ignored. Until this reap the
  // pid stays reserved, so the signal cannot reach an unrelated process.
  reap(true);
}

bool program_is_available(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty entry in PATH means the current folder: "/usr/bin::/bin" is searched as "/usr/bin",
    // ".", "/bin".
    std::string candidate = join(dir.empty() ? std::string_view(".") : dir, program);
    struct stat st {};
    // The file type is tested as well because folders usually carry the execute bit.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

Result<std::unique_ptr<PrivateTempDir>, ProcessError> PrivateTempDir::create(
    const std::string& prefix) {
  std::string base;
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    struct stat st {};
    // A variable counts only if it names an absolute, existing folder in which entries can be
    // created; otherwise the next one is tried, and "/tmp" last.
    if (v && *v == '/' && stat(v, &st) == 0 && S_ISDIR(st.st_mode) && access(v, W_OK | X_OK) == 0) {
      base = v;
      break;
    }
  }
  if (base.empty()) base = "/tmp";
  std::string templ = join(base, prefix);
  templ.append("XXXXXX");
  // mkdtemp writes the chosen name over the six X's in templ, so templ is the real path
  // afterwards. The folder is created with mode 0700.
  if (mkdtemp(templ.data()) == nullptr) {
    return unexpected(ProcessError("cannot create a private folder in " + base + ": " + errno_text(errno)));
  }
  return std::unique_ptr<PrivateTempDir>(new PrivateTempDir(templ));
}

PrivateTempDir::~PrivateTempDir() { remove_tree(path_); }

Result<void, ProcessError> PrivateTempDir::write_file(const std::string& name,
                                                      const std::string& text) const {
  std::string file = join(path_, name);
  // An existing file is emptied and rewritten, but O_NOFOLLOW refuses a symbolic link as the last
  // part of the path. Mode 0600 applies only when the file is created.
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return unexpected(ProcessError("cannot write " + file + ": " + errno_text(errno)));
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved because close and unlink may change errno.
      int err = errno;
      close(fd);
      unlink(file.c_str());
      return unexpected(ProcessError("cannot write " + file + ": " + errno_text(err)));
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) {
    unlink(file.c_str());
    return unexpected(ProcessError("cannot write " + file + ": " + errno_text(errno)));
  }
  return {};
}

Result<void, ProcessError> PrivateTempDir::make_subdir(const std::string& name) const {
  std::string dir = join(path_, name);
  // A folder that already exists counts as success. Only one level is made, so "a/b" needs "a"
  // first.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return unexpected(ProcessError("cannot create " + dir + ": " + errno_text(errno)));
  }
  return {};
}

std::optional<std::string> executable_dir() {
  std::string buf(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::nullopt;
  // readlink adds no terminating zero; its return value is the only length. "/opt/x/bin/app" then
  // yields "/opt/x/bin".
  buf.resize(static_cast<std::size_t>(n));
  auto slash = buf.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return buf.substr(0, slash);
}

bool regular_file_exists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a regular file counts and a dangling one does not.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace quorvane::platform
