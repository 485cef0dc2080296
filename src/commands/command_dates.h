#pragma once
// The dates the record commands work with: the day a command runs on, and
// the two small date sums of the draft copies and the home summary.
//
// The day is read from the clock handed down from the host (the command
// context's), in local time, so that a test or the test tool that pins the
// clock gets fixed answers where they depend on today (a new draft's issue
// date, overdue documents, this month's payments). Everything here may be
// called from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "locale/date.h"
#include "platform/clock.h"

namespace quorvane {

// One reading of the day: today as "YYYY-MM-DD" and its month as "YYYY-MM",
// taken together so the two can never straddle a midnight.
struct CommandDay {
  std::string date;
  std::string month;
};

// The local day at the clock's time.
CommandDay command_day(const platform::Clock& clock);

// command_day(clock).date: the local date as "YYYY-MM-DD". Never fails.
std::string command_today_iso(const platform::Clock& clock);

// A time on `day` in local time (its noon, away from any change of the
// clocks), for pinning a clock to that day.
std::int64_t unix_secs_on_local_day(const CalendarDate& day);

// The number of days from `from` to `to` (negative when `to` is earlier),
// or nothing when either text is not a "YYYY-MM-DD" date (read_iso_date).
std::optional<std::int64_t> days_between(std::string_view from, std::string_view to);

// A payment term or validity date of a document being copied, moved by as
// many days as lie between the source's issue date and today, so that a due
// date 30 days after the source's issue date is 30 days after today on the
// copy. Absent stays absent; when any of the three texts is not a date, or
// the moved date would leave the years 0000 to 9999, the text is copied
// unchanged.
std::optional<std::string> shift_term_date(const std::optional<std::string>& date,
                                           std::string_view source_issue_date, std::string_view today);

// The date `days` after `date` ("YYYY-MM-DD"), as the page's due date of a
// new draft is its issue date plus a payment term; none when `date` is not
// a date or the sum leaves the years 0000 to 9999.
std::optional<std::string> date_after_days(std::string_view date, std::int64_t days);

}  // namespace quorvane
