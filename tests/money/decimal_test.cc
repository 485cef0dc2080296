/*
 * Checks the conversion between decimal text and scaled integers in both directions. Parsing turns
 * text and a number of places into an integer, first in 128 bits and then, through
 * parse_decimal_i64, in 64. Formatting has two forms: a plain one for editing, which drops
 * trailing zeros, and a grouped one for display, which keeps a fixed number of decimals. The
 * tables go to the edges of both integer widths. The last test changes the process locale and
 * repeats a sample of the checks, so it has to put the old locale back.
 */
#include "money/decimal.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {
namespace {

constexpr std::int64_t kMax = kInt64Max;
constexpr std::int64_t kMin = kInt64Min;

// Builds digit runs for the overflow cases. The largest signed 128-bit value has 39 digits and
// starts with 17, so 38 nines still fit and 40 do not.
std::string nines(int n) { return std::string(static_cast<std::size_t>(n), '9'); }

// The result is the number times ten to the power max: "12.5" with max 2 is 12 * 100 + 5 * 10 =
// 1250, and with max 3 it is 12500. Digits may be missing on one side of the point, but not on
// both, as the refusals in the next test show. White space is dropped at both ends only.
TEST(ParseDecimalText, ReadsScaledValues) {
  struct Case { std::string_view text; std::uint32_t max; std::int64_t want; };
  constexpr Case kCases[] = {
      {.text = "12.5", .max = 2, .want = 1250},
      {.text = " 12.50 ", .max = 2, .want = 1250},
      {.text = "+7", .max = 2, .want = 700},
      {.text = "007", .max = 2, .want = 700},
      {.text = ".5", .max = 2, .want = 50},
      {.text = "5.", .max = 2, .want = 500},
      {.text = "0", .max = 2, .want = 0},
      {.text = "12.5", .max = 3, .want = 12500},
      {.text = "3", .max = 0, .want = 3},
      {.text = "5.", .max = 0, .want = 5},
      {.text = "0.000", .max = 3, .want = 0},
      {.text = "\t\n\r 1.25 \v\f", .max = 2, .want = 125},
      {.text = "\u00a01.5\u3000", .max = 2, .want = 150},            // no-break, ideographic
      {.text = "\u20031\u2028\u0085", .max = 0, .want = 1},          // em space, line sep, NEL
      {.text = "123.456789", .max = 6, .want = 123456789},
      {.text = "9223372036854775807", .max = 0, .want = kMax},
      {.text = "92233720368547758.07", .max = 2, .want = kMax},
      // Zero needs no scaling, so a huge scale is fine.
      {.text = "0.0", .max = 4'000'000'000u, .want = 0},
  };
  for (const auto& c : kCases) {
    auto got = parse_decimal_i64(c.text, c.max);
    // The streamed operands are evaluated only when the assertion fails, so got.error() is read
    // only when there is an error to read.
    ASSERT_TRUE(got.has_value()) << "'" << c.text << "': " << got.error();
    EXPECT_EQ(*got, c.want) << "'" << c.text << "'";
  }
}

// The order of the checks decides which error is reported. A leading minus wins over whatever
// follows it, so "-x" and " -1.234" are both reported as negative. A stray character wins over too
// many places: "1.23x" is not a number, while "1.234" has too many places. Places are counted as
// typed, so "1.500" is refused for max 2 although its value would fit.
TEST(ParseDecimalText, RefusesWithTheRightError) {
  // The text is an owning string here because some rows are built at run time by nines(), and a
  // view of such a temporary would dangle.
  struct Case { std::string text; std::uint32_t max; MoneyError want; };
  // Overflow arises in two ways. Forty nines do not fit in 128 bits even before scaling.
  // Thirty-eight nines do fit, but max 2 multiplies them by 100 and that product does not; "1"
  // with max 39 fails in the same way, since 10^39 is above the limit of about 1.7 * 10^38. The
  // row with an embedded NUL passes its length explicitly, because a plain literal would end at
  // the NUL and read as a valid "1".
  const Case kCases[] = {
      {.text = "", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "   ", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "\u00a0", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "-", .max = 2, .want = MoneyError::negative_not_allowed()},
      {.text = "-3", .max = 2, .want = MoneyError::negative_not_allowed()},
      {.text = "-0", .max = 2, .want = MoneyError::negative_not_allowed()},
      {.text = "-x", .max = 2, .want = MoneyError::negative_not_allowed()},
      {.text = " -1.234", .max = 2, .want = MoneyError::negative_not_allowed()},
      {.text = "+", .max = 2, .want = MoneyError::invalid_number()},
      {.text = ".", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "+.", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "++1", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "+-1", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "1,5", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "1.2.3", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "1 000", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "1e3", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "5%", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "5.x", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "5..", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "x5", .max = 2, .want = MoneyError::invalid_number()},
      {.text = "\u0661", .max = 2, .want = MoneyError::invalid_number()},   // Arabic-Indic one
      {.text = "1\u00a0000", .max = 2, .want = MoneyError::invalid_number()},  // inner no-break space
      {.text = std::string("1\0", 2), .max = 2, .want = MoneyError::invalid_number()},
      {.text = "1.234", .max = 2, .want = MoneyError::too_many_decimal_places(2)},
      {.text = "1.500", .max = 2, .want = MoneyError::too_many_decimal_places(2)},
      {.text = "0.5", .max = 0, .want = MoneyError::too_many_decimal_places(0)},
      {.text = "1.23x", .max = 2, .want = MoneyError::invalid_number()},
      {.text = nines(40), .max = 2, .want = MoneyError::overflow()},
      // The integer part overflows as it is read, before the stray character.
      {.text = nines(40) + "x", .max = 2, .want = MoneyError::overflow()},
      {.text = nines(38), .max = 2, .want = MoneyError::overflow()},
      {.text = "1", .max = 39, .want = MoneyError::overflow()},
      {.text = "0.1", .max = 4'000'000'000u, .want = MoneyError::overflow()},
  };
  for (const auto& c : kCases) {
    auto got = parse_decimal_text(c.text, c.max);
    ASSERT_FALSE(got.has_value()) << "'" << c.text << "'";
    EXPECT_EQ(got.error(), c.want) << "'" << c.text << "'";
  }
}

TEST(ParseDecimalText, WholeOneHundredTwentyEightBitRangeIsAvailable) {
  // 10^38 fits in 128 bits; narrowing to 64 bits is a separate step.
  auto wide = parse_decimal_text("1" + std::string(38, '0'), 0);
  // This must hold for the next line to mean anything: the same text succeeds in 128 bits, so the
  // error from parse_decimal_i64 can only come from narrowing.
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(parse_decimal_i64("1" + std::string(38, '0'), 0).error(), MoneyError::overflow());
  // 2^127 - 1 is the last value that fits and the next integer is refused. With one decimal place
  // the same limit is reached by the final fraction digit: .7 lands on it and .8 is one past it,
  // so the addition after scaling has to be checked as well as the multiplication.
  EXPECT_EQ(*parse_decimal_text("170141183460469231731687303715884105727", 0), kInt128Max);
  EXPECT_EQ(parse_decimal_text("170141183460469231731687303715884105728", 0).error(), MoneyError::overflow());
  EXPECT_EQ(*parse_decimal_text("17014118346046923173168730371588410572.7", 1), kInt128Max);
  EXPECT_EQ(parse_decimal_text("17014118346046923173168730371588410572.8", 1).error(), MoneyError::overflow());
  // Both texts come to 2^63, one above kMax. The second gets there through its fraction,
  // 92233720368547758 * 100 + 8.
  EXPECT_EQ(parse_decimal_i64("9223372036854775808", 0).error(), MoneyError::overflow());
  EXPECT_EQ(parse_decimal_i64("92233720368547758.08", 2).error(), MoneyError::overflow());
}

TEST(TrimUnicodeSpace, KeepsInnerSpaceAndBrokenSequences) {
  // The thin space at the front and the narrow no-break space at the end go, along with the ASCII
  // spaces around them. The space between the letters stays.
  EXPECT_EQ(trim_unicode_space(" \u2009a b\u202f "), "a b");
  // Trimming has to compare whole UTF-8 sequences. Incomplete bytes at the end of the text must
  // come back unchanged, and the check for a longer sequence must not read past the end.
  EXPECT_EQ(trim_unicode_space("\xC2"), "\xC2");           // a lone lead byte is no space
  EXPECT_EQ(trim_unicode_space("x\xE2\x80"), "x\xE2\x80");  // nor a cut three-byte sequence
  EXPECT_EQ(trim_unicode_space("\u200b1"), "\u200b1");     // zero-width space is not white space
}

// Trailing zeros of the fraction are removed until min places are left, and the point goes too
// when no place remains. For 120'000'000 at scale 6 the full text is 120.000000, which min 2 cuts
// to 120.00 and min 0 would cut to 120. Places that carry a value stay even beyond min, so
// 123.456789 is written in full.
TEST(FormatScaledDecimal, WritesTheEditingForm) {
  struct Case { std::int64_t value; std::uint32_t scale, min; std::string_view want; };
  // kMin is included because its magnitude, 9223372036854775808, has no 64-bit signed value, so
  // negating it in that type would overflow. At scale 25 its 19 digits need six zeros in front to
  // fill the fraction.
  constexpr Case kCases[] = {
      {.value = 150, .scale = 2, .min = 0, .want = "1.5"},
      {.value = 100, .scale = 2, .min = 0, .want = "1"},
      {.value = 0, .scale = 2, .min = 0, .want = "0"},
      {.value = -5, .scale = 2, .min = 0, .want = "-0.05"},
      {.value = 123'450'000, .scale = 6, .min = 2, .want = "123.45"},
      {.value = 120'000'000, .scale = 6, .min = 2, .want = "120.00"},
      {.value = 123'456'789, .scale = 6, .min = 2, .want = "123.456789"},
      {.value = 7500, .scale = 3, .min = 0, .want = "7.5"},
      {.value = 500, .scale = 0, .min = 0, .want = "500"},
      {.value = 0, .scale = 6, .min = 2, .want = "0.00"},
      {.value = 5, .scale = 7, .min = 3, .want = "0.0000005"},
      {.value = 10, .scale = 7, .min = 0, .want = "0.000001"},
      {.value = kMax, .scale = 2, .min = 0, .want = "92233720368547758.07"},
      {.value = kMin, .scale = 2, .min = 0, .want = "-92233720368547758.08"},
      {.value = kMin, .scale = 0, .min = 0, .want = "-9223372036854775808"},
      {.value = kMin, .scale = 25, .min = 0, .want = "-0.0000009223372036854775808"},
      {.value = 1, .scale = 3, .min = 9, .want = "0.001"},  // min above scale is held to scale
  };
  for (const auto& c : kCases)
    EXPECT_EQ(format_scaled_decimal(c.value, c.scale, c.min), c.want) << c.value << "/" << c.scale;
}

// Unlike the editing form, digits here is an exact count of decimals, so 0 with two digits is
// "0.00" and not "0". The integer part is grouped in threes from the right.
TEST(FormatMoneyAmount, WritesEachStyle) {
  using enum NumberStyle;
  struct Case { std::int64_t minor; std::uint8_t digits; NumberStyle style; std::string_view want; };
  // The value is padded until at least one digit stands before the point: 5 with two digits
  // becomes 0.05. The sign is not counted as a digit when grouping, so -999 gets no separator. The
  // row with 22 digits has more decimals than a 64-bit value has digits, so the zeros cannot come
  // from dividing by a 64-bit power of ten.
  constexpr Case kCases[] = {
      {.minor = 123456, .digits = 2, .style = comma_thousands_period_decimal, .want = "1,234.56"},
      {.minor = 123456, .digits = 2, .style = period_thousands_comma_decimal, .want = "1.234,56"},
      {.minor = 123456, .digits = 2, .style = space_thousands_comma_decimal, .want = "1 234,56"},
      {.minor = -123456, .digits = 2, .style = comma_thousands_period_decimal, .want = "-1,234.56"},
      {.minor = 5, .digits = 2, .style = comma_thousands_period_decimal, .want = "0.05"},
      {.minor = -5, .digits = 2, .style = comma_thousands_period_decimal, .want = "-0.05"},
      {.minor = 0, .digits = 2, .style = comma_thousands_period_decimal, .want = "0.00"},
      {.minor = 0, .digits = 0, .style = comma_thousands_period_decimal, .want = "0"},
      {.minor = 1234567, .digits = 0, .style = comma_thousands_period_decimal, .want = "1,234,567"},
      {.minor = 1234, .digits = 3, .style = comma_thousands_period_decimal, .want = "1.234"},
      {.minor = 100, .digits = 0, .style = space_thousands_comma_decimal, .want = "100"},
      {.minor = 123456789, .digits = 2, .style = period_thousands_comma_decimal, .want = "1.234.567,89"},
      {.minor = -100000, .digits = 2, .style = space_thousands_comma_decimal, .want = "-1 000,00"},
      {.minor = -999, .digits = 0, .style = comma_thousands_period_decimal, .want = "-999"},
      {.minor = kMax, .digits = 2, .style = comma_thousands_period_decimal,
       .want = "92,233,720,368,547,758.07"},
      {.minor = kMin, .digits = 0, .style = period_thousands_comma_decimal,
       .want = "-9.223.372.036.854.775.808"},
      {.minor = kMin, .digits = 3, .style = comma_thousands_period_decimal,
       .want = "-9,223,372,036,854,775.808"},
      {.minor = 7, .digits = 22, .style = comma_thousands_period_decimal, .want = "0.0000000000000000000007"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(format_money_amount(c.minor, c.digits, c.style), c.want) << c.minor;
}

TEST(FormatMoneyAmount, AppendsToWhatIsThere) {
  std::string out = "Total: ";
  // The function must add to the string without clearing it, and leave nothing behind the amount,
  // so that callers can build a sentence around it.
  append_money_amount(out, 150, 2, NumberStyle::comma_thousands_period_decimal);
  out += " EUR";
  EXPECT_EQ(out, "Total: 1.50 EUR");
}

TEST(NumberStyleSample, RoundTripsAndFallsBack) {
  for (NumberStyle s : {NumberStyle::comma_thousands_period_decimal, NumberStyle::period_thousands_comma_decimal,
                        NumberStyle::space_thousands_comma_decimal}) {
    EXPECT_EQ(number_style_from_sample(number_style_sample(s)), s);
    EXPECT_EQ(format_money_amount(123456, 2, s), number_style_sample(s));
  }
  EXPECT_EQ(number_style_sample(NumberStyle::space_thousands_comma_decimal), "1 234,56");
  EXPECT_EQ(enum_name(NumberStyle::period_thousands_comma_decimal), "period_thousands_comma_decimal");
  // Only an exact sample selects a style. A no-break space in place of the plain one, a trailing
  // space or the enum's own name all give the comma-thousands default, with no error to tell the
  // caller.
  for (std::string_view other : {"", "1,234.5", "1\u00a0234,56", "1 234,56 ", "period_thousands_comma_decimal"})
    EXPECT_EQ(number_style_from_sample(other), NumberStyle::comma_thousands_period_decimal) << other;
}

// GTK's start-up switches the process to the user's locale; amounts must read
// and print the same under a comma-decimal locale.
TEST(DecimalTextUnderLocale, CommaDecimalLocaleChangesNothing) {
  // Copied into a string because the pointer setlocale returns may be overwritten by the next
  // call, and the old name is needed at the end.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale must be installed";
  // Also copied, since localeconv hands out storage that later locale calls may change.
  const std::string decimal_point = std::localeconv()->decimal_point;

  EXPECT_EQ(decimal_point, ",");  // the locale really is comma-decimal
  EXPECT_EQ(format_money_amount(123456789, 2, NumberStyle::comma_thousands_period_decimal), "1,234,567.89");
  EXPECT_EQ(format_money_amount(-123456, 2, NumberStyle::period_thousands_comma_decimal), "-1.234,56");
  EXPECT_EQ(format_scaled_decimal(123'450'000, 6, 2), "123.45");
  EXPECT_EQ(format_scaled_decimal(7500, 3, 0), "7.5");
  EXPECT_EQ(*parse_decimal_i64("12.5", 2), 1250);
  EXPECT_EQ(parse_decimal_i64("12,5", 2).error(), MoneyError::invalid_number());
  // A number of four digits would show a thousands separator if the error text were written
  // through the locale.
  EXPECT_EQ(MoneyError::too_many_decimal_places(1234).debug_text(), "TooManyDecimalPlaces { max: 1234 }");

  // The locale belongs to the whole process, so later tests would inherit it. The checks after the
  // switch use EXPECT rather than ASSERT, which lets a failed one still reach this line.
  std::setlocale(LC_ALL, before.c_str());
}

}  // namespace
}  // namespace quorvane
