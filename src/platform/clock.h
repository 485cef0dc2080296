#pragma once
// The wall clock, behind an interface so that tests, the test tool and the
// self-test can pin it: every stored timestamp and every "today" a command
// works with is read from a Clock handed down from the host.
//
// Any thread.

#include <atomic>
#include <cstdint>

namespace quorvane::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since 1970-01-01 00:00:00 UTC; never negative.
  virtual std::int64_t now_unix_secs() const = 0;
};

// The machine's clock.
const Clock& real_clock();

// A clock that stands still at the time it was last set to.
class PinnedClock final : public Clock {
 public:
  explicit PinnedClock(std::int64_t unix_secs) : secs_(unix_secs < 0 ? 0 : unix_secs) {}
  std::int64_t now_unix_secs() const override { return secs_.load(std::memory_order_relaxed); }
  void set(std::int64_t unix_secs) { secs_.store(unix_secs < 0 ? 0 : unix_secs, std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> secs_;
};

}  // namespace quorvane::platform
