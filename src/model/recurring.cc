#include "model/recurring.h"

namespace quorvane {

namespace {

bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int to_int(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

std::uint32_t month_length(int year, int month) {
  static constexpr std::array<std::uint32_t, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && leap) return 29;
  return kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

std::uint32_t recurring_anchor_day(std::string_view d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return 1;
  const std::string_view y = d.substr(0, 4), m = d.substr(5, 2), day = d.substr(8, 2);
  if (!all_digits(y) || !all_digits(m) || !all_digits(day)) return 1;
  const int month = to_int(m);
  const int dom = to_int(day);
  if (month < 1 || month > 12 || dom < 1) return 1;
  if (static_cast<std::uint32_t>(dom) > month_length(to_int(y), month)) return 1;
  return static_cast<std::uint32_t>(dom);
}

std::uint32_t anchor_day_for_save(const Recurring& schedule, const std::optional<StoredSchedule>& stored) {
  if (stored && stored->interval_name == recur_interval_name(schedule.interval) &&
      stored->next_run_date == schedule.next_run_date) {
    return stored->anchor_day;
  }
  return recurring_anchor_day(schedule.next_run_date);
}

}  // namespace quorvane
