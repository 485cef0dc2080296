/*
 * Checks the date functions, mostly through tables of input and expected result. Two degrees of
 * strictness run side by side: printing by style only wants a month from 1 to 12 and a day from 1
 * to 31 and hands other text back unchanged, while reading an ISO date also checks the month's
 * real length and refuses years above 9999. The tests for today's date change the time zone of the
 * whole process, so they do it through a guard object that puts the old one back when its scope
 * ends.
 */
#include "locale/date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quorvane {
namespace {

TEST(FormatDateByStyle, PrintsEachStyle) {
  struct Case {
    std::string_view text;
    DateStyle style;
    std::string_view printed;
  };
  // The text is split at the hyphens and each piece is read as a number, so 2024-003-0005 gives
  // 2024, 3 and 5 and is then padded afresh. The year 2147483647 is the largest a signed 32-bit
  // integer holds.
  constexpr Case kCases[] = {
      {.text = "2024-03-05", .style = DateStyle::ymd, .printed = "2024-03-05"},
      {.text = "2024-03-05", .style = DateStyle::dmy, .printed = "05/03/2024"},
      {.text = "2024-03-05", .style = DateStyle::mdy, .printed = "03/05/2024"},
      {.text = "2024-03-05", .style = DateStyle::d_month_yyyy, .printed = "5 March 2024"},
      // Short and signed pieces are read as numbers and printed padded.
      {.text = "2024-3-5", .style = DateStyle::ymd, .printed = "2024-03-05"},
      {.text = "2024-3-5", .style = DateStyle::dmy, .printed = "05/03/2024"},
      {.text = "2024-3-5", .style = DateStyle::mdy, .printed = "03/05/2024"},
      {.text = "2024-3-5", .style = DateStyle::d_month_yyyy, .printed = "5 March 2024"},
      {.text = "+2024-01-05", .style = DateStyle::ymd, .printed = "2024-01-05"},
      {.text = "2024-+3-+05", .style = DateStyle::ymd, .printed = "2024-03-05"},
      {.text = "2024-003-0005", .style = DateStyle::ymd, .printed = "2024-03-05"},
      // The day is not checked against the month's length.
      {.text = "2024-02-30", .style = DateStyle::d_month_yyyy, .printed = "30 February 2024"},
      {.text = "2023-02-29", .style = DateStyle::dmy, .printed = "29/02/2023"},
      {.text = "2024-12-31", .style = DateStyle::d_month_yyyy, .printed = "31 December 2024"},
      // At least four year digits, more when the year has them.
      {.text = "7-01-02", .style = DateStyle::ymd, .printed = "0007-01-02"},
      {.text = "7-01-02", .style = DateStyle::d_month_yyyy, .printed = "2 January 0007"},
      {.text = "12345-01-02", .style = DateStyle::ymd, .printed = "12345-01-02"},
      {.text = "2147483647-01-02", .style = DateStyle::mdy, .printed = "01/02/2147483647"},
      {.text = "0-01-01", .style = DateStyle::ymd, .printed = "0000-01-01"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(format_date_by_style(c.text, c.style), c.printed)
        << c.text << " " << enum_name(c.style);
  }
}

TEST(FormatDateByStyle, LeavesNonDatesUnchanged) {
  // The rows cover months and days out of range, too few or too many pieces, spaces at either end,
  // a doubled or lone sign, and numbers too large for 32 bits. A leading minus fails because the
  // hyphen is a separator, which leaves an empty first piece.
  constexpr std::string_view kTexts[] = {
      "2024-13-01", "2024-00-10", "2024-01-32", "2024-01-00", "2024-01", "2024-01-05-x",
      "05/03/2024", " 2024-01-05", "2024-01-05 ", "soon", "", "-2024-01-05", "2024--05",
      "2024-01-", "++2024-01-05", "2024-01-+", "2147483648-01-01", "2024-01-4294967296",
      "2024-\xef\xbc\x91-05",  // a full-width digit is no digit
  };
  for (const auto text : kTexts) {
    // The styles come from the name table of the enum, so a style added there is covered here
    // without a change.
    for (const auto& [style, name] : EnumTraits<DateStyle>::names) {
      EXPECT_EQ(format_date_by_style(text, style), text) << "'" << text << "' " << name;
    }
  }
}

TEST(FormatDateByStyle, NamesEveryMonthInEnglish) {
  constexpr std::string_view kNames[] = {"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};
  for (int m = 1; m <= 12; ++m) {
    // The month goes in without padding, so m = 3 gives 2024-3-9 and must print as 9 March 2024.
    const std::string text = "2024-" + std::to_string(m) + "-9";
    EXPECT_EQ(format_date_by_style(text, DateStyle::d_month_yyyy),
              "9 " + std::string(kNames[m - 1]) + " 2024");
  }
}

// The names must survive the trip from style to name and back, while the pattern is only a
// description of the layout. Lookup is case-sensitive and gives nullopt for an unknown name.
TEST(DateStyleNames, RoundTripAndPatterns) {
  struct Case {
    DateStyle style;
    std::string_view name;
    std::string_view pattern;
  };
  constexpr Case kCases[] = {
      {.style = DateStyle::ymd, .name = "ymd", .pattern = "YYYY-MM-DD"},
      {.style = DateStyle::dmy, .name = "dmy", .pattern = "DD/MM/YYYY"},
      {.style = DateStyle::mdy, .name = "mdy", .pattern = "MM/DD/YYYY"},
      {.style = DateStyle::d_month_yyyy, .name = "d_month_yyyy", .pattern = "D Month YYYY"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(enum_name(c.style), c.name);
    EXPECT_EQ(enum_from_name<DateStyle>(c.name), c.style);
    EXPECT_EQ(date_style_pattern(c.style), c.pattern);
  }
  EXPECT_EQ(enum_from_name<DateStyle>("YMD"), std::nullopt);
  EXPECT_EQ(enum_from_name<DateStyle>(""), std::nullopt);
}

TEST(DaysInMonth, FollowsGregorianLeapYears) {
  struct Case {
    std::int32_t year;
    std::uint32_t month;
    std::uint32_t days;
  };
  // 1900 divides by 100 but not by 400 and so has no leap day, while 2000 divides by 400 and has
  // one. Year 0 counts as a leap year too. A month outside 1 to 12 gives 0 days, which callers can
  // use as the sign of a bad month.
  constexpr Case kCases[] = {
      {.year = 2026, .month = 2, .days = 28}, {.year = 2028, .month = 2, .days = 29},
      {.year = 1900, .month = 2, .days = 28}, {.year = 2000, .month = 2, .days = 29},
      {.year = 0, .month = 2, .days = 29},    {.year = 2026, .month = 4, .days = 30},
      {.year = 2026, .month = 12, .days = 31}, {.year = 2026, .month = 1, .days = 31},
      {.year = 2026, .month = 0, .days = 0},  {.year = 2026, .month = 13, .days = 0},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(days_in_month(c.year, c.month), c.days) << c.year << "-" << c.month;
  }
}

TEST(ParseIsoDate, ReadsStrictDates) {
  struct Case {
    std::string_view text;
    CalendarDate date;
  };
  // Strict refers to the calendar, not to the spelling: short pieces, extra zeros and a plus sign
  // are still accepted. 0000-02-29 is valid because year 0 is a leap year.
  constexpr Case kCases[] = {
      {.text = "2024-02-29", .date = {2024, 2, 29}},
      {.text = "2024-1-5", .date = {2024, 1, 5}},
      {.text = "+2024-+01-+05", .date = {2024, 1, 5}},
      {.text = "2024-007-0005", .date = {2024, 7, 5}},
      {.text = "0000-02-29", .date = {0, 2, 29}},
      {.text = "9999-12-31", .date = {9999, 12, 31}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(read_iso_date(c.text), c.date) << c.text;
    EXPECT_EQ(parse_iso_date(c.text), c.date) << c.text;
  }
}

TEST(ParseIsoDate, GivesTheEpochForAnythingElse) {
  // Unlike printing by style, reading refuses 2023-02-29, 1900-02-29 and 2024-04-31, days those
  // months don't have, and the five-digit year 10000. A time after the date isn't cut off but
  // makes the whole text invalid.
  constexpr std::string_view kTexts[] = {
      "2023-02-29", " 2024-01-05", "2024-01-05 ", "2024-01-05T10:00", "2024-01-05-", "2024-01",
      "", "-2024-01-05", "10000-01-01", "2024-13-01", "2024-00-10", "2024-04-31", "2024-01-256",
      "2024-+-05", "2024-01-x", "1900-02-29",
  };
  for (const auto text : kTexts) {
    // read_iso_date reports the failure, whereas parse_iso_date puts 1970-01-01 in its place. A
    // caller that must tell a bad date from the real epoch has to use the former.
    EXPECT_EQ(read_iso_date(text), std::nullopt) << "'" << text << "'";
    EXPECT_EQ(parse_iso_date(text), (CalendarDate{1970, 1, 1})) << "'" << text << "'";
  }
}

// The year is padded to at least four digits and never cut, so 12345 prints in full even though
// read_iso_date would refuse such a year.
TEST(FormatIsoDate, PadsEveryField) {
  EXPECT_EQ(format_iso_date({2026, 3, 5}), "2026-03-05");
  EXPECT_EQ(format_iso_date({7, 1, 2}), "0007-01-02");
  EXPECT_EQ(format_iso_date({12345, 11, 30}), "12345-11-30");
}

// Sets the process time zone for one test and restores it afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the variable changes.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    // The C library keeps its own copy of the zone, and tzset makes it read TZ again.
    tzset();
  }
  ~TimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      // A variable that was unset must be removed again, since an empty TZ doesn't mean the same
      // as a missing one, which selects the system's default zone.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set at all, as distinct from set to an empty string.
  std::optional<std::string> old_;
};

TEST(TodayIso, IsTheLocalDate) {
  constexpr std::time_t kHalfPastMidnightUtc = 1772670600;  // 2026-03-05 00:30 UTC
  {
    // Each zone lives in its own block, so the first is undone before the second is set.
    TimeZone tz("UTC0");
    EXPECT_EQ(today_iso_at(kHalfPastMidnightUtc), "2026-03-05");
  }
  {
    // Five hours west of UTC it is still the evening before.
    TimeZone tz("XYZ5");
    // In a POSIX zone string a positive offset lies west of Greenwich, so 00:30 less five hours is
    // 19:30 on 4 March.
    EXPECT_EQ(today_iso_at(kHalfPastMidnightUtc), "2026-03-04");
  }
  // This call uses the real clock, so only the shape of the result can be checked: ten characters
  // that read back as a valid date.
  const auto today = today_iso();
  EXPECT_EQ(today.size(), 10u);
  EXPECT_TRUE(read_iso_date(today).has_value()) << today;
}

}  // namespace
}  // namespace quorvane
