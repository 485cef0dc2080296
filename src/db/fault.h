#pragma once
// The fault seam under the SQLite access layer.
//
// Every open, prepare, bind and step of the access layer, and every file
// call SQLite makes on the files of our connections (through the pass-through
// VFS below), asks the seam first. The counting is the process-wide fault
// counter's (platform/fault.h), shared with the file seam, so a plan whose
// sites include fault_sites::kFiles counts the calls of a FaultyFiles in the
// same sequence. Disarmed, that costs one relaxed atomic load. Armed by a
// test, the seam answers an error code in place of the Nth counted call (or
// of every one from the Nth on), so a fault loop can fail each call of an
// operation in turn, the way SQLite's own I/O-error tests do.
//
// The seam is process-wide. Arm it only while one thread uses SQLite.

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "platform/fault.h"

namespace quorvane {

enum class DbFaultSite : unsigned {
  Open = fault_sites::kDbOpen,        // sqlite3_open_v2
  Prepare = fault_sites::kDbPrepare,  // preparing one statement (also each statement of a batch)
  Bind = fault_sites::kDbBind,        // binding one parameter
  Step = fault_sites::kDbStep,        // stepping a statement once
  File = fault_sites::kDbFile,        // a file call of the VFS: open, delete, access, read, write,
                                      // truncate, sync, size, lock, shared-memory map and lock
};

inline constexpr unsigned kDbApiFaultSites = 0x0f;
inline constexpr unsigned kDbAllFaultSites = 0x1f;
// Every database site and the file seam's calls.
inline constexpr unsigned kDbAndFileFaultSites = fault_sites::kAll;

struct DbFaultPlan {
  // The counted call to fail, from 1.
  std::uint64_t nth = 1;
  // The result code answered. A file call given the bare SQLITE_IOERR
  // answers its own extended code (SQLITE_IOERR_WRITE for a write, ...), and
  // a file open answers SQLITE_CANTOPEN, as a real failure would.
  int code = SQLITE_IOERR;
  // Which sites are counted: a mask of DbFaultSite bits, and
  // fault_sites::kFiles to count the file seam's calls with them.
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
// True once a call has been failed since the last arm (a file seam call
// included).
bool db_fault_fired();
// The number of counted calls since the last arm (file seam calls included
// when the plan counts them).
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
int db_fault_code(int own_code);
}  // namespace detail

// The seam itself: 0 to go on, else the result code to answer in place of
// the call. `own_code` is the extended code a real failure of this call
// would give (for file calls), or 0.
inline int db_fault_check(DbFaultSite site, int own_code = 0) {
  if (!fault_check(static_cast<unsigned>(site))) [[likely]] return 0;
  return detail::db_fault_code(own_code);
}

// The name of the VFS that passes every file call through the seam to the
// default VFS. Registered (not as the default) on the first call.
const char* db_fault_vfs_name();

// The system's open(2) as the VFS under our connections makes it: for a
// look at a file SQLite opened (why it could not have it for writing), the
// answer a test's open fault below gives included. Answers the descriptor,
// or -1 with errno set.
int open_as_the_vfs(const char* path, int flags, int mode);

// Makes the system's open of a file whose path ends in `suffix` fail with
// `error` when it asks for writing, as the open of a file one may read but
// not write fails: SQLite then has the file for reading only (or, where it
// is missing, not at all). The first
// `times` such opens fail (0: every one). For tests; the seam is
// process-wide, as the counter above.
struct DbOpenFaultPlan {
  std::string suffix;
  int error = 0;
  unsigned times = 0;
};
class ScopedDbOpenFault {
 public:
  explicit ScopedDbOpenFault(const DbOpenFaultPlan& plan);
  ~ScopedDbOpenFault();
  ScopedDbOpenFault(const ScopedDbOpenFault&) = delete;
  ScopedDbOpenFault& operator=(const ScopedDbOpenFault&) = delete;
};

// The VFS also sees where a commit stands on the disk. A commit is stored
// once its commit record, the log frame that ends the transaction, is in
// the write-ahead log; a commit that fails before that record was written
// stored nothing, one that fails after it (the record's page, the log's
// sync) may be found stored when the database is opened again.
// forget_commit_record() starts looking afresh on the calling thread;
// commit_record_written() answers whether, on that thread since then, a
// commit record's header went whole into a log through this VFS. SQLite
// makes a connection's file calls on the thread that steps its statement.
void forget_commit_record() noexcept;
bool commit_record_written() noexcept;

}  // namespace quorvane
