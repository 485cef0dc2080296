/*
 * The commit hook only marks a commit as pending; the next statement's trace callback, or stop(),
 * runs settle(), which compares the change count with a baseline and latches committed_. A
 * rollback clears the mark and moves the baseline. SQLite holds a raw pointer to the watch until
 * stop() removes the hooks.
 */
#include "db/commit_watch.h"

namespace quorvane {

CommitWatch::CommitWatch(Connection& db) : connection_(db), db_(db.handle()) {
  if (db_ == nullptr) return;
  changes_ = counted_changes();
  sqlite3_commit_hook(db_, &CommitWatch::on_commit, this);
  sqlite3_rollback_hook(db_, &CommitWatch::on_rollback, this);
  sqlite3_trace_v2(db_, SQLITE_TRACE_STMT, &CommitWatch::on_statement, this);
}

bool CommitWatch::stop() {
  // A handle that no longer matches may already be closed, so it is dropped before settle() or the
  // hook calls can touch it.
  if (connection_.handle() != db_) db_ = nullptr;
  if (db_ != nullptr) {
    settle();
    sqlite3_commit_hook(db_, nullptr, nullptr);
    sqlite3_rollback_hook(db_, nullptr, nullptr);
    sqlite3_trace_v2(db_, 0, nullptr, nullptr);
    db_ = nullptr;
  }
  return committed_;
}

// A lone statement's changes are counted only after its commit hook ran, so
// they are compared here, when the statement is over.
void CommitWatch::settle() {
  if (!pending_ || sqlite3_get_autocommit(db_) == 0) return;
  const std::int64_t now = counted_changes();
  if (now != changes_) committed_ = true;
  changes_ = now;
  pending_ = false;
}

std::int64_t CommitWatch::counted_changes() const {
  return sqlite3_total_changes64(db_) - connection_.bookkeeping_changes();
}

int CommitWatch::on_commit(void* self) {
  static_cast<CommitWatch*>(self)->pending_ = true;
  // Zero lets the commit go ahead; any other value would make SQLite roll it back.
  return 0;
}

void CommitWatch::on_rollback(void* self) {
  auto* watch = static_cast<CommitWatch*>(self);
  watch->pending_ = false;
  watch->changes_ = watch->counted_changes();
}

int CommitWatch::on_statement(unsigned, void* self, void*, void*) {
  static_cast<CommitWatch*>(self)->settle();
  return 0;
}

}  // namespace quorvane
