#pragma once
// Stepping the run dates of a recurring schedule. Weekly schedules move by
// seven days; monthly and yearly ones move to the next month or year and aim
// for the schedule's anchor day, limited to the target month's length, so a
// schedule started on the 31st runs on the last day of shorter months and
// returns to the 31st when the month has one. Pure functions, any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "locale/date.h"
#include "util/enum_names.h"

namespace quorvane {

// The step of a schedule. The serialised names are the variant names, in
// this order.
enum class RecurInterval : std::uint8_t { week, month, year };

template <>
struct EnumTraits<RecurInterval> {
  static constexpr std::array<std::pair<RecurInterval, std::string_view>, 3> names{{
      {RecurInterval::week, "week"},
      {RecurInterval::month, "month"},
      {RecurInterval::year, "year"},
  }};
};

// The date of the run after `current`: seven days later for week; for month
// and year, day min(anchor_day, length of the target month) of the next month
// or of the same month next year, an anchor of 0 counting as 1. The day of
// `current` plays no part in month and year steps. The result is always later
// than `current`.
//
// Dates are supported from 0000-01-01 to 9999-12-31, the range that stored
// date texts can be read back in. Nothing when `current` is not a valid date
// of that range or when the next run would fall after it.
std::optional<CalendarDate> step_recurrence_date(RecurInterval interval, const CalendarDate& current,
                                                 std::uint32_t anchor_day);

}  // namespace quorvane
