#include "db/indexes_setup.h"

#include <gtest/gtest.h>

#include "profiles_fixture.h"

namespace quorvane {
namespace {

using testing::DbFile;
using testing::outcome;
using testing::rows_of;

std::vector<std::string> access_indexes(Connection& db) {
  return rows_of(
      db,
      "SELECT name FROM sqlite_schema WHERE type = 'index' AND name IN "
      "('idx_counterparties_profile_name', 'idx_catalog_lines_profile_order') ORDER BY name");
}

const std::vector<std::string> kBoth{"idx_catalog_lines_profile_order",
                                     "idx_counterparties_profile_name"};

TEST(AccessIndexes, AreMadeOnceOnACurrentDatabaseAndServeTheLists) {
  DbFile file;
  file.add_profile("p1");
  const auto rows = testing::all_rows(file.db());
  ASSERT_EQ(outcome(create_access_indexes(file.db())), "ok");
  ASSERT_EQ(outcome(create_access_indexes(file.db())), "ok");
  EXPECT_EQ(access_indexes(file.db()), kBoth);
  EXPECT_EQ(testing::user_version(file.db()), 4);
  EXPECT_EQ(testing::all_rows(file.db()), rows);
  // The search by prefix reads only the profile's rows, already in name order.
  const auto plan =
      rows_of(file.db(),
              "EXPLAIN QUERY PLAN SELECT id FROM counterparties WHERE profile_id = 'p1' "
              "AND name LIKE 'a%' ESCAPE '\\' ORDER BY name");
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_NE(plan[0].find("SEARCH counterparties USING INDEX idx_counterparties_profile_name"),
            std::string::npos)
      << plan[0];
}

TEST(AccessIndexes, LeaveADatabaseOfALaterBuildAlone) {
  DbFile file;
  ASSERT_TRUE(file.db().execute("PRAGMA user_version = 7"));
  ASSERT_EQ(outcome(create_access_indexes(file.db())), "ok");
  EXPECT_TRUE(access_indexes(file.db()).empty());
}

TEST(AccessIndexes, AreMadeTogetherOrNotAtAll) {
  DbFile file;
  file.close();
  testing::fault_loop(
      file.path(),
      [](Connection& db) -> std::optional<std::string> {
        auto r = create_access_indexes(db);
        if (!r) {
          EXPECT_TRUE(access_indexes(db).empty());
        }
        return testing::error_of(r);
      },
      [](Connection& db) { EXPECT_EQ(access_indexes(db), kBoth); });
}

}  // namespace
}  // namespace quorvane
