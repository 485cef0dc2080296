#pragma once
// The fault loop: runs one operation again and again on a fresh copy of a
// database file, failing the 1st, 2nd, 3rd ... counted SQLite or file call
// in turn, until a run goes through with no fault fired, and checks every
// outcome: a failure leaves no transaction open, the file sound and every
// row as it was; a success is checked by the caller.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "db/database.h"
#include "db/fault.h"
#include "db/sqlite.h"
#include "support/db_readers.h"

namespace quorvane::testing {

// "ok", or the display text of the error.
template <class R>
std::string outcome(const R& r) {
  if (r) return "ok";
  if constexpr (requires { r.error().text(); }) {
    return std::string(r.error().text());
  } else {
    return r.error().message;
  }
}

// The error text of a result, or nothing on success.
template <class R>
std::optional<std::string> error_of(const R& r) {
  if (r) return std::nullopt;
  return outcome(r);
}

struct FaultLoopPlan {
  // The code a failed call answers.
  int code = SQLITE_IOERR;
  // Which calls are counted.
  unsigned sites = kDbAllFaultSites;
  // Yes: every counted call from the Nth on fails (a disk that stays
  // broken), not only the Nth.
  FaultPersist persist = FaultPersist::No;
  // How each copy is opened: as the program opens its database (pragmas,
  // migrations, access indexes), or bare.
  enum class Open : bool { Database, Raw } open = Open::Database;
};

// What one run of an operation answered: its error text or nothing, and
// whether the error said that the outcome cannot be known (the disk failed
// while the commit was being made durable, and the program gave the
// connection up): such a run may have stored all of its work, never part.
struct FaultRun {
  std::optional<std::string> error;
  bool outcome_unknown = false;
  // The error said that the work had been stored before the failure
  // ("stored; then: ..."): the tables must then pass the check.
  bool stored = false;
};

// A connection left behind by a failed run: open and outside any
// transaction, or closed (the operation gave it up).
inline bool outside_transaction(const Connection& db) { return !db.is_open() || !db.in_transaction(); }

// Fails the Nth counted call of `op` for N = 1, 2, ... until a run goes
// through without the fault firing. `op` takes a connection opened on a
// fresh copy of the database file `seed` (closed by the caller beforehand)
// and answers its error text, or nothing on success. After each failure the
// connection must be out of any transaction, the file sound, and every table
// as before, seen through the same connection (when `op` left it open) and
// after reopening. After each success `check` runs on the connection, also
// after a success in spite of a fault. `op` may answer a FaultRun instead
// of the error alone: after a failure whose outcome is unknown, the tables
// after reopening are either as before or pass `check`; after a failure
// that says its work was stored, they pass `check`. Answers how many runs
// failed.
template <class Op, class Check>
std::uint64_t fault_loop(const std::string& seed, Op op, Check check, FaultLoopPlan plan = {}) {
  std::vector<std::string> before;
  {
    Connection s = open_raw(seed);
    before = all_rows(s);
  }
  const std::string work = seed + ".work";
  std::uint64_t failures = 0;
  for (std::uint64_t n = 1;; ++n) {
    if (n > 20000) {
      ADD_FAILURE() << "the operation never got through";
      return failures;
    }
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(work + suffix);
    std::filesystem::copy_file(seed, work);
    Connection db = plan.open == FaultLoopPlan::Open::Raw ? open_raw(work) : open_database_file(work).value();

    arm_db_fault({.nth = n, .code = plan.code, .sites = plan.sites, .persist = plan.persist});
    FaultRun run;
    if constexpr (std::is_same_v<decltype(op(db)), FaultRun>) {
      run = op(db);
    } else {
      run.error = op(db);
    }
    const std::optional<std::string>& error = run.error;
    disarm_db_fault();
    const bool fired = db_fault_fired();

    if (!error) {
      EXPECT_TRUE(outside_transaction(db)) << "call " << n;
      check(db);
      if (!fired) return failures;
      if (::testing::Test::HasFailure()) return failures;
      continue;
    }
    ++failures;
    EXPECT_TRUE(fired) << "call " << n << " failed without a fault: " << *error;
    EXPECT_FALSE(error->empty()) << "call " << n;
    EXPECT_TRUE(outside_transaction(db)) << "call " << n;
    if (run.stored) {
      SCOPED_TRACE("call " + std::to_string(n) + " answered: " + *error);
      db = Connection();
      Connection again = open_raw(work);
      EXPECT_EQ(integrity(again), "ok");
      check(again);
      if (::testing::Test::HasFailure()) return failures;
      continue;
    }
    if (db.is_open()) {
      EXPECT_EQ(integrity(db), "ok") << "call " << n;
      EXPECT_EQ(all_rows(db), before) << "call " << n << " after " << *error;
    }
    db = Connection();
    Connection again = open_raw(work);
    EXPECT_EQ(integrity(again), "ok") << "call " << n;
    if (run.outcome_unknown && all_rows(again) != before) {
      SCOPED_TRACE("call " + std::to_string(n) + " stored its work in spite of: " + *error);
      check(again);
    } else {
      EXPECT_EQ(all_rows(again), before) << "call " << n << " after reopening";
    }
    if (::testing::Test::HasFailure()) return failures;
  }
}

}  // namespace quorvane::testing
