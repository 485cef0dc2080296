#pragma once
// For DbLock::Body commands, which do work of their own (read the lock flag,
// read a chosen file) before they take the database mutex.

#include <string>

#include "app/command.h"

namespace quorvane {

// Waits for the database mutex; a poisoned mutex answers the text
// "database lock poisoned" as the frame would, and is free again at once.
inline CommandResult<DbGuard> lock_database(CommandContext& ctx) {
  auto guard = ctx.state().db.lock();
  if (!guard) return unexpected(CommandError::message(std::string(db_lock_poisoned_error(guard.error()))));
  return std::move(guard).value();
}

}  // namespace quorvane
