/*
 * Reads the system's wall clock as whole Unix seconds, through one shared object that holds no
 * state.
 */
#include <chrono>

#include "platform/clock.h"

namespace quorvane::platform {
namespace {

class SystemClock final : public Clock {
 public:
  std::int64_t now_unix_secs() const override {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const std::int64_t secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // A clock set before 1970 answers 0, not a negative count.
    return secs < 0 ? 0 : secs;
  }
};

}  // namespace

const Clock& real_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace quorvane::platform
