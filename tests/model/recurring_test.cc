/*
 * Checks how a recurring schedule gets its anchor day, how interval names are matched, and how the
 * record travels to and from JSON. The anchor is tested in two steps: first the day taken from a
 * date string, then the save rule that keeps a stored anchor while interval and date are
 * unchanged. The JSON tests read mainly through from_value_text, whose errors carry no line or
 * column, so the expected messages are bare.
 */
#include "model/recurring.h"

#include <gtest/gtest.h>

#include "line_json_test_util.h"

namespace quorvane {
namespace {

TEST(RecurringAnchorDay, DayOfAValidDateElseOne) {
  struct Case {
    std::string_view date;
    std::uint32_t want;
  };
  // Dates are held to the real calendar: 1900-02-29 falls back to 1 because 1900 was no leap year,
  // while 2000-02-29 gives 29. The layout is less strict, since the one-digit month in 2026-1-31
  // still yields 31.
  constexpr Case kCases[] = {
      {.date = "2026-01-31", .want = 31}, {.date = "2026-02-27", .want = 27},
      {.date = "2028-02-29", .want = 29}, {.date = "2026-02-29", .want = 1},
      {.date = "2026-04-31", .want = 1},  {.date = "31/01/2026", .want = 1},
      {.date = "2026-1-31", .want = 31},  {.date = "2026-13-01", .want = 1},
      {.date = "2026-01-00", .want = 1},  {.date = "", .want = 1},
      {.date = "1900-02-29", .want = 1},  {.date = "2000-02-29", .want = 29},
  };
  for (const Case& c : kCases) EXPECT_EQ(recurring_anchor_day(c.date), c.want) << c.date;
}

TEST(RecurringAnchorDay, SavingTheSameScheduleKeepsTheStoredAnchor) {
  // The date falls on the 28th but the anchor is 31, so the assertions below can tell a kept
  // anchor from one recomputed from the date.
  const StoredSchedule stored{
      .interval_name = "month", .next_run_date = "2026-02-28", .anchor_day = 31};
  const Recurring same{
      .interval = RecurInterval::month, .next_run_date = "2026-02-28", .create_as_issued = false};
  EXPECT_EQ(anchor_day_for_save(same, stored), 31u);
  // Changing either the date or the interval gives up the stored 31: the moved date yields 27, the
  // yearly copy yields 28 from its unchanged date.
  Recurring moved = same;
  moved.next_run_date = "2026-02-27";
  EXPECT_EQ(anchor_day_for_save(moved, stored), 27u);
  Recurring yearly = same;
  yearly.interval = RecurInterval::year;
  EXPECT_EQ(anchor_day_for_save(yearly, stored), 28u);
  EXPECT_EQ(anchor_day_for_save(same, std::nullopt), 28u);
}

TEST(RecurIntervalNames, ExactNamesOnly) {
  EXPECT_EQ(enum_from_name<RecurInterval>("year"), RecurInterval::year);
  EXPECT_FALSE(enum_from_name<RecurInterval>("Year"));
  EXPECT_EQ(enum_name(RecurInterval::week), "week");
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

using testing::error_of;
using testing::from_value_text;

TEST(RecurringJson, RoundTripsInDeclarationOrder) {
  const std::string text =
      R"({"interval":"month","next_run_date":"2026-01-31","create_as_issued":false})";
  const Recurring r = from_value_text<Recurring>(text).value();
  // create_as_issued is left out here, so the comparison also pins its default to false.
  EXPECT_EQ(r, (Recurring{.interval = RecurInterval::month, .next_run_date = "2026-01-31"}));
  EXPECT_EQ(json::to_json(r), text);
  EXPECT_EQ(json::to_pretty_json(r),
            "{\n  \"interval\": \"month\",\n  \"next_run_date\": \"2026-01-31\",\n  "
            "\"create_as_issued\": false\n}");
  // The unknown member n is skipped, and the date x is accepted: reading does not validate
  // next_run_date.
  EXPECT_TRUE(from_value_text<Recurring>(
                  R"({"interval":"week","next_run_date":"x","create_as_issued":true,"n":1})")
                  ->create_as_issued);
  EXPECT_EQ(from_value_text<Recurring>(R"(["week","2026-09-24",false])").value().interval,
            RecurInterval::week);
  // An interval may also come as a map with the variant name as its single key and null as its
  // value.
  EXPECT_EQ(
      from_value_text<Recurring>(
          R"({"interval":{"year":null},"next_run_date":"31/01/2026","create_as_issued":false})")
          ->interval,
      RecurInterval::year);
  EXPECT_EQ(json::from_json_bytes<std::optional<Recurring>>(testing::bytes_of("null")).value(),
            std::nullopt);
}

TEST(RecurringJson, RefusesFaults) {
  struct Case {
    std::string_view json;
    std::string_view error;
  };
  // When several fields are missing, the first in declaration order is reported, so the second
  // case names interval and not next_run_date.
  const Case cases[] = {
      {.json = R"({"interval":"month","next_run_date":"2026-01-31"})",
       .error = "missing field `create_as_issued`"},
      {.json = R"({"create_as_issued":false})", .error = "missing field `interval`"},
      {.json = R"(["week","2026-09-24"])",
       .error = "invalid length 2, expected struct Recurring with 3 elements"},
      {.json = R"(["week","2026-09-24",false,1])",
       .error = "invalid length 4, expected fewer elements in array"},
      {.json = R"({"interval":"fortnight","next_run_date":"x","create_as_issued":false})",
       .error = "unknown variant `fortnight`, expected one of `week`, `month`, `year`"},
      {.json = R"({"interval":"week","next_run_date":"x","create_as_issued":0})",
       .error = "invalid type: integer `0`, expected a boolean"},
      {.json = R"({"interval":"week","next_run_date":20260101,"create_as_issued":false})",
       .error = "invalid type: integer `20260101`, expected a string"},
      {.json = "7", .error = "invalid type: integer `7`, expected struct Recurring"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error_of(from_value_text<Recurring>(c.json)), c.error) << c.json;
}

}  // namespace
}  // namespace quorvane
