#pragma once
// JSON names of the three enumerations that carry a profile's printing
// settings: paper size, number style and date style. Each is read as its
// name or as a one-member object {"name": null} and written as the name.
// Declared here once; every record holding one of them includes this header.

#include <array>
#include <string_view>
#include <utility>

#include "json/codec.h"
#include "locale/date.h"
#include "model/layout_enums.h"
#include "money/decimal.h"

namespace quorvane {

template <>
struct json::Enum<Paper> {
  static constexpr std::array<std::pair<Paper, std::string_view>, 2> names{{
      {Paper::A4, EnumNames<Paper>::names[0]},
      {Paper::Letter, EnumNames<Paper>::names[1]},
  }};
};

template <>
struct json::Enum<NumberStyle> {
  static constexpr std::array<std::pair<NumberStyle, std::string_view>, 3> names{{
      {NumberStyle::comma_thousands_period_decimal, "comma_thousands_period_decimal"},
      {NumberStyle::period_thousands_comma_decimal, "period_thousands_comma_decimal"},
      {NumberStyle::space_thousands_comma_decimal, "space_thousands_comma_decimal"},
  }};
};

template <>
struct json::Enum<DateStyle> {
  static constexpr auto names = kDateStyleNames;
};

}  // namespace quorvane
