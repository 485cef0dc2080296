#pragma once
// CommitWatch: whether a transaction that changed rows committed on a
// connection while the watch lived, so that whoever answers a failure can
// say that work before it stays stored.
//
// SQLite names a commit before it is written (the commit hook), and a commit
// that then fails is rolled back within the same statement (the rollback
// hook); so a commit counts once the connection is out of its transaction
// when the next statement starts, or when the watch ends. A commit counts
// only when rows changed since the last commit or rollback (a DELETE that
// found nothing stores nothing), the program's own bookkeeping left out
// (Connection::bookkeeping_changes).
//
// The watch owns the connection's commit, rollback and statement hooks while
// it lives: the connection must have none of its own, and they are removed
// again at the end. One thread, as the connection.

#include <cstdint>

#include "db/sqlite.h"

namespace quorvane {

class CommitWatch {
 public:
  // Starts watching `db`; a closed connection is watched as one that never
  // commits.
  explicit CommitWatch(Connection& db);
  ~CommitWatch() { (void)stop(); }
  CommitWatch(const CommitWatch&) = delete;
  CommitWatch& operator=(const CommitWatch&) = delete;

  // Ends the watch and answers whether a commit was made. A connection
  // closed or replaced meanwhile took its hooks with it; what was seen
  // before that still counts. Later calls answer the same.
  bool stop();

 private:
  void settle();
  std::int64_t counted_changes() const;
  static int on_commit(void* self);
  static void on_rollback(void* self);
  static int on_statement(unsigned, void* self, void*, void*);

  Connection& connection_;
  sqlite3* db_;
  std::int64_t changes_ = 0;
  bool pending_ = false;
  bool committed_ = false;
};

}  // namespace quorvane
