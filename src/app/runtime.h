#pragma once
// The async runtime the command tasks run on: a pool of worker threads for
// the tasks and a separate blocking pool for work that may take long
// (typesetting, files, the shell, waiting for the user), so that such work
// never holds a worker.
//
// A job handed to either pool runs exactly once, on one of that pool's
// threads, in no particular order relative to other jobs. Jobs must not
// throw: the command frame catches everything inside its jobs. The
// destructor waits until every job handed over so far, and every job those
// jobs hand over in turn, has run; it must not be called from a pool thread.

#include <functional>
#include <memory>

namespace quorvane {

struct RuntimeOptions {
  // 0: the number of hardware threads, at least 2.
  unsigned worker_threads = 0;
  // 0: 16 threads.
  unsigned blocking_threads = 0;
};

class Runtime {
 public:
  using Job = std::function<void()>;

  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs `job` on a worker thread. Any thread.
  void spawn(Job job);
  // Runs `job` on a thread of the blocking pool. Any thread.
  void spawn_blocking(Job job);

  unsigned worker_threads() const;
  unsigned blocking_threads() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane
