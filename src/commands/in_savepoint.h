#pragma once
// One savepoint around a command's work: its writes and the reads that
// build its answer stand or fall together, so a command never answers an
// error after part of its work was stored (a retried payment would be
// recorded twice).

#include <utility>

#include "app/error.h"
#include "db/error.h"
#include "db/sqlite.h"

namespace quorvane {

// Runs `work` (answering a CommandResult) inside a savepoint of `db`: kept
// when the work succeeds, undone when it fails. A failure to open or keep
// the savepoint answers its storage error, with the work undone.
template <class F>
auto in_savepoint(Connection& db, F&& work) -> decltype(work()) {
  auto sp = Savepoint::open(db);
  if (!sp) return unexpected(CommandError::db(DbError(std::move(sp).error())));
  auto result = std::forward<F>(work)();
  if (!result) return result;
  if (auto kept = sp->release(); !kept) return unexpected(CommandError::db(DbError(std::move(kept).error())));
  return result;
}

}  // namespace quorvane
