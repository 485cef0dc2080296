/*
 * Makes chosen SQLite calls fail on demand and watches for commit records reaching a write-ahead
 * log. The shared fault counter picks the call that fails, and the code kept here decides what
 * that call answers. File calls arrive through a registered VFS whose file objects wrap those of
 * the default VFS; a method that may be failed asks the counter first and reaches the real method
 * only when the answer is 0. Separately, a scoped object swaps the default VFS's own "open" call
 * for one that refuses chosen paths. Code that uses g_root must first go through
 * db_fault_vfs_name(), which registers the VFS once.
 */
#include "db/fault.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string_view>

namespace quorvane {

namespace {

// The code the plan answers. Written by arm_db_fault before the counter is
// armed, read only after a counted call was chosen to fail.
std::atomic<int> g_code{SQLITE_IOERR};

}  // namespace

void arm_db_fault(const DbFaultPlan& plan) {
  // Disarming first keeps the old plan from failing a call once the new code is stored.
  disarm_fault();
  g_code.store(plan.code);
  arm_fault(FaultPlan{.nth = plan.nth, .sites = plan.sites, .persist = plan.persist, .count = plan.count});
}

void disarm_db_fault() { disarm_fault(); }

bool db_fault_fired() { return fault_fired(); }

std::uint64_t db_fault_calls() { return fault_calls(); }

int detail::db_fault_code(int own_code) {
  const int code = g_code.load();
  // A bare SQLITE_IOERR is refined to the caller's own code: a truncate then answers
  // SQLITE_IOERR_TRUNCATE. With SQLITE_FULL in the plan the same truncate answers SQLITE_FULL, and
  // a call that passes 0 gets the plan's code unchanged.
  if (own_code != 0 && code == SQLITE_IOERR) return own_code;
  return code;
}

// ---------------------------------------------------------------------------
// The pass-through VFS. Each file we hand to SQLite is our header followed by
// the default VFS's own file object; every method asks the seam, then calls
// the real method. Unlocks, closes and barriers are never failed: SQLite
// ignores their errors, and a failed unlock would only leak a lock into the
// next test.

namespace {

sqlite3_vfs* g_root = nullptr;
// SQLite keeps the pointer it is given at registration, so this object needs static storage.
sqlite3_vfs g_vfs;

// `base` must stay first, because SQLite's sqlite3_file pointer is cast to this type. The real
// file object begins right after it, in the room register_vfs() adds to szOsFile.
struct SeamFile {
  sqlite3_file base;
  // A write-ahead log, whose frame headers are looked at as they are written.
  bool wal;
};

// Once set, it stays true until forget_commit_record() runs on the same thread, so a caller has to
// reset it before the commit it wants to judge.
thread_local bool t_commit_record_written = false;

// A frame header of the log is 24 bytes written on their own at a frame's
// start (the log's own header is 32), and its second big-endian word, the
// database's size in pages after the commit, is not 0 only in the frame
// that ends a transaction.
bool is_commit_frame_header(const void* buf, int amt, sqlite3_int64 off) {
  constexpr int kFrameHeaderBytes = 24;
  constexpr sqlite3_int64 kLogHeaderBytes = 32;
  if (amt != kFrameHeaderBytes || off < kLogHeaderBytes) return false;
  const auto* bytes = static_cast<const unsigned char*>(buf);
  // A commit that leaves 5 pages has 0, 0, 0, 5 here, whose OR is 5; a frame inside the
  // transaction has four zeros. Only zero or not matters, so the word need not be decoded.
  return (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<SeamFile*>(f) + 1); }
const sqlite3_io_methods* real_methods(sqlite3_file* f) { return real_of(f)->pMethods; }

int file_fault(int own_code) { return db_fault_check(DbFaultSite::File, own_code); }

int x_close(sqlite3_file* f) {
  sqlite3_file* r = real_of(f);
  if (r->pMethods == nullptr) return SQLITE_OK;
  return r->pMethods->xClose(r);
}
int x_read(sqlite3_file* f, void* buf, int amt, sqlite3_int64 off) {
  if (int rc = file_fault(SQLITE_IOERR_READ)) return rc;
  return real_methods(f)->xRead(real_of(f), buf, amt, off);
}
int x_write(sqlite3_file* f, const void* buf, int amt, sqlite3_int64 off) {
  if (int rc = file_fault(SQLITE_IOERR_WRITE)) return rc;
  const int rc = real_methods(f)->xWrite(real_of(f), buf, amt, off);
  // Looked at only after the real write succeeded: a refused or failed write leaves the flag as it
  // was. The `wal` test keeps a 24-byte write to another kind of file from passing for a commit.
  if (rc == SQLITE_OK && reinterpret_cast<SeamFile*>(f)->wal && is_commit_frame_header(buf, amt, off)) {
    t_commit_record_written = true;
  }
  return rc;
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (int rc = file_fault(SQLITE_IOERR_TRUNCATE)) return rc;
  return real_methods(f)->xTruncate(real_of(f), size);
}
int x_sync(sqlite3_file* f, int flags) {
  if (int rc = file_fault(SQLITE_IOERR_FSYNC)) return rc;
  return real_methods(f)->xSync(real_of(f), flags);
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) {
  if (int rc = file_fault(SQLITE_IOERR_FSTAT)) return rc;
  return real_methods(f)->xFileSize(real_of(f), size);
}
int x_lock(sqlite3_file* f, int level) {
  if (int rc = file_fault(SQLITE_IOERR_LOCK)) return rc;
  return real_methods(f)->xLock(real_of(f), level);
}
int x_unlock(sqlite3_file* f, int level) { return real_methods(f)->xUnlock(real_of(f), level); }
int x_check_reserved_lock(sqlite3_file* f, int* out) {
  if (int rc = file_fault(SQLITE_IOERR_CHECKRESERVEDLOCK)) return rc;
  return real_methods(f)->xCheckReservedLock(real_of(f), out);
}
int x_file_control(sqlite3_file* f, int op, void* arg) {
  return real_methods(f)->xFileControl(real_of(f), op, arg);
}
int x_sector_size(sqlite3_file* f) { return real_methods(f)->xSectorSize(real_of(f)); }
int x_device_characteristics(sqlite3_file* f) {
  return real_methods(f)->xDeviceCharacteristics(real_of(f));
}
int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  if (int rc = file_fault(SQLITE_IOERR_SHMMAP)) return rc;
  return real_methods(f)->xShmMap(real_of(f), region, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  // Taking and releasing a lock share this method and differ by flag; a release is not even
  // counted.
  if ((flags & SQLITE_SHM_LOCK) != 0) {
    if (int rc = file_fault(SQLITE_IOERR_SHMLOCK)) return rc;
  }
  return real_methods(f)->xShmLock(real_of(f), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) { real_methods(f)->xShmBarrier(real_of(f)); }
int x_shm_unmap(sqlite3_file* f, int del) { return real_methods(f)->xShmUnmap(real_of(f), del); }
// Pages reached through memory mapping come this way instead of through x_read and are not
// counted, so a plan's numbering depends on whether mapping is in use.
int x_fetch(sqlite3_file* f, sqlite3_int64 off, int amt, void** out) {
  return real_methods(f)->xFetch(real_of(f), off, amt, out);
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
  return real_methods(f)->xUnfetch(real_of(f), off, p);
}

// One method table per version, so a real file without shared memory or
// memory mapping is never offered methods it cannot serve.
sqlite3_io_methods make_methods(int version) {
  // The zeroed start leaves methods above the version null: version 1 has neither xShmMap nor
  // xFetch, version 2 has xShmMap only.
  sqlite3_io_methods m{};
  m.iVersion = version;
  m.xClose = x_close;
  m.xRead = x_read;
  m.xWrite = x_write;
  m.xTruncate = x_truncate;
  m.xSync = x_sync;
  m.xFileSize = x_file_size;
  m.xLock = x_lock;
  m.xUnlock = x_unlock;
  m.xCheckReservedLock = x_check_reserved_lock;
  m.xFileControl = x_file_control;
  m.xSectorSize = x_sector_size;
  m.xDeviceCharacteristics = x_device_characteristics;
  if (version >= 2) {
    m.xShmMap = x_shm_map;
    m.xShmLock = x_shm_lock;
    m.xShmBarrier = x_shm_barrier;
    m.xShmUnmap = x_shm_unmap;
  }
  if (version >= 3) {
    m.xFetch = x_fetch;
    m.xUnfetch = x_unfetch;
  }
  return m;
}

const sqlite3_io_methods kMethods[3] = {make_methods(1), make_methods(2), make_methods(3)};

int v_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  // SQLite calls xClose after a failed xOpen when pMethods is set. Null here means an open refused
  // by the seam is not closed, which matters as the real file object is not filled in yet.
  f->pMethods = nullptr;
  reinterpret_cast<SeamFile*>(f)->wal = (flags & SQLITE_OPEN_WAL) != 0;
  if (int rc = file_fault(SQLITE_CANTOPEN)) return rc;
  sqlite3_file* r = real_of(f);
  const int rc = g_root->xOpen(g_root, name, r, flags, out_flags);
  // Tested instead of `rc`, since a real open may fail and still set its methods; ours are then
  // set too, and SQLite's close reaches the real file.
  if (r->pMethods != nullptr) {
    int v = r->pMethods->iVersion;
    if (v < 1) v = 1;
    if (v > 3) v = 3;
    f->pMethods = &kMethods[v - 1];
  }
  return rc;
}
int v_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  if (int rc = file_fault(SQLITE_IOERR_DELETE)) return rc;
  return g_root->xDelete(g_root, name, sync_dir);
}
int v_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  if (int rc = file_fault(SQLITE_IOERR_ACCESS)) return rc;
  return g_root->xAccess(g_root, name, flags, out);
}
int v_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_root->xFullPathname(g_root, name, n, out);
}
void* v_dl_open(sqlite3_vfs*, const char* name) { return g_root->xDlOpen(g_root, name); }
void v_dl_error(sqlite3_vfs*, int n, char* out) { g_root->xDlError(g_root, n, out); }
void (*v_dl_sym(sqlite3_vfs*, void* h, const char* sym))(void) { return g_root->xDlSym(g_root, h, sym); }
void v_dl_close(sqlite3_vfs*, void* h) { g_root->xDlClose(g_root, h); }
int v_randomness(sqlite3_vfs*, int n, char* out) { return g_root->xRandomness(g_root, n, out); }
int v_sleep(sqlite3_vfs*, int us) { return g_root->xSleep(g_root, us); }
int v_current_time(sqlite3_vfs*, double* out) { return g_root->xCurrentTime(g_root, out); }
int v_get_last_error(sqlite3_vfs*, int n, char* out) {
  return g_root->xGetLastError != nullptr ? g_root->xGetLastError(g_root, n, out) : 0;
}
int v_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) {
  return g_root->xCurrentTimeInt64(g_root, out);
}
int v_set_system_call(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr p) {
  return g_root->xSetSystemCall(g_root, name, p);
}
sqlite3_syscall_ptr v_get_system_call(sqlite3_vfs*, const char* name) {
  return g_root->xGetSystemCall(g_root, name);
}
const char* v_next_system_call(sqlite3_vfs*, const char* name) {
  return g_root->xNextSystemCall(g_root, name);
}

void register_vfs() {
  sqlite3_initialize();
  g_root = sqlite3_vfs_find(nullptr);
  g_vfs = sqlite3_vfs{};
  // Capped at 3, the highest version whose methods are filled in below. A lower root version is
  // kept, and the methods it lacks stay null.
  g_vfs.iVersion = g_root->iVersion < 3 ? g_root->iVersion : 3;
  g_vfs.szOsFile = static_cast<int>(sizeof(SeamFile)) + g_root->szOsFile;
  g_vfs.mxPathname = g_root->mxPathname;
  g_vfs.zName = "quorvane-seam";
  g_vfs.xOpen = v_open;
  g_vfs.xDelete = v_delete;
  g_vfs.xAccess = v_access;
  g_vfs.xFullPathname = v_full_pathname;
  g_vfs.xDlOpen = v_dl_open;
  g_vfs.xDlError = v_dl_error;
  g_vfs.xDlSym = v_dl_sym;
  g_vfs.xDlClose = v_dl_close;
  g_vfs.xRandomness = v_randomness;
  g_vfs.xSleep = v_sleep;
  g_vfs.xCurrentTime = v_current_time;
  g_vfs.xGetLastError = v_get_last_error;
  if (g_vfs.iVersion >= 2) g_vfs.xCurrentTimeInt64 = v_current_time_int64;
  if (g_vfs.iVersion >= 3) {
    g_vfs.xSetSystemCall = v_set_system_call;
    g_vfs.xGetSystemCall = v_get_system_call;
    g_vfs.xNextSystemCall = v_next_system_call;
  }
  // The 0 registers it without making it the default, so connections reach it only by naming it.
  sqlite3_vfs_register(&g_vfs, 0);
}

}  // namespace

namespace {

using OpenCall = int (*)(const char*, int, int);

// The open fault's plan, written while no connection runs (a test arms it
// between its steps).
std::mutex g_open_fault_mutex;
DbOpenFaultPlan g_open_fault;
std::atomic<unsigned> g_open_faults_left{0};
OpenCall g_system_open = nullptr;

int open_with_fault(const char* path, int flags, int mode) {
  bool fail = false;
  {
    std::lock_guard lock(g_open_fault_mutex);
    const std::string_view name(path);
    const bool for_writing = (flags & O_ACCMODE) != O_RDONLY;
    // Opens for reading pass through, so SQLite's second try with O_RDONLY can succeed. With
    // `times` 2, the first two matching opens fail as the counter goes from 2 to 0, and the third
    // reaches the system.
    if (for_writing && name.ends_with(g_open_fault.suffix)) {
      if (g_open_fault.times == 0) {
        fail = true;
      } else if (g_open_faults_left.load() > 0) {
        g_open_faults_left.fetch_sub(1);
        fail = true;
      }
    }
  }
  if (fail) {
    errno = g_open_fault.error;
    return -1;
  }
  return g_system_open(path, flags, mode);
}

}  // namespace

int open_as_the_vfs(const char* path, int flags, int mode) {
  (void)db_fault_vfs_name();
  // Asks for the entry installed now, so while a ScopedDbOpenFault lives this finds
  // open_with_fault and gives the same refusal SQLite got.
  sqlite3_syscall_ptr call = g_root->xGetSystemCall != nullptr ? g_root->xGetSystemCall(g_root, "open") : nullptr;
  if (call == nullptr) return ::open(path, flags, mode);
  return reinterpret_cast<OpenCall>(call)(path, flags, mode);
}

ScopedDbOpenFault::ScopedDbOpenFault(const DbOpenFaultPlan& plan) {
  (void)db_fault_vfs_name();
  std::lock_guard lock(g_open_fault_mutex);
  g_open_fault = plan;
  g_open_faults_left.store(plan.times);
  // The current entry must be saved before it is replaced, as open_with_fault forwards to it. Only
  // one such object may live at a time: a second would save open_with_fault itself and forward to
  // it without end.
  g_system_open = reinterpret_cast<OpenCall>(g_root->xGetSystemCall(g_root, "open"));
  g_root->xSetSystemCall(g_root, "open", reinterpret_cast<sqlite3_syscall_ptr>(&open_with_fault));
}

ScopedDbOpenFault::~ScopedDbOpenFault() {
  std::lock_guard lock(g_open_fault_mutex);
  // A null pointer makes SQLite restore its built-in entry for that name.
  g_root->xSetSystemCall(g_root, "open", nullptr);
  g_open_fault = {};
}

void forget_commit_record() noexcept { t_commit_record_written = false; }

bool commit_record_written() noexcept { return t_commit_record_written; }

const char* db_fault_vfs_name() {
  static std::once_flag once;
  // Later calls, from whichever thread, wait for the first to finish registering, so g_root and
  // g_vfs are filled in once this returns.
  std::call_once(once, register_vfs);
  return g_vfs.zName;
}

}  // namespace quorvane
