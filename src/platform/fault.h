#pragma once
// The one fault counter under every seam to the outside world.
//
// The database seam (db/fault.h) and the file seam (FaultyFiles,
// platform/faulty_files.h) both ask this counter before each call they
// pass on. Disarmed, that costs one relaxed atomic load. Armed by a test,
// it counts the calls of the chosen sites, of either seam, in the one order
// they happen, and answers "fail" for the Nth (or for every one from the
// Nth on), so a single fault loop can fail each call of an operation in
// turn, database or file, the way SQLite's own I/O-error tests do.
//
// The counter is process-wide. Arm it only while one thread makes the
// counted calls.

#include <atomic>
#include <cstdint>

namespace quorvane {

// The counted sites, one bit each. The database seam's bits come first
// (db/fault.h names them); the file seam has one bit for all its calls.
namespace fault_sites {
inline constexpr unsigned kDbOpen = 1u << 0;
inline constexpr unsigned kDbPrepare = 1u << 1;
inline constexpr unsigned kDbBind = 1u << 2;
inline constexpr unsigned kDbStep = 1u << 3;
inline constexpr unsigned kDbFile = 1u << 4;
inline constexpr unsigned kFiles = 1u << 5;  // every call of a FaultyFiles
inline constexpr unsigned kAll = 0x3f;
}  // namespace fault_sites

enum class FaultPersist : bool { No, Yes };

struct FaultPlan {
  // The counted call to fail, from 1.
  std::uint64_t nth = 1;
  // Which sites are counted: a mask of fault_sites bits.
  unsigned sites = fault_sites::kAll;
  // Yes: every counted call from the Nth on fails, not only the Nth.
  FaultPersist persist = FaultPersist::No;
  // With persist Yes: how many calls fail from the Nth on before calls go
  // through again (a disk that recovers); 0 for no end.
  std::uint64_t count = 0;
};

// Starts counting from zero under `plan`.
void arm_fault(const FaultPlan& plan);
// Stops counting; every call goes through again.
void disarm_fault();
// True once a call has been failed since the last arm.
bool fault_fired();
// The number of counted calls since the last arm.
std::uint64_t fault_calls();

namespace detail {
extern std::atomic<bool> g_fault_armed;
bool fault_hit(unsigned site);
}  // namespace detail

// The check each seam makes: true when the call at `site` is to fail.
inline bool fault_check(unsigned site) {
  if (!detail::g_fault_armed.load(std::memory_order_relaxed)) [[likely]] return false;
  return detail::fault_hit(site);
}

}  // namespace quorvane
