#include "app/app_state.h"

#include <exception>
#include <string>
#include <utility>

#include "db/database.h"

namespace quorvane {

namespace {

// Set by a guard of this thread that found a transaction left open.
thread_local bool t_transaction_left_open = false;

}  // namespace

std::string_view DbLockError::text() const {
  switch (kind) {
    case Kind::Poisoned: return kDbLockPoisoned;
    case Kind::HeldByThisThread: return kDbLockHeldByThisThread;
    case Kind::Unusable: return kDbUnusable;
    case Kind::Closed: return kDbClosed;
    case Kind::TimedOut: return "the database lock was not given in time";
  }
  return kDbLockPoisoned;
}

bool take_transaction_left_open() noexcept { return std::exchange(t_transaction_left_open, false); }

DbGuard::DbGuard(DbMutex& owner) : owner_(&owner), exceptions_at_entry_(std::uncaught_exceptions()) {}

DbGuard::DbGuard(DbGuard&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), exceptions_at_entry_(other.exceptions_at_entry_) {}

DbGuard::~DbGuard() {
  if (owner_ == nullptr) return;
  // More exceptions in flight than when the mutex was taken: the holder's
  // work is being abandoned half-way, and whatever it left on the
  // connection cannot be trusted by the next holder.
  if (std::uncaught_exceptions() > exceptions_at_entry_) {
    owner_->poisoned_.store(true, std::memory_order_release);
  }
  owner_->settle();
  owner_->owner_.store(std::thread::id(), std::memory_order_relaxed);
  owner_->mutex_.unlock();
}

Connection& DbGuard::connection() const { return owner_->db_; }

void DbMutex::settle() noexcept {
  if (!db_.is_open() || !db_.in_transaction()) return;
  // Every later command would run inside this transaction, answer ok, and
  // lose its work at exit.
  t_transaction_left_open = true;
  for (int attempt = 0; attempt < 2; ++attempt) {
    (void)db_.execute("ROLLBACK");
    if (!db_.in_transaction()) return;
  }
  try {
    // Closing drops the unfinished transaction; the file keeps only what
    // was committed.
    const std::string path = db_.file_name();
    const bool read_only = db_.read_only();
    db_.close();
    if (!path.empty()) {
      auto reopened = read_only ? open_database_file_read_only(path) : open_database_file(path);
      if (reopened) {
        db_ = std::move(reopened).value();
        return;
      }
    }
  } catch (...) {
    db_.close();
  }
  unusable_.store(true, std::memory_order_release);
}

Result<DbGuard, DbLockError> DbMutex::lock() {
  if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    return unexpected(DbLockError{DbLockError::Kind::HeldByThisThread});
  }
  waiting_.fetch_add(1, std::memory_order_relaxed);
  mutex_.lock();
  waiting_.fetch_sub(1, std::memory_order_relaxed);
  return after_lock();
}

Result<DbGuard, DbLockError> DbMutex::lock_for(std::chrono::milliseconds wait) {
  if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    return unexpected(DbLockError{DbLockError::Kind::HeldByThisThread});
  }
  waiting_.fetch_add(1, std::memory_order_relaxed);
  const bool taken = mutex_.try_lock_for(wait);
  waiting_.fetch_sub(1, std::memory_order_relaxed);
  if (!taken) return unexpected(DbLockError{DbLockError::Kind::TimedOut});
  return after_lock();
}

Result<DbGuard, DbLockError> DbMutex::after_lock() {
  const auto refuse = [&](DbLockError::Kind kind) {
    mutex_.unlock();
    return unexpected(DbLockError{kind});
  };
  if (closed_.load(std::memory_order_acquire)) return refuse(DbLockError::Kind::Closed);
  if (poisoned_.load(std::memory_order_acquire)) return refuse(DbLockError::Kind::Poisoned);
  if (unusable_.load(std::memory_order_acquire)) return refuse(DbLockError::Kind::Unusable);
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  return DbGuard(*this);
}

Result<void, CloseError> DbMutex::close_for_exit(std::chrono::milliseconds wait) {
  auto guard = lock_for(wait);
  if (!guard) return unexpected(CloseError::lock(guard.error()));
  Connection& db = guard->connection();
  Result<void, CloseError> outcome;
  // A read-only connection has nothing of its own in the log.
  if (db.is_open() && !db.read_only()) {
    if (auto done = db.execute("PRAGMA wal_checkpoint(TRUNCATE)"); !done) {
      outcome = unexpected(CloseError::checkpoint("the log was not emptied: " + done.error().message));
    }
  }
  db.close();
  closed_.store(true, std::memory_order_release);
  return outcome;
}

}  // namespace quorvane
