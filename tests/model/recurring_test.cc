#include "model/recurring.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(RecurringAnchorDay, DayOfAValidDateElseOne) {
  struct Case {
    std::string_view date;
    std::uint32_t want;
  };
  constexpr Case kCases[] = {
      {.date = "2026-01-31", .want = 31}, {.date = "2026-02-27", .want = 27}, {.date = "2028-02-29", .want = 29},
      {.date = "2026-02-29", .want = 1},  {.date = "2026-04-31", .want = 1},  {.date = "31/01/2026", .want = 1},
      {.date = "2026-1-31", .want = 31},   {.date = "2026-13-01", .want = 1},  {.date = "2026-01-00", .want = 1},
      {.date = "", .want = 1},            {.date = "1900-02-29", .want = 1},  {.date = "2000-02-29", .want = 29},
  };
  for (const Case& c : kCases) EXPECT_EQ(recurring_anchor_day(c.date), c.want) << c.date;
}

TEST(RecurringAnchorDay, SavingTheSameScheduleKeepsTheStoredAnchor) {
  const StoredSchedule stored{.interval_name = "month", .next_run_date = "2026-02-28", .anchor_day = 31};
  const Recurring same{.interval = RecurInterval::month, .next_run_date = "2026-02-28", .create_as_issued = false};
  EXPECT_EQ(anchor_day_for_save(same, stored), 31u);
  Recurring moved = same;
  moved.next_run_date = "2026-02-27";
  EXPECT_EQ(anchor_day_for_save(moved, stored), 27u);
  Recurring yearly = same;
  yearly.interval = RecurInterval::year;
  EXPECT_EQ(anchor_day_for_save(yearly, stored), 28u);
  EXPECT_EQ(anchor_day_for_save(same, std::nullopt), 28u);
}

TEST(RecurIntervalNames, ExactNamesOnly) {
  EXPECT_EQ(recur_interval_from_name("year"), RecurInterval::year);
  EXPECT_FALSE(recur_interval_from_name("Year"));
  EXPECT_EQ(recur_interval_name(RecurInterval::week), "week");
}

}  // namespace
}  // namespace quorvane
