#pragma once
// Calendar days as counts of days, for adding a number of days to a date.

#include <cstdint>

#include "locale/date.h"

namespace quorvane {

// Days since 1970-01-01 of a proleptic Gregorian date, exact for every year
// an int32 holds, and its inverse (for the day numbers of such years).
std::int64_t day_number(const CalendarDate& date);
CalendarDate date_of_day_number(std::int64_t day);

}  // namespace quorvane
