/*
 * Checks the current date against the supported years, steps a copy of it by the interval, then
 * checks just the year again, because each branch already leaves a month and day that exist.
 */
#include "recurring/recurring.h"

#include <algorithm>

namespace quorvane {

namespace {

constexpr std::int32_t kFirstYear = 0;
constexpr std::int32_t kLastYear = 9999;

bool is_supported(const CalendarDate& d) {
  return d.year >= kFirstYear && d.year <= kLastYear && d.month >= 1 && d.month <= 12 &&
         d.day >= 1 && d.day <= days_in_month(d.year, d.month);
}

}  // namespace

std::optional<CalendarDate> step_recurrence_date(RecurInterval interval, const CalendarDate& current,
                                                 std::uint32_t anchor_day) {
  if (!is_supported(current)) return std::nullopt;
  CalendarDate next = current;
  switch (interval) {
    case RecurInterval::week: {
      next.day += 7;
      const auto length = days_in_month(next.year, next.month);
      // January 29 plus seven gives 36; less January's 31 that is February 5. One subtraction is
      // enough, as a leftover of at most 7 fits in any month.
      if (next.day > length) {
        next.day -= length;
        if (++next.month > 12) {
          next.month = 1;
          ++next.year;
        }
      }
      break;
    }
    case RecurInterval::month:
      if (next.month == 12) {
        next.month = 1;
        ++next.year;
      } else {
        ++next.month;
      }
      // Anchor 31 stepping from March gives min(31, 30) = April 30.
      next.day = std::max<std::uint32_t>(std::min(anchor_day, days_in_month(next.year, next.month)), 1);
      break;
    case RecurInterval::year:
      ++next.year;
      next.day = std::max<std::uint32_t>(std::min(anchor_day, days_in_month(next.year, next.month)), 1);
      break;
  }
  if (next.year > kLastYear) return std::nullopt;
  return next;
}

}  // namespace quorvane
