#pragma once
// The fault seam under the SQLite access layer.
//
// Every open, prepare, bind and step of the access layer, and every file
// call SQLite makes on the files of our connections (through the pass-through
// VFS below), asks the seam first. Disarmed, that costs one relaxed atomic
// load. Armed by a test, the seam counts the calls of the chosen sites and
// answers an error code in place of the Nth one (or of every one from the
// Nth on), so a fault loop can fail each call of an operation in turn, the
// way SQLite's own I/O-error tests do.
//
// The seam is process-wide. Arm it only while one thread uses SQLite.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>

namespace quorvane {

enum class DbFaultSite : unsigned {
  Open = 1u << 0,     // sqlite3_open_v2
  Prepare = 1u << 1,  // preparing one statement (also each statement of a batch)
  Bind = 1u << 2,     // binding one parameter
  Step = 1u << 3,     // stepping a statement once
  File = 1u << 4,     // a file call of the VFS: open, delete, access, read, write,
                      // truncate, sync, size, lock, shared-memory map and lock
};

inline constexpr unsigned kDbApiFaultSites = 0x0f;
inline constexpr unsigned kDbAllFaultSites = 0x1f;

enum class FaultPersist : bool { No, Yes };

struct DbFaultPlan {
  // The counted call to fail, from 1.
  std::uint64_t nth = 1;
  // The result code answered. A file call given the bare SQLITE_IOERR
  // answers its own extended code (SQLITE_IOERR_WRITE for a write, ...), and
  // a file open answers SQLITE_CANTOPEN, as a real failure would.
  int code = SQLITE_IOERR;
  // Which sites are counted: a mask of DbFaultSite bits.
  unsigned sites = kDbAllFaultSites;
  // Yes: every counted call from the Nth on fails, not only the Nth.
  FaultPersist persist = FaultPersist::No;
  // With persist Yes: how many calls fail from the Nth on before the seam
  // lets calls through again (a disk that recovers); 0 for no end.
  std::uint64_t count = 0;
};

// Starts counting from zero under `plan`.
void arm_db_fault(const DbFaultPlan& plan);
// Stops counting; the seam lets every call through again.
void disarm_db_fault();
// True once a call has been failed since the last arm.
bool db_fault_fired();
// The number of counted calls since the last arm.
std::uint64_t db_fault_calls();

// Arms on construction, disarms on destruction.
class ScopedDbFault {
 public:
  explicit ScopedDbFault(const DbFaultPlan& plan) { arm_db_fault(plan); }
  ~ScopedDbFault() { disarm_db_fault(); }
  ScopedDbFault(const ScopedDbFault&) = delete;
  ScopedDbFault& operator=(const ScopedDbFault&) = delete;
};

namespace detail {
extern std::atomic<bool> g_db_fault_armed;
int db_fault_hit(DbFaultSite site, int own_code);
}  // namespace detail

// The seam itself: 0 to go on, else the result code to answer in place of
// the call. `own_code` is the extended code a real failure of this call
// would give (for file calls), or 0.
inline int db_fault_check(DbFaultSite site, int own_code = 0) {
  if (!detail::g_db_fault_armed.load(std::memory_order_relaxed)) [[likely]] return 0;
  return detail::db_fault_hit(site, own_code);
}

// The name of the VFS that passes every file call through the seam to the
// default VFS. Registered (not as the default) on the first call.
const char* db_fault_vfs_name();

}  // namespace quorvane
