#pragma once
// Decimal text: typed amounts into scaled integers, scaled integers back into
// editing text, and amounts in minor units into the display text of a number
// style. Locale-free: only a point is read as a decimal mark, and no output
// depends on the C or C++ locale. All functions are pure and may be called
// from any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "money/money.h"
#include "util/enum_names.h"
#include "util/utf8.h"  // trim_unicode_space, which the readers below apply

namespace quorvane {

// How an issuer's amounts are displayed. The enumerators are the serialised
// names.
enum class NumberStyle : std::uint8_t {
  comma_thousands_period_decimal,  // "1,234.56"
  period_thousands_comma_decimal,  // "1.234,56"
  space_thousands_comma_decimal,   // "1 234,56" (a plain U+0020 space)
};

template <>
struct EnumTraits<NumberStyle> {
  static constexpr std::array<std::pair<NumberStyle, std::string_view>, 3> names{{
      {NumberStyle::comma_thousands_period_decimal, "comma_thousands_period_decimal"},
      {NumberStyle::period_thousands_comma_decimal, "period_thousands_comma_decimal"},
      {NumberStyle::space_thousands_comma_decimal, "space_thousands_comma_decimal"},
  }};
};

// The sample text of the style, shown to users and carried by the document
// view in place of the style itself.
std::string_view number_style_sample(NumberStyle style);
// The style whose sample text equals text exactly; any other text gives
// comma_thousands_period_decimal.
NumberStyle number_style_from_sample(std::string_view text);

// Reads typed decimal text as an integer scaled by 10^max_decimals. White
// space (Unicode, the no-break and ideographic spaces included) is removed
// from both ends; what remains is an optional "+", ASCII digits, and an
// optional point with ASCII digits after it. Errors:
//  - NegativeNotAllowed: the text starts with "-";
//  - InvalidNumber: empty, no digit, or any stray character (comma, blank,
//    exponent, second point, ...), the last tested before the decimal count;
//  - TooManyDecimalPlaces{max_decimals}: more fraction digits than allowed,
//    trailing zeros included;
//  - Overflow: the scaled value leaves the signed 128-bit range (the integer
//    part is tested as it is read, before the rest of the text).
MoneyResult<Int128> parse_decimal_text(std::string_view text, std::uint32_t max_decimals);

// parse_decimal_text narrowed to 64 bits; a value outside is Overflow.
MoneyResult<std::int64_t> parse_decimal_i64(std::string_view text, std::uint32_t max_decimals);

// Editing text of value / 10^scale: "-" for negative values, no grouping, a
// point before the fraction, trailing zeros dropped down to min_decimals
// (which must not exceed scale). Never fails: 150,2,0 -> "1.5";
// 120000000,6,2 -> "120.00".
std::string format_scaled_decimal(std::int64_t value, std::uint32_t scale, std::uint32_t min_decimals);
void append_scaled_decimal(std::string& out, std::int64_t value, std::uint32_t scale,
                           std::uint32_t min_decimals);

// Display text of an amount in minor units: "-" before a negative amount, the
// whole part grouped in threes with the style's separator, then the style's
// decimal mark and exactly `digits` fraction digits (none when digits is 0).
// No currency code or symbol. Never fails and rounds nothing.
std::string format_money_amount(std::int64_t minor, std::uint8_t digits, NumberStyle style);
void append_money_amount(std::string& out, std::int64_t minor, std::uint8_t digits, NumberStyle style);


}  // namespace quorvane
