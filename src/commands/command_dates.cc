#include "commands/command_dates.h"

#include <ctime>

#include "locale/day_number.h"

namespace quorvane {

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

std::optional<std::string> date_after_days(std::string_view date, std::int64_t days) {
  const auto day = read_iso_date(date);
  // A term beyond ten thousand years would leave the four-digit years anyway.
  constexpr std::int64_t kLongestTerm = 3660000;
  if (!day || days > kLongestTerm || days < -kLongestTerm) return std::nullopt;
  const CalendarDate moved = date_of_day_number(day_number(*day) + days);
  if (moved.year < 0 || moved.year > 9999) return std::nullopt;
  return format_iso_date(moved);
}

}  // namespace quorvane
