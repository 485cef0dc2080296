#pragma once
// What this machine lends the process: the processors it may run on and
// the memory the system could still give it. Both are read afresh on each
// call; work that sizes itself by them asks once per piece of work.

#include <cstdint>
#include <optional>

namespace quorvane::platform {

// The processors this process may run on (its affinity mask, so a process
// pinned to four processors counts four), at least 1.
unsigned usable_processor_count();

// The memory the system could give without swapping (Linux: MemAvailable),
// in bytes; none when it cannot be read.
std::optional<std::uint64_t> available_memory_bytes();

}  // namespace quorvane::platform
