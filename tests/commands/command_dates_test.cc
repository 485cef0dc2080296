#include "commands/command_dates.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {
namespace {

TEST(CommandDay, TheClockGivesDateAndMonthTogether) {
  // Each day pinned at its local noon reads back as that day, across a
  // month, a year and a leap day.
  for (const CalendarDate d : {CalendarDate{2026, 3, 5}, CalendarDate{2024, 2, 29}, CalendarDate{1999, 12, 31}}) {
    platform::PinnedClock clock(unix_secs_on_local_day(d));
    const CommandDay day = command_day(clock);
    EXPECT_EQ(day.date, format_iso_date(d));
    EXPECT_EQ(day.month, format_iso_date(d).substr(0, 7));
    EXPECT_EQ(command_today_iso(clock), day.date);
  }
  EXPECT_EQ(command_today_iso(platform::real_clock()), today_iso());
}

TEST(DaysBetween, CountsCalendarDaysAcrossMonthsYearsAndLeapDays) {
  struct Case {
    std::string_view from, to;
    std::optional<std::int64_t> days;
  };
  const Case cases[] = {
      {.from = "2024-01-10", .to = "2024-01-10", .days = 0},
      {.from = "2024-01-10", .to = "2024-03-01", .days = 51},
      {.from = "2024-03-01", .to = "2024-01-10", .days = -51},
      {.from = "2023-02-28", .to = "2023-03-01", .days = 1},
      {.from = "2024-02-28", .to = "2024-03-01", .days = 2},
      {.from = "1999-12-31", .to = "2000-01-01", .days = 1},
      {.from = "0000-01-01", .to = "9999-12-31", .days = 3652424},
      {.from = "2024-02-30", .to = "2024-03-01", .days = std::nullopt},
      {.from = "2024-01-10", .to = "soon", .days = std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(days_between(c.from, c.to), c.days) << c.from << " " << c.to;
}

TEST(ShiftTermDate, KeepsTheTermOfTheSource) {
  struct Case {
    std::optional<std::string> date;
    std::string_view issued, today;
    std::optional<std::string> moved;
  };
  const Case cases[] = {
      // A 30-day term stays a 30-day term.
      {.date = "2024-02-09", .issued = "2024-01-10", .today = "2024-03-01", .moved = "2024-03-31"},
      // Copying to an earlier day moves the term back.
      {.date = "2024-03-31", .issued = "2024-03-01", .today = "2024-01-10", .moved = "2024-02-09"},
      {.date = "2024-12-20", .issued = "2024-12-01", .today = "2025-02-15", .moved = "2025-03-06"},
      {.date = std::nullopt, .issued = "2024-01-10", .today = "2024-03-01", .moved = std::nullopt},
      // Anything that is not a date is copied as it is.
      {.date = "end of month", .issued = "2024-01-10", .today = "2024-03-01", .moved = "end of month"},
      {.date = "2024-02-09", .issued = "10/01/2024", .today = "2024-03-01", .moved = "2024-02-09"},
      {.date = "2024-02-09 ", .issued = "2024-01-10", .today = "2024-03-01", .moved = "2024-02-09 "},
      // So is a date the move would carry out of the four-digit years.
      {.date = "9999-12-20", .issued = "2024-01-10", .today = "2024-03-01", .moved = "9999-12-20"},
      {.date = "0000-01-05", .issued = "2024-03-01", .today = "2024-01-10", .moved = "0000-01-05"},
      {.date = "9999-12-20", .issued = "2024-01-10", .today = "2024-01-20", .moved = "9999-12-30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shift_term_date(c.date, c.issued, c.today), c.moved) << c.date.value_or("(none)");
  }
}

}  // namespace
}  // namespace quorvane
