// The database mutex: its holder, and the connection it hands on never
// inside a transaction.

#include "app/app_state.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "db/database.h"
#include "db/fault.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

TEST(DbMutex, ASecondLockFromTheHoldingThreadIsRefusedNotAHang) {
  DbMutex mutex(std::move(open_memory_database()).value());
  {
    auto held = mutex.lock();
    ASSERT_TRUE(held);
    auto again = mutex.lock();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text(), kDbLockHeldByThisThread);
    // Another thread waits for it as usual.
    auto other = std::async(std::launch::async, [&] { return mutex.lock().has_value(); });
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    auto released = std::move(held).value();
    (void)released;
  }
  EXPECT_TRUE(mutex.lock());
  EXPECT_FALSE(mutex.poisoned());
}

// A holder can tell that a thread waits for the mutex, by lock or by
// lock_for, and that none does once it has it.
TEST(DbMutex, AHolderSeesOthersWaiting) {
  DbMutex mutex(std::move(open_memory_database()).value());
  for (const bool timed : {false, true}) {
    SCOPED_TRACE(timed ? "lock_for" : "lock");
    std::future<bool> other;
    {
      auto held = mutex.lock();
      ASSERT_TRUE(held);
      EXPECT_FALSE(mutex.others_waiting());
      other = std::async(std::launch::async, [&] {
        return timed ? mutex.lock_for(std::chrono::seconds(30)).has_value() : mutex.lock().has_value();
      });
      for (int i = 0; i < 10000 && !mutex.others_waiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_TRUE(mutex.others_waiting());
    }
    EXPECT_TRUE(other.get());
    EXPECT_FALSE(mutex.others_waiting());
  }
}

// The end of the process closes the books once; a second close, or one
// whose lock is not given, says why, and only the first is taken for books
// an earlier close shut.
TEST(DbMutex, ClosingForExitTellsBooksClosedBeforeFromALockNotGiven) {
  DbMutex mutex(std::move(open_memory_database()).value());
  {
    auto held = mutex.lock();
    ASSERT_TRUE(held);
    auto waited = std::async(std::launch::async, [&] { return mutex.close_for_exit(std::chrono::milliseconds(20)); });
    const auto not_given = waited.get();
    ASSERT_FALSE(not_given);
    EXPECT_FALSE(not_given.error().already_closed());
    EXPECT_EQ(not_given.error().text(), "the database lock was not given in time");
  }
  ASSERT_TRUE(mutex.close_for_exit(std::chrono::milliseconds(20)));
  const auto again = mutex.close_for_exit(std::chrono::milliseconds(20));
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().already_closed());
  EXPECT_EQ(again.error().text(), kDbClosed);
  auto refused = mutex.lock();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), kDbClosed);
}

// A holder that leaves a transaction open: rolled back on release; when the
// rollback itself fails, the connection is closed (dropping the work) and
// opened again; when that fails too, the database is refused from then on.
class LeftOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)take_transaction_left_open();
    Connection db = std::move(open_database_file(path_)).value();
    mutex_.emplace(std::move(db));
  }
  // Takes the mutex, stores a setting inside a transaction it leaves open,
  // and releases the mutex with `fault` armed.
  void leave_open(const DbFaultPlan& fault) {
    auto guard = mutex_->lock();
    ASSERT_TRUE(guard);
    Connection& db = guard->connection();
    ASSERT_TRUE(db.execute("BEGIN"));
    ASSERT_TRUE(db.execute("INSERT INTO settings(key, value) VALUES ('k', 'lost')"));
    arm_db_fault(fault);
    { auto released = std::move(guard).value(); }
    disarm_db_fault();
  }
  std::int64_t stored() {
    Connection raw = testing::open_raw(path_);
    return testing::int_of(raw, "SELECT COUNT(*) FROM settings WHERE key = 'k'");
  }
  testing::TempDir dir_;
  const std::string path_ = dir_.file("q.sqlite3");
  std::optional<DbMutex> mutex_;
};

TEST_F(LeftOpen, RolledBackOnRelease) {
  leave_open({.nth = 1000000});
  EXPECT_TRUE(take_transaction_left_open());
  EXPECT_FALSE(take_transaction_left_open()) << "read once";
  auto guard = mutex_->lock();
  ASSERT_TRUE(guard);
  EXPECT_FALSE(guard->connection().in_transaction());
  EXPECT_EQ(stored(), 0);
}

TEST_F(LeftOpen, AFailedRollbackReopensTheConnection) {
  // Both tries of ROLLBACK fail to prepare; opening again succeeds.
  leave_open({.nth = 1, .sites = static_cast<unsigned>(DbFaultSite::Prepare), .persist = FaultPersist::Yes,
              .count = 2});
  EXPECT_TRUE(take_transaction_left_open());
  EXPECT_FALSE(mutex_->unusable());
  auto guard = mutex_->lock();
  ASSERT_TRUE(guard);
  Connection& db = guard->connection();
  ASSERT_TRUE(db.is_open());
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(testing::int_of(db, "SELECT COUNT(*) FROM settings WHERE key = 'k'"), 0);
  EXPECT_TRUE(db.execute("INSERT INTO settings(key, value) VALUES ('after', '1')"));
}

TEST_F(LeftOpen, AConnectionThatCannotBeReopenedMakesTheDatabaseUnusable) {
  leave_open({.nth = 1, .sites = static_cast<unsigned>(DbFaultSite::Prepare), .persist = FaultPersist::Yes});
  EXPECT_TRUE(take_transaction_left_open());
  EXPECT_TRUE(mutex_->unusable());
  for (int i = 0; i < 2; ++i) {
    auto refused = mutex_->lock();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), kDbUnusable);
  }
  EXPECT_EQ(stored(), 0) << "closing dropped the unfinished work";
}

}  // namespace
}  // namespace quorvane
