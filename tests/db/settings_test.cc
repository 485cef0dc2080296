/*
 * Exercises storing, replacing, deleting and listing key/value settings against a real SQLite
 * database. Most tests share a fixture that opens an in-memory database and reads through one
 * helper, which folds a value, a missing key and an error into a single string. Direct SQL plants
 * rows in bulk and counts what is left. The last test works on a file instead, and hands a write
 * and a delete to a fault loop, each with a check of the finished state.
 */
#include "db/settings.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/fault.h"
#include "support/db_readers.h"
#include "support/fault_loop.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using testing::int_of;

class Settings : public ::testing::Test {
 protected:
  // The test framework builds a new fixture object for each test, so no setting carries over from
  // one test to the next.
  void SetUp() override { db_ = std::move(open_memory_database()).value(); }
  // The first character keeps the outcomes apart: "=" leads a stored value and "!" an error text,
  // while a missing key gives "none". A stored empty value therefore reads as "=".
  std::string get(std::string_view key) {
    auto r = get_setting(db_, key);
    if (!r) return std::string("!").append(r.error().text());
    return r->has_value() ? std::string("=").append(**r) : std::string("none");
  }
  Connection db_;
};

TEST_F(Settings, WriteReadReplaceAndDelete) {
  EXPECT_EQ(get("ui_language"), "none");
  ASSERT_TRUE(upsert_setting(db_, "ui_language", "fr"));
  EXPECT_EQ(get("ui_language"), "=fr");
  ASSERT_TRUE(upsert_setting(db_, "ui_language", "ar"));
  EXPECT_EQ(get("ui_language"), "=ar");
  EXPECT_EQ(int_of(db_, "SELECT COUNT(*) FROM settings"), 1);
  ASSERT_TRUE(delete_setting(db_, "ui_language"));
  EXPECT_EQ(get("ui_language"), "none");
  // Deleting a key that is already gone still succeeds.
  ASSERT_TRUE(delete_setting(db_, "ui_language"));
  EXPECT_EQ(int_of(db_, "SELECT COUNT(*) FROM settings"), 0);
}

TEST_F(Settings, KeysAndValuesAreStoredExactly) {
  const std::string values[] = {"", "'); DELETE FROM settings; --", "\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a",
                                std::string(8192, 'q'), "line\nbreak"};
  for (const auto& v : values) {
    // The value also becomes part of its key, so quotes, non-ASCII bytes, length and line breaks
    // are tried in both columns. The empty value gives the key "key", which the "Key" lookup below
    // differs from only in case.
    const std::string key = std::string(v).append("key");
    ASSERT_TRUE(upsert_setting(db_, key, v));
    EXPECT_EQ(get(key), std::string("=").append(v));
  }
  EXPECT_EQ(get("Key"), "none") << "keys are compared exactly";
  EXPECT_EQ(check_code_secret_key("0b7c"), "check_code_secret.0b7c");
}

TEST_F(Settings, AValueThatIsNotTextFailsTheRead) {
  ASSERT_TRUE(db_.execute_batch("INSERT INTO settings VALUES ('pin_hash', NULL), ('lock_until', X'35');"));
  EXPECT_EQ(get("pin_hash"), "!sqlite error: Invalid column type Null at index: 0, name: value");
  EXPECT_EQ(get("lock_until"), "!sqlite error: Invalid column type Blob at index: 0, name: value");
}

// A prefix is matched as text, not as a LIKE pattern ("_" and "%" are no
// wildcards), and a long list is read a part at a time in key order.
TEST_F(Settings, KeysOfAPrefixAreCountedAndReadInParts) {
  // Rows go in out of key order, so a sorted result must come from the query. The last three are
  // near misses: one would match if "_" were a wildcard, one lacks the final dot, and one differs
  // in its last letter.
  ASSERT_TRUE(db_.execute_batch(
      "INSERT INTO settings VALUES ('pdf_move_pending.b', '1'), ('pdf_move_pending.a', '1'), "
      "('pdf_move_pending.c', '1'), ('pdfXmove_pending.d', '1'), ('pdf_move_pending', '1'), ('pdf_move_pendinh', '1');"));
  const std::string_view prefix = "pdf_move_pending.";
  EXPECT_EQ(count_setting_keys_with_prefix(db_, prefix).value(), 3);
  std::vector<std::string> parts;
  std::string after;
  // Each round passes the last key already read, and an empty one at the start. With a limit of 2
  // the rounds give a and b, then c, then nothing, which ends the loop.
  for (;;) {
    const std::vector<std::string> part = select_setting_keys_with_prefix_after(db_, prefix, after, 2).value();
    if (part.empty()) break;
    for (const std::string& key : part) parts.push_back(key);
    parts.push_back("|");
    after = part.back();
  }
  EXPECT_EQ(parts, (std::vector<std::string>{"pdf_move_pending.a", "pdf_move_pending.b", "|", "pdf_move_pending.c",
                                             "|"}));
  EXPECT_EQ(count_setting_keys_with_prefix(db_, "none.").value(), 0);
}

TEST_F(Settings, InsertIfAbsentKeepsAnExistingValue) {
  const std::string key = check_code_secret_key("p1");
  ASSERT_TRUE(insert_setting_if_absent(db_, key, "first"));
  ASSERT_TRUE(insert_setting_if_absent(db_, key, "second"));
  EXPECT_EQ(get(key), "=first");
}

TEST_F(Settings, WritesJoinTheCallersSavepoint) {
  ASSERT_TRUE(upsert_setting(db_, "pin_failures", "3"));
  {
    // The guard is never released, so leaving this block undoes both writes. The reads must come
    // after the block to see "pin_failures" back at 3.
    auto sp = Savepoint::open(db_).value();
    ASSERT_TRUE(upsert_setting(db_, "pin_hash", "aa"));
    ASSERT_TRUE(upsert_setting(db_, "pin_failures", "0"));
  }
  EXPECT_EQ(get("pin_hash"), "none");
  EXPECT_EQ(get("pin_failures"), "=3");
}

// A write that fails at any call, on a file so that the file calls fail
// too, leaves the table as it was.
TEST(SettingsFile, AFailedWriteChangesNothing) {
  testing::TempDir dir;
  const std::string path = dir.file("s.sqlite3");
  {
    Connection db = std::move(open_database_file(path)).value();
    ASSERT_TRUE(upsert_setting(db, "close_choice", "tray"));
  }
  testing::fault_loop(
      path,
      [](Connection& db) {
        auto r = upsert_setting(db, "close_choice", "close");
        if (!r) {
          EXPECT_EQ(r.error().text(), "sqlite error: database or disk is full");
        }
        return testing::error_of(r);
      },
      [](Connection& db) {
        EXPECT_EQ(testing::rows_of(db, "SELECT value FROM settings WHERE key = 'close_choice'"),
                  std::vector<std::string>{"close"});
      },
      {.code = SQLITE_FULL});
  // The key to delete is present whether it holds "tray" or "close", so this loop does not depend
  // on which value the first one leaves.
  testing::fault_loop(
      path, [](Connection& db) { return testing::error_of(delete_setting(db, "close_choice")); },
      [](Connection& db) {
        EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM settings WHERE key = 'close_choice'"), 0);
      });
}

}  // namespace
}  // namespace quorvane
