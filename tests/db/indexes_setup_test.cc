/*
 * Runs each profile-table index statement twice, then reads SQLite's query plans for the list
 * queries, which must name the expected index and sort nothing; the order matters, since a plan
 * can pick only indexes that already exist.
 */
#include "db/indexes_setup.h"
#include "db/migrations.h"

#include <gtest/gtest.h>

#include "profiles_fixture.h"

namespace quorvane {
namespace {

using testing::DbFile;
using testing::rows_of;

// The plan of `sql` with its lines joined.
std::string plan_of(Connection& db, const std::string& sql) {
  std::string joined;
  for (const auto& row : rows_of(db, "EXPLAIN QUERY PLAN " + sql)) joined += row + "\n";
  return joined;
}

TEST(ProfileTableAccessIndexes, ServeTheListsWithoutScanOrSort) {
  DbFile file;
  for (const AccessIndex& index : profile_table_access_indexes()) {
    ASSERT_TRUE(file.db().execute(index.sql)) << index.name;
    ASSERT_TRUE(file.db().execute(index.sql)) << index.name << ": made again, nothing changes";
    EXPECT_EQ(
        testing::int_of(file.db(),
                        "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' AND name = '" +
                            std::string(index.name) + "'"),
        1);
  }
  struct Case {
    const char* sql;
    const char* index;
  };
  const Case cases[] = {
      {"SELECT id FROM counterparties WHERE profile_id = 'p' AND archived = 0 AND name LIKE 'a%' "
       "ESCAPE '\\' ORDER BY name",
       "idx_counterparties_profile_name"},
      {"SELECT id FROM counterparties WHERE profile_id = 'p' ORDER BY name",
       "idx_counterparties_profile_name"},
      {"SELECT id FROM catalog_lines WHERE profile_id = 'p' ORDER BY sort_order, description",
       "idx_catalog_lines_profile_order"},
  };
  for (const Case& c : cases) {
    const std::string plan = plan_of(file.db(), c.sql);
    EXPECT_NE(plan.find(std::string("USING INDEX ") + c.index), std::string::npos) << plan;
    // SQLite reports a sort it has to do itself as a TEMP B-TREE step, so its absence shows that
    // the rows leave the index already in ORDER BY order.
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  }
  // The indexes are added outside the numbered schema steps, so making them must leave the version
  // alone.
  EXPECT_EQ(testing::user_version(file.db()), kSchemaVersion);
}

}  // namespace
}  // namespace quorvane
