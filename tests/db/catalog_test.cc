/*
 * Checks saving and listing a profile's catalog lines: a save inserts a new id or updates the
 * stored row, and a listing returns one profile's lines in byte order of their description. Both
 * go through a database file with two profiles, so a line turning up under the wrong one would
 * show. Rows are also read back as text, to see columns that CatalogLine does not carry.
 */
#include "db/catalog.h"

#include <gtest/gtest.h>

#include "profiles_fixture.h"

namespace quorvane {
namespace {

using testing::DbFile;
using testing::outcome;
using testing::rows_of;

// Unit, price and tax rate are fixed, so lines made here differ only in what a test passes.
CatalogLine line(std::string id, std::string profile_id, std::string description) {
  return CatalogLine{.id = std::move(id),
                     .profile_id = std::move(profile_id),
                     .description = std::move(description),
                     .unit = "h",
                     .unit_price = 1250000,
                     .default_tax_rate = 20000};
}

class Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    file_.add_profile("p1");
    file_.add_profile("p2");
  }
  Connection& db() { return file_.db(); }
  std::vector<std::string> descriptions(std::string_view profile_id) {
    std::vector<std::string> out;
    const std::vector<CatalogLine> lines =
        select_catalog_lines_by_profile(db(), profile_id).value();
    for (const CatalogLine& l : lines) out.push_back(l.description);
    return out;
  }
  DbFile file_;
};

// A save also says when the line was edited, which an import compares with
// its pack's time.
TEST_F(Catalog, SaveInsertsThenUpdatesTheFourValuesOnly) {
  // Static, so the clock outlives the fixture's connection, which is closed after the test body
  // has returned.
  static const platform::PinnedClock clock{1'700'000'123};
  db().use_clock(clock);
  ASSERT_EQ(outcome(save_catalog_line_row(db(), line("c1", "p1", "Design"))), "ok");
  EXPECT_EQ(rows_of(db(), "SELECT * FROM catalog_lines"),
            std::vector<std::string>{"c1|p1|Design|h|1250000|20000|0|1700000123|1700000123"});
  // Values no save would write: afterwards the 3 must still be there, while the 5 must have given
  // way to the clock's time.
  ASSERT_TRUE(db().execute("UPDATE catalog_lines SET sort_order = 3, edited_at = 5"));

  // A save naming another profile updates the stored row, which stays where it is.
  CatalogLine changed{.id = "c1",
                      .profile_id = "p2",
                      .description = "",
                      .unit = std::nullopt,
                      .unit_price = -5,
                      .default_tax_rate = std::nullopt};
  ASSERT_EQ(outcome(save_catalog_line_row(db(), changed)), "ok");
  EXPECT_EQ(rows_of(db(), "SELECT * FROM catalog_lines"),
            std::vector<std::string>{"c1|p1||NULL|-5|NULL|3|1700000123|1700000123"});
  // The stored line still belongs to p1, so the expected value is put back to p1 before comparing.
  changed.profile_id = "p1";
  EXPECT_EQ(select_catalog_lines_by_profile(db(), "p1").value(), std::vector<CatalogLine>{changed});
  EXPECT_TRUE(select_catalog_lines_by_profile(db(), "p2").value().empty());
}

TEST_F(Catalog, LinesAreListedByDescriptionBytes) {
  // By bytes, B (0x42) and Z (0x5a) come before a (0x61) and b (0x62), and the accented capital,
  // starting with 0xc3, comes last.
  for (const char* d : {"b", "B", "a", "\xc3\x89tude", "Z"}) {
    ASSERT_EQ(outcome(save_catalog_line_row(db(), line(std::string("id-") + d, "p1", d))), "ok");
  }
  // Were p2's line to leak into p1's list, its "A" would stand first.
  ASSERT_EQ(outcome(save_catalog_line_row(db(), line("x", "p2", "A"))), "ok");
  EXPECT_EQ(descriptions("p1"), (std::vector<std::string>{"B", "Z", "a", "b", "\xc3\x89tude"}));
  EXPECT_EQ(descriptions("nobody"), std::vector<std::string>{});
}

TEST_F(Catalog, RefusalsAndUnreadableRows) {
  EXPECT_EQ(outcome(save_catalog_line_row(db(), line("c1", "nobody", "Design"))),
            "refused: duplicate");
  ASSERT_EQ(outcome(save_catalog_line_row(db(), line("c1", "p1", "Design"))), "ok");
  ASSERT_EQ(outcome(save_catalog_line_row(db(), line("c2", "p1", "Print"))), "ok");
  // The column has INTEGER affinity, so SQLite turns '12.50' into the real 12.5, hence "Real" in
  // the error. The good line c1 does not save the listing: one unreadable row fails it whole.
  ASSERT_TRUE(db().execute("UPDATE catalog_lines SET unit_price = '12.50' WHERE id = 'c2'"));
  EXPECT_EQ(outcome(select_catalog_lines_by_profile(db(), "p1")),
            "sqlite error: Invalid column type Real at index: 4, name: unit_price");
}

}  // namespace
}  // namespace quorvane
