#include "commands/command_dates.h"

#include <ctime>

namespace quorvane {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil), exact for every year an int32 holds.
std::int64_t day_number(const CalendarDate& d) {
  const std::int64_t y = std::int64_t{d.year} - (d.month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t m = d.month;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of day_number.
CalendarDate date_of_day_number(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return CalendarDate{static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month),
                      static_cast<std::uint32_t>(day)};
}

}  // namespace

CommandDay command_day(const platform::Clock& clock) {
  const CalendarDate day = local_date_at(static_cast<std::time_t>(clock.now_unix_secs()));
  std::string date = format_iso_date(day);
  // The month is the date without its day: "%Y-%m".
  std::string month = date.substr(0, date.rfind('-'));
  return CommandDay{std::move(date), std::move(month)};
}

std::string command_today_iso(const platform::Clock& clock) { return command_day(clock).date; }

std::int64_t unix_secs_on_local_day(const CalendarDate& day) {
  std::tm parts{};
  parts.tm_year = day.year - 1900;
  parts.tm_mon = static_cast<int>(day.month) - 1;
  parts.tm_mday = static_cast<int>(day.day);
  parts.tm_hour = 12;
  parts.tm_isdst = -1;
  const std::time_t t = std::mktime(&parts);
  // Outside what the system's calendar can place, the UTC noon of the day.
  if (t == static_cast<std::time_t>(-1)) return day_number(day) * 86'400 + 43'200;
  return static_cast<std::int64_t>(t);
}

std::optional<std::int64_t> days_between(std::string_view from, std::string_view to) {
  const auto a = read_iso_date(from);
  const auto b = read_iso_date(to);
  if (!a || !b) return std::nullopt;
  return day_number(*b) - day_number(*a);
}

std::optional<std::string> shift_term_date(const std::optional<std::string>& date,
                                           std::string_view source_issue_date, std::string_view today) {
  if (!date) return std::nullopt;
  const auto term = read_iso_date(*date);
  const auto shift = days_between(source_issue_date, today);
  if (!term || !shift) return date;
  // Dates read here lie within years 0..9999 and so does the shift, so the
  // sum stays far inside the range of day numbers.
  const CalendarDate moved = date_of_day_number(day_number(*term) + *shift);
  // A date moved out of the four-digit years would be written as a text no
  // reader takes for a date (and compared as text, a due date "10000-01-05"
  // would be long past); such a date is copied unchanged, as one that does
  // not read.
  if (moved.year < 0 || moved.year > 9999) return date;
  return format_iso_date(moved);
}

}  // namespace quorvane
