#pragma once
// One running instance per user. The first process takes an exclusive lock
// on "instance.lock" and listens on "instance.sock", both in a private
// (0700) folder of $XDG_RUNTIME_DIR (the data folder when that is unset);
// a later process finds the lock taken, sends its launch message (launch
// message.h) to the socket and ends with status 0 without a window once the
// instance has answered that it took the message.
//
// A socket left behind by a process that died is stale: the lock died with
// that process, so the next start takes the lock, removes the socket and
// listens anew. The listener accepts only peers of the same user id, holds
// at most kMaxLaunchConnections open at once (one more is closed unread),
// drops a connection that sends nothing for kLaunchIdleMillis, and drops a
// message over 1 MiB or one that does not read.
//
// The runtime folder can be unusable (a symlink, another user's folder),
// and then no second launch can be found through it. What keeps two
// processes off one database is DataFolderLock, held on the data folder
// itself for the life of the process.
//
// The listener runs on the GLib main loop of the thread that calls listen()
// (the main thread), and calls its handler there.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "fileopen/launch_message.h"
#include "util/result.h"
#include "util/text_error.h"

namespace quorvane {

// An exclusive flock on "quorvane.lock" in the data folder, held until the
// object goes (the process ends). The lock is on the open file, so a second
// take in the same process is refused too.
class DataFolderLock {
 public:
  enum class Failure { Taken, Other };
  struct Error {
    Failure kind = Failure::Other;
    std::string text;  // Taken: "another Quorvane is running on the data folder {path}"
  };

  // Makes the folder when missing, readable by its owner only (its parents
  // as the system makes them), then takes the lock without waiting.
  static Result<DataFolderLock, Error> take(const std::filesystem::path& data_folder);

  DataFolderLock(DataFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  DataFolderLock& operator=(DataFolderLock&&) = delete;
  DataFolderLock(const DataFolderLock&) = delete;
  ~DataFolderLock();

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

inline constexpr int kMaxLaunchConnections = 32;
inline constexpr unsigned kLaunchIdleMillis = 5000;
// How long a second launch keeps trying to hand its message over, and the
// pause between two tries.
inline constexpr std::chrono::milliseconds kLaunchHandoverTime{5000};
inline constexpr std::chrono::milliseconds kLaunchRetryPause{100};
// The one byte the instance answers once it has read a whole message:
// taken (parsed and handed on), or refused (it does not read as one).
inline constexpr char kLaunchTaken = 'A';
inline constexpr char kLaunchRefused = 'N';

// Why the instance lock could be neither taken nor handed a launch, or why
// the running instance did not take the launch; the role says which. The
// text is for standard error.
using InstanceError = TextError<struct InstanceErrorTag>;

class SingleInstance {
 public:
  enum class Role { Primary, Forwarded, NotTaken };

  // Takes the instance lock in `folder` (made 0700, with its parents), or
  // forwards `message` to the instance that holds it. Forwarded: the
  // instance answered that it took the message, or (a build that does not
  // answer) read all of it and closed, which is logged on standard error.
  // NotTaken, with an error: the instance holds the lock but refused the
  // message, or did not take it within kLaunchHandoverTime (every place
  // taken, not listening, closed unread); tried again until then. Any
  // other error: neither could be done.
  static Result<std::unique_ptr<SingleInstance>, InstanceError> acquire(const std::filesystem::path& folder,
                                                                        const LaunchMessage& message, Role& role);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Starts accepting second launches on the default main context. Each
  // message read in full is handed to `on_launch` on that context's thread.
  // A connection silent for `idle_millis` is closed.
  void listen(std::function<void(LaunchMessage)> on_launch, unsigned idle_millis = kLaunchIdleMillis);

  // Where the lock and the socket live for this user.
  static std::filesystem::path default_folder(const std::filesystem::path& data_dir);

 private:
  SingleInstance(int lock_fd, int listen_fd, std::filesystem::path socket_path);

  struct Connection;
  static int on_accept(int fd, unsigned condition, void* self);
  static int on_readable(int fd, unsigned condition, void* conn);
  static int on_idle(void* conn);

  int lock_fd_;
  int listen_fd_;
  unsigned watch_ = 0;
  std::set<Connection*> connections_;
  unsigned idle_millis_ = kLaunchIdleMillis;
  std::filesystem::path socket_path_;
  std::function<void(LaunchMessage)> on_launch_;
};

}  // namespace quorvane
