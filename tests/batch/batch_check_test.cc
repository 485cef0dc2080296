/*
 * Pins down how batch rows are checked before issuing: first the date and email predicates alone,
 * then check_batch_rows, which applies such rules to whole lists. Expected findings are built with
 * problem() and compared as whole vectors, so their order, row numbers and trimmed values all
 * count. Rows are numbered from 1.
 */
#include "batch/batch_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

TEST(BatchDates, AcceptsOnlyRealYearMonthDayDates) {
  for (std::string_view ok : {"2028-02-29", "2000-02-29", "2026-12-31", "0001-01-01", "2026-04-30"}) {
    EXPECT_TRUE(is_valid_iso_date(ok)) << ok;
  }
  // 1900 is divisible by 100 but not by 400, so it has no 29 February, while 2000 has one.
  // Surrounding spaces fail here; check_batch_rows trims before it judges.
  for (std::string_view bad : {"2026-02-29", "1900-02-29", "0000-01-01", "2026-13-01", "2026-04-31", "2026-04-00",
                               "2026-4-5", "2026/04/05", " 2026-04-05", "2026-04-05T10:00", "", "2026-00-10",
                               "20a6-01-01", "+026-01-01"}) {
    EXPECT_FALSE(is_valid_iso_date(bad)) << bad;
  }
}

TEST(BatchEmails, NeedOneAtANameAndADottedDomain) {
  for (std::string_view ok : {"a@b.c", "x+tag@d..e", "\u00e9l\u00e8ve@\u00e9cole.fr"}) {
    EXPECT_TRUE(is_valid_batch_email(ok)) << ok;
  }
  // A dot must stand inside the domain, not at either end, though "d..e" above passes. A no-break
  // space is refused like a plain one.
  for (std::string_view bad : {"@b.c", "a@@b.c", "a@b@c.d", "a@bc", "a@.bc", "a@bc.", "a@", "a b@c.d",
                               "a@c.d\u00a0e", "plain"}) {
    EXPECT_FALSE(is_valid_batch_email(bad)) << bad;
  }
}

// Row 0 with no field marks a finding about the list as a whole.
BatchProblem problem(std::uint64_t row, std::optional<BatchField> field, BatchProblemCode code,
                     std::string value = {}) {
  return {.row = row, .field = field, .code = code, .value = std::move(value)};
}

TEST(CheckBatchRows, ListWideLimitsComeFirst) {
  EXPECT_EQ(check_batch_rows({}), std::vector{problem(0, std::nullopt, BatchProblemCode::no_rows)});
  std::vector<BatchRow> rows(501);  // no row has a name; none is looked at
  EXPECT_EQ(check_batch_rows(rows), std::vector{problem(0, std::nullopt, BatchProblemCode::too_many_rows, "501")});
  rows.assign(500, BatchRow{.party_name = "Ann"});
  EXPECT_TRUE(check_batch_rows(rows).empty());
}

TEST(CheckBatchRows, FindsEachProblemOfARowInOrderWithTrimmedValues) {
  const std::vector<BatchRow> rows = {
      {.party_name = "Ann", .due_date = " ", .valid_until = ""},
      {.party_name = " \t", .party_email = " a b@c.d ", .issue_date = " 2026-02-29 ", .due_date = "x",
       .valid_until = "2026-04-31"},
      {.party_email = "  ok@x.y  "},
  };
  // Row 1's blank dates count as absent. Row 2's findings put the email after the three dates.
  EXPECT_EQ(check_batch_rows(rows),
            (std::vector{problem(2, BatchField::party_name, BatchProblemCode::missing_name),
                         problem(2, BatchField::issue_date, BatchProblemCode::bad_date, "2026-02-29"),
                         problem(2, BatchField::due_date, BatchProblemCode::bad_date, "x"),
                         problem(2, BatchField::valid_until, BatchProblemCode::bad_date, "2026-04-31"),
                         problem(2, BatchField::party_email, BatchProblemCode::bad_email, "a b@c.d"),
                         problem(3, BatchField::party_name, BatchProblemCode::missing_name)}));
}

TEST(CheckBatchRows, StopsAfterTheRowThatReachesFiftyFindings) {
  std::vector<BatchRow> rows(48);  // one finding each
  // Row 49 has three findings, its missing name being the 49th and its issue date the 50th, so the
  // due date is cut off.
  rows.push_back({.issue_date = "bad", .due_date = "bad"});
  rows.resize(60);
  const std::vector<BatchProblem> found = check_batch_rows(rows);
  ASSERT_EQ(found.size(), 50u);
  EXPECT_EQ(found.back(), problem(49, BatchField::issue_date, BatchProblemCode::bad_date, "bad"));

  const std::vector<BatchProblem> nameless = check_batch_rows(std::vector<BatchRow>(60));
  ASSERT_EQ(nameless.size(), 50u);
  EXPECT_EQ(nameless.front().row, 1u);
  EXPECT_EQ(nameless.back().row, 50u);
}

}  // namespace
}  // namespace quorvane
