/*
 * Picks the anchor day stored with a schedule, either kept from the stored row or read anew from
 * the next date.
 */
#include "model/recurring.h"

#include "locale/date.h"

namespace quorvane {

std::uint32_t recurring_anchor_day(std::string_view next_run_date) {
  if (auto d = read_iso_date(next_run_date)) return d->day;
  return 1;
}

std::uint32_t anchor_day_for_save(const Recurring& schedule,
                                  const std::optional<StoredSchedule>& stored) {
  if (stored && stored->interval_name == enum_name(schedule.interval) &&
      stored->next_run_date == schedule.next_run_date) {
    // A monthly schedule anchored on 31 and clamped to 28 February keeps 31 here; reading the date
    // anew would give 28.
    return stored->anchor_day;
  }
  return recurring_anchor_day(schedule.next_run_date);
}

}  // namespace quorvane
