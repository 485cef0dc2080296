#pragma once
// Dates of the proleptic Gregorian calendar and their texts. Stored dates
// are "YYYY-MM-DD" texts; printed dates follow the issuer's date style, with
// English month names whatever the interface or label language. Nothing here
// reads the C or C++ locale, so the output is the same under any setlocale.
// Every function is pure (today's date excepted) and may run on any thread.

#include <array>
#include <compare>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/enum_names.h"

namespace quorvane {

// How the issuer's dates are printed. The serialised names are the variant
// names, in this order.
enum class DateStyle : std::uint8_t { ymd, dmy, mdy, d_month_yyyy };

template <>
struct EnumTraits<DateStyle> {
  static constexpr std::array<std::pair<DateStyle, std::string_view>, 4> names{{
      {DateStyle::ymd, "ymd"},
      {DateStyle::dmy, "dmy"},
      {DateStyle::mdy, "mdy"},
      {DateStyle::d_month_yyyy, "d_month_yyyy"},
  }};
};

// The fixed sample of a style shown to the user: "YYYY-MM-DD", "DD/MM/YYYY",
// "MM/DD/YYYY" or "D Month YYYY". It is no format string.
std::string_view date_style_pattern(DateStyle style);

// "January" .. "December" for 1 .. 12; empty for any other number.
std::string_view english_month_name(std::uint32_t month);

// Prints a stored date in a style: 2024-03-05 gives 2024-03-05, 05/03/2024,
// 03/05/2024 or 5 March 2024. The year has at least four digits. Month and
// day are only range-checked (1..12, 1..31), not checked against each other.
// Never fails: text that is not such a date comes back unchanged.
std::string format_date_by_style(std::string_view date, DateStyle style);

// A calendar day. Valid dates have month 1..12 and day 1..days_in_month.
struct CalendarDate {
  std::int32_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

// Gregorian leap years: divisible by 4, except centuries not divisible by 400.
bool is_leap_year(std::int32_t year);

// The length of a month: 28, 29, 30 or 31 for a month 1..12. A month outside
// 1..12 gives 0.
std::uint32_t days_in_month(std::int32_t year, std::uint32_t month);

// Reads a stored date strictly: the year piece up to the first "-" (digits
// after an optional "+", value at most 9999), the month piece up to the
// second "-" and the day piece after it, further hyphens included (each
// digits after an optional "+", at most 255), forming a real calendar day.
// No white space is trimmed. Nothing when the text is not such a date.
std::optional<CalendarDate> read_iso_date(std::string_view text);

// read_iso_date, with 1 January 1970 for any text that is not a date.
CalendarDate parse_iso_date(std::string_view text);

// "YYYY-MM-DD": the year with at least four digits (a "-" first when
// negative), month and day with two.
std::string format_iso_date(const CalendarDate& date);

// The local calendar day at the Unix time `t` (the process time zone).
// 1 January 1970 when the C library cannot convert the time.
CalendarDate local_date_at(std::time_t t);

// Today's local date as "YYYY-MM-DD". Never fails.
std::string today_iso();

// The local date at the Unix time `t` as "YYYY-MM-DD", for callers that hold
// their own clock.
std::string today_iso_at(std::time_t t);

}  // namespace quorvane
