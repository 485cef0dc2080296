#pragma once
// JSON names of the three enumerations that carry a profile's printing
// settings: paper size, number style and date style. Each is read as its
// name or as a one-member object {"name": null} and written as the name.
// Paper and DateStyle are declared with the layout enumerations; the
// number style is declared here once.

#include <array>
#include <string_view>
#include <utility>

#include "json/codec.h"
#include "locale/date.h"
#include "model/layout_enums.h"
#include "money/decimal.h"

namespace quorvane {

template <>
struct json::Enum<NumberStyle> {
  static constexpr std::array<std::pair<NumberStyle, std::string_view>, 3> names{{
      {NumberStyle::comma_thousands_period_decimal, "comma_thousands_period_decimal"},
      {NumberStyle::period_thousands_comma_decimal, "period_thousands_comma_decimal"},
      {NumberStyle::space_thousands_comma_decimal, "space_thousands_comma_decimal"},
  }};
};

}  // namespace quorvane
