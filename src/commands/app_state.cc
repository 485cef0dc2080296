#include "commands/app_state.h"

#include <exception>
#include <utility>

namespace quorvane {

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
  owner_->mutex_.unlock();
}

Connection& DbGuard::connection() const { return owner_->db_; }

Result<DbGuard, DbLockPoisoned> DbMutex::lock() {
  mutex_.lock();
  if (poisoned_.load(std::memory_order_acquire)) {
    mutex_.unlock();
    return unexpected(DbLockPoisoned{});
  }
  return DbGuard(*this);
}

}  // namespace quorvane
