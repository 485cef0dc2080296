#pragma once
// The schedule on which drafts of a document type are made.

#include <array>
#include <string>
#include <string_view>

#include "model/layout_enums.h"
#include "recurring/recurring.h"

namespace quorvane {

template <>
struct EnumNames<RecurInterval> {
  static constexpr std::array<std::string_view, 3> names{"week", "month", "year"};
};

struct Recurring {
  RecurInterval interval = RecurInterval::week;
  std::string next_run_date{};  // "YYYY-MM-DD": the date of the next draft
  bool create_as_issued = false;  // carried in JSON only; the database keeps no value for it

  bool operator==(const Recurring&) const = default;
};

}  // namespace quorvane
