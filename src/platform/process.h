#pragma once
// A child process with one bidirectional byte channel on its standard input
// and output. This is the only place the typesetting code touches process
// creation and pipes; tests use the same interface.
//
// One thread at a time may use a ChildProcess; callers serialise access.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/result.h"
#include "util/text_error.h"

namespace quorvane::platform {

// Why a process could not be started or its private folder not made: the
// step and the system's reason. Callers only pass the text on.
using ProcessError = TextError<struct ProcessErrorTag>;

struct SpawnRequest {
  // Looked up on PATH when it contains no slash.
  std::string program;
  // Arguments after the program name.
  std::vector<std::string> args;
  // Variables set (or replaced) on top of this process's environment.
  std::vector<std::pair<std::string, std::string>> env;
};

// Why a channel operation failed. `ChildGone` means the other side closed or
// the process ended; `TimedOut` means the deadline passed first.
enum class ChannelFailure { ChildGone, TimedOut, Io };

struct ChannelError {
  ChannelFailure kind = ChannelFailure::Io;
  std::string text;
};

class ChildProcess {
 public:
  // Starts `request.program` with the channel as its standard input and output;
  // standard error is inherited. No other descriptor of ours is passed on.
  // On failure (program not found, not executable) answers the reason and
  // leaves nothing running.
  static Result<std::unique_ptr<ChildProcess>, ProcessError> spawn(const SpawnRequest& request);

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills the process if it still runs and reaps it.
  ~ChildProcess();

  int pid() const { return pid_; }

  // Writes all bytes, waiting at most until `deadline` for the other side to
  // take them (TimedOut after that, with an unknown part written); never
  // raises SIGPIPE.
  Result<void, ChannelError> write_all(const void* data, std::size_t size,
                                       std::chrono::steady_clock::time_point deadline);
  // Reads exactly `size` bytes, waiting at most until `deadline`.
  Result<void, ChannelError> read_exact(void* data, std::size_t size,
                                        std::chrono::steady_clock::time_point deadline);

  // True once the process has ended (it is reaped then).
  bool has_exited();
  // "exited with status N", "killed by signal N" or "running".
  std::string exit_description() const;
  // Resident memory of the process in bytes, from /proc; none once it ended.
  std::optional<std::uint64_t> resident_bytes() const;

  // Closes the channel and waits up to `grace` for the process to end by
  // itself, then kills it. Always reaps it.
  void stop(std::chrono::milliseconds grace);
  // Kills the process at once and reaps it.
  void kill_now();

 private:
  ChildProcess(int pid, int fd) : pid_(pid), fd_(fd) {}
  void reap(bool block);

  int pid_ = -1;
  int fd_ = -1;
  bool exited_ = false;
  int wait_status_ = 0;
};

// Whether `program` names an executable file, directly or on PATH.
bool program_is_available(const std::string& program);

// A private folder (mode 0700) made for this process under the runtime or
// temporary folder, removed with its contents when the value is destroyed.
class PrivateTempDir {
 public:
  static Result<std::unique_ptr<PrivateTempDir>, ProcessError> create(const std::string& prefix);
  PrivateTempDir(const PrivateTempDir&) = delete;
  PrivateTempDir& operator=(const PrivateTempDir&) = delete;
  ~PrivateTempDir();
  const std::string& path() const { return path_; }
  // Writes `text` to the file `name` inside the folder.
  Result<void, ProcessError> write_file(const std::string& name, const std::string& text) const;
  Result<void, ProcessError> make_subdir(const std::string& name) const;

 private:
  explicit PrivateTempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The folder holding the running program, if it can be found.
std::optional<std::string> executable_dir();

// Whether a regular file exists at `path`.
bool regular_file_exists(const std::string& path);

}  // namespace quorvane::platform
