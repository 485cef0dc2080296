#include "db/fault.h"

#include <gtest/gtest.h>

#include "db/sqlite.h"
#include "platform/faulty_files.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::int_of;
using testing::rows_of;

TEST(DbFault, FailsTheNthCallOfTheArmedSitesOnly) {
  Connection db = Connection::open(":memory:").value();
  auto stmt = db.prepare("SELECT ?1").value();
  {
    // Binds are not counted, so the third step is the second counted call.
    ScopedDbFault fault({.nth = 2, .code = SQLITE_FULL, .sites = static_cast<unsigned>(DbFaultSite::Step)});
    ASSERT_TRUE(stmt.bind_all(1));
    EXPECT_TRUE(stmt.step());
    stmt.reset();
    auto r = stmt.step();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().extended_code, SQLITE_FULL);
    EXPECT_EQ(DbError(r.error()).text(), "sqlite error: database or disk is full");
    stmt.reset();
    EXPECT_TRUE(stmt.step());
    EXPECT_TRUE(db_fault_fired());
    EXPECT_EQ(db_fault_calls(), 3u);
  }
  // Disarmed, nothing fails and nothing is counted.
  EXPECT_TRUE(db.prepare("SELECT 1"));
  EXPECT_EQ(db_fault_calls(), 3u);
}

// One plan counts the database's calls and the file seam's in the one order
// they happen, so a single loop reaches the Nth call of either kind.
TEST(DbFault, DatabaseAndFileCallsAreCountedInOneSequence) {
  testing::TempDir dir;
  const std::string path = dir.file("f.bin");
  platform::FaultyFiles files;
  const std::uint8_t byte = 'x';
  ASSERT_TRUE(files.write_atomic(path, {&byte, 1}));
  Connection db = Connection::open(":memory:").value();
  // file, database, file, database
  const auto run = [&] {
    std::string failed;
    if (!files.read_bounded(path, 10)) failed += "read ";
    if (!db.prepare("SELECT 1")) failed += "prepare ";
    if (!files.stat(path)) failed += "stat ";
    if (!db.prepare("SELECT 2")) failed += "prepare ";
    return failed;
  };
  const std::string expected[] = {"read ", "prepare ", "stat ", "prepare "};
  for (std::uint64_t n = 1; n <= 4; ++n) {
    ScopedDbFault fault({.nth = n, .sites = kDbAndFileFaultSites});
    EXPECT_EQ(run(), expected[n - 1]) << n;
    EXPECT_EQ(db_fault_calls(), 4u);
  }
  {
    // The database's own plans leave the file seam uncounted.
    ScopedDbFault fault({.nth = 1});
    EXPECT_EQ(run(), "prepare ");
    EXPECT_EQ(db_fault_calls(), 2u);
  }
}

TEST(DbFault, PersistentFaultsFailEveryCallFromTheNth) {
  Connection db = Connection::open(":memory:").value();
  ScopedDbFault fault({.nth = 2, .code = SQLITE_CONSTRAINT_UNIQUE, .persist = FaultPersist::Yes});
  EXPECT_TRUE(db.prepare("SELECT 1"));
  for (int i = 0; i < 3; ++i) {
    auto r = db.prepare("SELECT 1");
    ASSERT_FALSE(r);
    // An injected constraint failure takes the same road as a real one.
    EXPECT_EQ(DbError(r.error()).kind(), DbError::Kind::Duplicate);
  }
}

TEST(DbFault, FileCallsFailWithTheirOwnIoCodes) {
  testing::TempDir dir;
  const std::string path = dir.file("f.sqlite3");
  {
    Connection db = testing::open_raw(path);
    ASSERT_TRUE(db.execute_batch("CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
  }
  Connection db = testing::open_raw(path);
  ScopedDbFault fault({.nth = 1, .sites = static_cast<unsigned>(DbFaultSite::File), .persist = FaultPersist::Yes});
  auto r = db.execute("INSERT INTO t VALUES (2)");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().primary_code(), SQLITE_IOERR) << r.error().debug_text();
  EXPECT_NE(r.error().extended_code, SQLITE_IOERR) << "a file call answers its own extended code";
  EXPECT_TRUE(db_fault_fired());
}

TEST(DbFault, OpeningAFileFailsWhenItsFileCallsFail) {
  testing::TempDir dir;
  ScopedDbFault fault({.nth = 1, .sites = static_cast<unsigned>(DbFaultSite::File), .persist = FaultPersist::Yes});
  auto db = Connection::open(dir.file("new.sqlite3"));
  // SQLite opens lazily; the first statement meets the failure if the
  // open itself did not.
  if (db) {
    EXPECT_FALSE(db->execute("CREATE TABLE t(x)"));
  }
  EXPECT_TRUE(db_fault_fired());
}

// A savepoint whose undo meets a passing failure still undoes its work; one
// that cannot undo never lets its work be committed.
TEST(DbFault, SavepointUndoIsNotLostToFailures) {
  testing::TempDir dir;
  const std::string path = dir.file("sp.sqlite3");
  Connection db = testing::open_raw(path);
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t(x);"));
  {
    auto sp = Savepoint::open(db).value();
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES ('once')"));
    arm_db_fault({.nth = 1, .sites = static_cast<unsigned>(DbFaultSite::Step)});
  }
  disarm_db_fault();
  EXPECT_TRUE(db_fault_fired());
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM t"), 0);

  {
    auto sp = Savepoint::open(db).value();
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES ('never')"));
    arm_db_fault({.nth = 1, .sites = kDbApiFaultSites, .persist = FaultPersist::Yes});
  }
  disarm_db_fault();
  // The work is still pending in the open transaction, never committed:
  // another connection does not see it, and closing undoes it.
  Connection other = testing::open_raw(path);
  EXPECT_EQ(int_of(other, "SELECT COUNT(*) FROM t"), 0);
  db.close();
  EXPECT_EQ(int_of(other, "SELECT COUNT(*) FROM t"), 0);
}

}  // namespace
}  // namespace quorvane
