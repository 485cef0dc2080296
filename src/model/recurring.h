#pragma once
// The schedule on which drafts of a document type are made: every week,
// month or year from next_run_date on. A type keeps it in three columns of
// doc_types (interval name, next date, anchor day), not as JSON.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/codec.h"
#include "model/layout_enums.h"
#include "recurring/recurring.h"

namespace quorvane {

struct Recurring {
  RecurInterval interval = RecurInterval::week;
  std::string next_run_date{};    // "YYYY-MM-DD": the date of the next draft; not checked here
  bool create_as_issued = false;  // carried in JSON only; the database keeps no value for it

  bool operator==(const Recurring&) const = default;
};

// Written {"interval":..,"next_run_date":..,"create_as_issued":..}; all
// three required on input; the array form has exactly three elements.
template <>
struct json::Record<Recurring> {
  static constexpr std::string_view name = "Recurring";
  static constexpr auto fields =
      std::make_tuple(json::field("interval", &Recurring::interval),
                      json::field("next_run_date", &Recurring::next_run_date),
                      json::field("create_as_issued", &Recurring::create_as_issued));
};

// The anchor day stored with a schedule: the day of the month of
// next_run_date when it reads as a date (read_iso_date), else 1.
std::uint32_t recurring_anchor_day(std::string_view next_run_date);

// The schedule as stored in a doc_types row, for deciding the anchor day of
// a save.
struct StoredSchedule {
  std::string interval_name{};
  std::string next_run_date{};
  std::uint32_t anchor_day = 1;
};

// The anchor day to store when a type is saved with `schedule` over a row
// that held `stored` (absent when one of its three columns was NULL): the
// stored anchor when the interval name and the next date are both unchanged,
// so that a schedule started on the 31st keeps aiming for the 31st after a
// clamped step; otherwise recurring_anchor_day of the new date.
std::uint32_t anchor_day_for_save(const Recurring& schedule,
                                  const std::optional<StoredSchedule>& stored);

}  // namespace quorvane
