#pragma once
// The managed state of the back end: the one database connection behind a
// mutex, and the PIN-lock flag.
//
// The database mutex carries a poisoned mark. A holder whose work ends by an
// exception while it holds the mutex marks it poisoned on the way out; the
// mark is never cleared, so from then on every attempt to take the mutex is
// answered with "database lock poisoned" (and the mutex is free again at
// once). This is the only way the mark is set.
//
// Threading: any thread may take the mutex; it is an ordinary blocking
// mutex, so a caller waits on its own thread while another holds it. No
// code takes it while holding another lock of the program (the lock order
// starts with it). `locked` is read with one atomic load, without the mutex.

#include <atomic>
#include <mutex>
#include <string_view>

#include "db/sqlite.h"
#include "util/result.h"

namespace quorvane {

inline constexpr std::string_view kDbLockPoisoned = "database lock poisoned";

// The answer of a poisoned database mutex.
struct DbLockPoisoned {
  std::string_view text() const { return kDbLockPoisoned; }
};

class DbMutex;

// The held database mutex. Gives the connection while it lives; releases
// the mutex when destroyed, poisoning it when that happens while an
// exception thrown after the guard was taken unwinds the stack.
class DbGuard {
 public:
  DbGuard(DbGuard&& other) noexcept;
  DbGuard& operator=(DbGuard&&) = delete;
  DbGuard(const DbGuard&) = delete;
  DbGuard& operator=(const DbGuard&) = delete;
  ~DbGuard();

  Connection& connection() const;

 private:
  friend class DbMutex;
  explicit DbGuard(DbMutex& owner);

  DbMutex* owner_;
  int exceptions_at_entry_;
};

class DbMutex {
 public:
  explicit DbMutex(Connection db) : db_(std::move(db)) {}
  DbMutex(const DbMutex&) = delete;
  DbMutex& operator=(const DbMutex&) = delete;

  // Waits for the mutex. A poisoned mutex is released again at once and
  // answers DbLockPoisoned.
  Result<DbGuard, DbLockPoisoned> lock();

  bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  friend class DbGuard;

  std::mutex mutex_;
  Connection db_;
  std::atomic<bool> poisoned_{false};
};

// The text a command answers when the database mutex is poisoned; the
// mutex has already been released by DbMutex::lock.
inline std::string_view db_lock_poisoned_error(const DbLockPoisoned& p) { return p.text(); }

struct AppState {
  explicit AppState(Connection db, bool start_locked) : db(std::move(db)), locked(start_locked) {}

  DbMutex db;
  // Set at start-up when a PIN is stored; only the unlock commands clear it.
  std::atomic<bool> locked;
};

}  // namespace quorvane
