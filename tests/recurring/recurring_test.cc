/*
 * Checks step_recurrence_date, which moves a date on by one week, month or year, and the text
 * names of the intervals. Month and year steps take their day from a separate anchor and clamp it
 * to the length of the target month, so one short month does not shift the dates after it. The
 * tests pin single steps, then chain steps to show that each result is later than its start, then
 * check the ends of the accepted range, where the answer is nullopt.
 */
#include "recurring/recurring.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace quorvane {
namespace {

using enum RecurInterval;

TEST(StepRecurrenceDate, AimsForTheAnchorDay) {
  struct Case {
    RecurInterval interval;
    CalendarDate from;
    std::uint32_t anchor;
    CalendarDate next;
  };
  constexpr Case kCases[] = {
      // Month ends clamp, and the next step goes back to the anchor.
      {.interval = month, .from = {2026, 1, 31}, .anchor = 31, .next = {2026, 2, 28}},
      {.interval = month, .from = {2026, 2, 28}, .anchor = 31, .next = {2026, 3, 31}},
      {.interval = month, .from = {2026, 3, 31}, .anchor = 31, .next = {2026, 4, 30}},
      {.interval = month, .from = {2028, 1, 31}, .anchor = 31, .next = {2028, 2, 29}},
      {.interval = month, .from = {2026, 12, 15}, .anchor = 15, .next = {2027, 1, 15}},
      // Only the anchor counts, not the day of the current run.
      {.interval = month, .from = {2026, 5, 3}, .anchor = 20, .next = {2026, 6, 20}},
      {.interval = month, .from = {2026, 5, 3}, .anchor = 0, .next = {2026, 6, 1}},
      {.interval = month, .from = {2026, 5, 3}, .anchor = 45, .next = {2026, 6, 30}},
      {.interval = month, .from = {2026, 5, 3},
       .anchor = std::numeric_limits<std::uint32_t>::max(), .next = {2026, 6, 30}},
      // Years: 29 February only in leap years.
      {.interval = year, .from = {2028, 2, 29}, .anchor = 29, .next = {2029, 2, 28}},
      {.interval = year, .from = {2029, 2, 28}, .anchor = 29, .next = {2030, 2, 28}},
      {.interval = year, .from = {2031, 2, 28}, .anchor = 29, .next = {2032, 2, 29}},
      {.interval = year, .from = {2099, 2, 28}, .anchor = 29, .next = {2100, 2, 28}},
      {.interval = year, .from = {2026, 7, 9}, .anchor = 0, .next = {2027, 7, 1}},
      // Weeks cross month and year ends and ignore the anchor.
      {.interval = week, .from = {2026, 9, 24}, .anchor = 1, .next = {2026, 10, 1}},
      {.interval = week, .from = {2026, 12, 28}, .anchor = 31, .next = {2027, 1, 4}},
      {.interval = week, .from = {2028, 2, 25}, .anchor = 0, .next = {2028, 3, 3}},
      {.interval = week, .from = {2026, 2, 22}, .anchor = 0, .next = {2026, 3, 1}},
      {.interval = week, .from = {2026, 6, 1}, .anchor = 0, .next = {2026, 6, 8}},
  };
  for (const auto& c : kCases) {
    const auto next = step_recurrence_date(c.interval, c.from, c.anchor);
    // Has to stop the test on an empty result, because the lines below dereference it.
    ASSERT_TRUE(next.has_value()) << format_iso_date(c.from);
    EXPECT_EQ(*next, c.next) << enum_name(c.interval) << " from "
                             << format_iso_date(c.from) << " anchor " << c.anchor << " gave "
                             << format_iso_date(*next);
  }
}

TEST(StepRecurrenceDate, AlwaysMovesLaterSoTheSweepEnds) {
  for (const auto& [interval, name] : EnumTraits<RecurInterval>::names) {
    // Anchors 0 and 32 lie outside every month, and 28 to 31 cover the different month lengths.
    // The years walked, 2023 to 2028, include the leap years 2024 and 2028.
    for (std::uint32_t anchor : {0u, 1u, 15u, 28u, 29u, 30u, 31u, 32u}) {
      CalendarDate date{2023, 1, 1};
      while (date.year < 2029) {
        const auto next = step_recurrence_date(interval, date, anchor);
        ASSERT_TRUE(next.has_value());
        // Strict growth is also what ends the while loop: a step that stood still would repeat for
        // ever if this did not leave the test.
        ASSERT_GT(*next, date) << name << " " << format_iso_date(date) << " anchor " << anchor;
        ASSERT_TRUE(read_iso_date(format_iso_date(*next)).has_value()) << format_iso_date(*next);
        date = *next;
      }
    }
  }
}

TEST(StepRecurrenceDate, RefusesDatesOutsideTheStoredRange) {
  struct Case {
    RecurInterval interval;
    CalendarDate from;
  };
  // The first three are real dates whose next step passes the last day of 9999: 28 December plus 7
  // days is 4 January 10000. The others are bad starts. With anchor 1, 30 February would step to a
  // proper 1 March, so the start itself has to be checked, not just the result.
  constexpr Case kCases[] = {
      {.interval = week, .from = {9999, 12, 28}},
      {.interval = month, .from = {9999, 12, 1}},
      {.interval = year, .from = {9999, 1, 1}},
      {.interval = month, .from = {2026, 2, 30}},  // not a date
      {.interval = month, .from = {2026, 13, 1}},
      {.interval = week, .from = {2026, 1, 0}},
      {.interval = week, .from = {-1, 1, 1}},
      {.interval = year, .from = {10000, 1, 1}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(step_recurrence_date(c.interval, c.from, 1), std::nullopt)
        << enum_name(c.interval) << " " << format_iso_date(c.from);
  }
  // Both ends of the range are included: 24 December plus 7 days is exactly 9999-12-31. Year 0
  // counts as a leap year, so its 29 February is a valid start and clamps to the 28th in year 1.
  EXPECT_EQ(step_recurrence_date(week, {9999, 12, 24}, 1), (CalendarDate{9999, 12, 31}));
  EXPECT_EQ(step_recurrence_date(year, {0, 2, 29}, 29), (CalendarDate{1, 2, 28}));
}

TEST(RecurInterval, NamesRoundTrip) {
  for (const auto& [interval, name] : EnumTraits<RecurInterval>::names) {
    EXPECT_EQ(enum_name(interval), name);
    EXPECT_EQ(enum_from_name<RecurInterval>(name), interval);
  }
  // Names match by exact case, and an unknown name gives nullopt.
  EXPECT_EQ(enum_from_name<RecurInterval>("Month"), std::nullopt);
  EXPECT_EQ(enum_from_name<RecurInterval>("day"), std::nullopt);
}

}  // namespace
}  // namespace quorvane
