/*
 * Checks the step between the text a user types for invoice lines and the integers the
 * calculations use. Rows of text go in with a currency code, whose digits decide how many places
 * prices and fixed discounts may have. Out come either parsed lines or a list of field errors, not
 * a mixture. The opposite direction writes stored amounts back as tidy editing text, and one test
 * sends text through both to show that nothing is lost. The request bodies add a lock check in
 * front of the currency lookup.
 */
#include "money/editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "money/money.h"

namespace quorvane {
namespace {

// Builds one row of typed text. Leaving the discount out means there is none at all, which differs
// from a DiscountText whose value is blank, although parsing brings both to no discount for the
// fixed kind.
LineAmountsText row(std::string qty, std::string unit_price, std::string tax_rate,
                    std::optional<DiscountText> discount = std::nullopt) {
  return {.qty = std::move(qty), .unit_price = std::move(unit_price), .tax_rate = std::move(tax_rate),
          .discount = std::move(discount)};
}

// For tests in which the currency is known. A failed parse is recorded and an empty result
// returned, so the caller goes on without dereferencing an error.
LineAmountsParse parse(std::string_view currency, const std::vector<LineAmountsText>& rows) {
  auto got = parse_line_amount_rows(currency, rows);
  EXPECT_TRUE(got.has_value());
  return got ? *got : LineAmountsParse{};
}

// Scales seen here: quantity has 2 places, tax rate and rate discount have 3, unit price has the
// currency's digits plus 4, and a fixed discount has just the currency's digits. So a price of
// 1000 is stored as 10'000'000 in JPY (4 places), and 12 is stored as 12'000'000 in EUR (6
// places).
TEST(ParseLineAmounts, ConvertsValidRows) {
  struct Case { std::string_view name; std::string_view currency; LineAmountsText in; LineAmounts want; };
  // The discount kind is compared exactly: only "fixed" is fixed, and "Fixed" or an empty kind is
  // read as a rate. The same "5" is thus 500 minor units in EUR or 5000, meaning 5 %. In the bound
  // row, 200 * 5 * 10^18 divided by 10^6 gives 10^15 minor units, which is still accepted. With
  // quantity 0 the price only has to fit in 64 bits.
  const Case kCases[] = {
      {.name = "rate discount", .currency = "EUR", .in = row("1.5", "12", "20", DiscountText{"rate", "10"}),
       .want = {.qty = 150, .unit_price = 12'000'000, .tax_rate = 20000, .discount = Discount::rate(10000)}},
      {.name = "blank fields are zero", .currency = "EUR", .in = row("", "  ", "\u00a0"),
       .want = {.qty = 0, .unit_price = 0, .tax_rate = 0}},
      {.name = "blank fixed discount is none", .currency = "EUR", .in = row("1", "1", "0", DiscountText{"fixed", " "}),
       .want = {.qty = 100, .unit_price = 1'000'000, .tax_rate = 0}},
      {.name = "fixed discount in minor units", .currency = "EUR", .in = row("1", "1", "0", DiscountText{"fixed", "5"}),
       .want = {.qty = 100, .unit_price = 1'000'000, .tax_rate = 0, .discount = Discount::fixed(500)}},
      {.name = "capital Fixed is a rate", .currency = "EUR", .in = row("1", "1", "0", DiscountText{"Fixed", "5"}),
       .want = {.qty = 100, .unit_price = 1'000'000, .tax_rate = 0, .discount = Discount::rate(5000)}},
      {.name = "empty kind is a rate", .currency = "EUR", .in = row("1", "1", "0", DiscountText{"", "2.5"}),
       .want = {.qty = 100, .unit_price = 1'000'000, .tax_rate = 0, .discount = Discount::rate(2500)}},
      {.name = "JPY fixed 5.", .currency = "jpy", .in = row("1", "1000", "10", DiscountText{"fixed", "5."}),
       .want = {.qty = 100, .unit_price = 10'000'000, .tax_rate = 10000, .discount = Discount::fixed(5)}},
      {.name = "KWD unit price with 7 decimals", .currency = "KWD", .in = row("2", "1.2345678", "0"),
       .want = {.qty = 200, .unit_price = 12'345'678, .tax_rate = 0}},
      {.name = "qty x unit price at the bound", .currency = "EUR", .in = row("2", "5000000000000", "0"),
       .want = {.qty = 200, .unit_price = 5'000'000'000'000'000'000, .tax_rate = 0}},
      {.name = "the largest unit price times no quantity", .currency = "EUR", .in = row("0", "9000000000000", "0"),
       .want = {.qty = 0, .unit_price = 9'000'000'000'000'000'000, .tax_rate = 0}},
  };
  for (const auto& c : kCases) {
    // Each case is parsed alone, so one row can neither hide nor clear the result of another.
    const LineAmountsParse got = parse(c.currency, {c.in});
    EXPECT_TRUE(got.errors.empty()) << c.name;
    ASSERT_EQ(got.lines.size(), 1u) << c.name;
    EXPECT_EQ(got.lines[0], c.want) << c.name;
  }
}

// The message is for people, while reason is a fixed word and places holds the limit only when too
// many decimals were typed. The limit follows the field and the currency: 2 for a quantity, 6 for
// a EUR price, 3 for a rate and 0 for a fixed JPY discount.
TEST(ParseLineAmounts, ReportsEachBadFieldWithItsMessage) {
  struct Case { std::string_view name; std::string_view currency; LineAmountsText in; LineAmountsError want; };
  // A field can be too large by itself or through the product. 9223372036854.775808 scales to 2^63
  // and does not fit in 64 bits. Two times 5000000000000.005 is 10^15 + 1 minor units, one past
  // what the matching valid row reaches. In the JPY row both fields fit, but their product is
  // 1'000'000 units above 10^15. When the product is at fault the error is attached to unit_price,
  // so a row still reports a single error for it.
  const Case kCases[] = {
      {.name = "negative qty", .currency = "EUR", .in = row("-1", "1", "0"),
       .want = {.line = 0, .field = "qty", .message = "cannot be negative", .reason = "negative"}},
      {.name = "qty decimals", .currency = "EUR", .in = row("1.234", "1", "0"),
       .want = {.line = 0, .field = "qty", .message = "takes at most 2 decimal places", .reason = "too_many_places", .places = 2}},
      {.name = "qty not a number", .currency = "EUR", .in = row("abc", "1", "0"),
       .want = {.line = 0, .field = "qty", .message = "is not a number", .reason = "not_a_number"}},
      {.name = "qty twenty nines", .currency = "EUR", .in = row(std::string(20, '9'), "1", "0"),
       .want = {.line = 0, .field = "qty", .message = "is too large", .reason = "too_large"}},
      {.name = "unit price decimals", .currency = "EUR", .in = row("1", "1.2345678", "0"),
       .want = {.line = 0, .field = "unit_price", .message = "takes at most 6 decimal places", .reason = "too_many_places", .places = 6}},
      {.name = "unit price just past 64 bits", .currency = "EUR", .in = row("1", "9223372036854.775808", "0"),
       .want = {.line = 0, .field = "unit_price", .message = "is too large", .reason = "too_large"}},
      {.name = "qty x unit price one minor unit past the bound", .currency = "EUR",
       .in = row("2", "5000000000000.005", "0"),
       .want = {.line = 0, .field = "unit_price", .message = "is too large", .reason = "too_large"}},
      {.name = "each field fine, their product past the bound", .currency = "JPY",
       .in = row("1000000", "1000000001", "0"),
       .want = {.line = 0, .field = "unit_price", .message = "is too large", .reason = "too_large"}},
      {.name = "tax rate decimals", .currency = "EUR", .in = row("1", "1", "19.0001"),
       .want = {.line = 0, .field = "tax_rate", .message = "takes at most 3 decimal places", .reason = "too_many_places", .places = 3}},
      {.name = "JPY fixed discount 5.5", .currency = "JPY", .in = row("1", "1", "0", DiscountText{"fixed", "5.5"}),
       .want = {.line = 0, .field = "discount", .message = "takes at most 0 decimal places", .reason = "too_many_places", .places = 0}},
      {.name = "negative rate discount", .currency = "EUR", .in = row("1", "1", "0", DiscountText{"rate", "-5"}),
       .want = {.line = 0, .field = "discount", .message = "cannot be negative", .reason = "negative"}},
      {.name = "comma decimal", .currency = "EUR", .in = row("1", "1", "0", DiscountText{"rate", "5,5"}),
       .want = {.line = 0, .field = "discount", .message = "is not a number", .reason = "not_a_number"}},
  };
  for (const auto& c : kCases) {
    const LineAmountsParse got = parse(c.currency, {c.in});
    // Lines must be empty whenever there is an error, so a caller cannot take a partial result for
    // a complete one.
    EXPECT_TRUE(got.lines.empty()) << c.name;
    ASSERT_EQ(got.errors.size(), 1u) << c.name;
    EXPECT_EQ(got.errors[0], c.want) << c.name;
  }
}

// Errors come row by row, and within a row in the order quantity, unit price, tax rate, discount.
// A bad field does not stop the rest of its row from being read: row 1 reports three errors and
// row 2 two. Row 0 is valid, yet its line is dropped as well.
TEST(ParseLineAmounts, OneBadRowClearsEveryLineAndErrorsKeepFieldOrder) {
  const LineAmountsParse got =
      parse("EUR", {row("1", "2", "20"), row("x", "1", "1.2345", DiscountText{"fixed", "1.001"}),
                    row("-2", "-1", "0")});
  EXPECT_TRUE(got.lines.empty());
  const std::vector<LineAmountsError> want = {
      {.line = 1, .field = "qty", .message = "is not a number", .reason = "not_a_number"},
      {.line = 1, .field = "tax_rate", .message = "takes at most 3 decimal places", .reason = "too_many_places", .places = 3},
      {.line = 1, .field = "discount", .message = "takes at most 2 decimal places", .reason = "too_many_places", .places = 2},
      {.line = 2, .field = "qty", .message = "cannot be negative", .reason = "negative"},
      {.line = 2, .field = "unit_price", .message = "cannot be negative", .reason = "negative"},
  };
  EXPECT_EQ(got.errors, want);
  // No rows is a valid request and gives neither lines nor errors.
  EXPECT_EQ(parse("EUR", {}), LineAmountsParse{});
}

TEST(ParseLineAmounts, UnknownCurrencyFailsBeforeAnyRow) {
  // The row list is empty on purpose. The error can then only come from the currency, which has to
  // be looked up even when there is nothing to parse.
  auto got = parse_line_amount_rows("XYZ", {});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text(), "unknown currency code: XYZ");
}

// Unit prices keep at least the currency's digits, so 12'000'000 in EUR is "12.00". The other
// fields drop every trailing zero: a fixed discount of 500 becomes "5", not "5.00". Smaller places
// are kept when they carry a value, as in "0.000001".
TEST(FormatLineAmounts, WritesNormalisedEditingText) {
  struct Case { std::string_view name; std::uint8_t digits; LineAmounts in; LineAmountsText want; };
  // The digits also set the scale of the price. 12'345'000 has 7 places in KWD and reads 1.2345,
  // already longer than the three-digit minimum. Negative amounts are written out here although
  // parsing refuses them, so formatted text can be parsed again only when its amounts are not
  // negative.
  const Case kCases[] = {
      {.name = "no discount", .digits = 2, .in = {.qty = 150, .unit_price = 12'000'000, .tax_rate = 20000},
       .want = row("1.5", "12.00", "20")},
      {.name = "fixed", .digits = 2, .in = {.qty = 100, .unit_price = 1, .tax_rate = 5500, .discount = Discount::fixed(500)},
       .want = row("1", "0.000001", "5.5", DiscountText{"fixed", "5"})},
      {.name = "rate", .digits = 2, .in = {.qty = 0, .unit_price = 0, .tax_rate = 0, .discount = Discount::rate(2500)},
       .want = row("0", "0.00", "0", DiscountText{"rate", "2.5"})},
      {.name = "JPY", .digits = 0, .in = {.qty = 100, .unit_price = 10'000'000, .tax_rate = 8000},
       .want = row("1", "1000", "8")},
      {.name = "KWD", .digits = 3, .in = {.qty = 100, .unit_price = 12'345'000, .tax_rate = 0},
       .want = row("1", "1.2345", "0")},
      {.name = "negatives", .digits = 2, .in = {.qty = -150, .unit_price = -5, .tax_rate = -1, .discount = Discount::fixed(-7)},
       .want = row("-1.5", "-0.000005", "-0.001", DiscountText{"fixed", "-0.07"})},
      {.name = "64-bit edges", .digits = 2,
       .in = {.qty = kInt64Min, .unit_price = kInt64Max, .tax_rate = 0, .discount = Discount::rate(kInt64Min)},
       .want = row("-92233720368547758.08", "9223372036854.775807", "0",
                   DiscountText{"rate", "-9223372036854775.808"})},
  };
  for (const auto& c : kCases) {
    const std::vector<LineAmountsText> got = line_amounts_to_text(std::vector<LineAmounts>{c.in}, c.digits);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.want) << c.name;
  }
}

// Signs, leading zeros, spaces and surplus zeros disappear on the way through, and the unknown
// kind "percent" comes back as "rate".
TEST(FormatLineAmounts, TypedTextComesBackNormalisedAndReadsTheSame) {
  const std::vector<LineAmountsText> typed = {row("+001.50", " 12.5 ", "19.000", DiscountText{"fixed", "0.50"}),
                                              row("3", "0.000001", ".5", DiscountText{"percent", "10.0"})};
  const LineAmountsParse parsed = parse("EUR", typed);
  ASSERT_TRUE(parsed.errors.empty());
  const auto text = line_amounts_to_text(parsed.lines, 2);
  const std::vector<LineAmountsText> want = {row("1.5", "12.50", "19", DiscountText{"fixed", "0.5"}),
                                             row("3", "0.000001", "0.5", DiscountText{"rate", "10"})};
  EXPECT_EQ(text, want);
  // Compares the integers, not the text: writing the amounts out and reading them again must leave
  // the stored values as they were.
  EXPECT_EQ(parse("EUR", text).lines, parsed.lines);
}

TEST(LineAmountsBodies, RefuseWhileLockedBeforeLookingAtTheCurrency) {
  std::atomic<bool> locked{true};
  const std::vector<LineAmountsText> rows = {row("1", "1", "0")};
  const std::vector<LineAmounts> amounts = {{.qty = 100}};
  // Both faults are present, a lock and an unknown currency. Seeing the refusal shows that the
  // lock is tested first.
  EXPECT_EQ(parse_line_amounts_body(locked, "XYZ", rows).error().text(), "refused: locked");
  EXPECT_EQ(format_line_amounts_body(locked, "EUR", amounts).error().text(), "refused: locked");

  locked = false;
  EXPECT_EQ(parse_line_amounts_body(locked, "XYZ", {}).error().text(), "unknown currency code: XYZ");
  // The error repeats the code as the caller wrote it, in lower case, although the lookup itself
  // ignores case.
  EXPECT_EQ(format_line_amounts_body(locked, "xyz", amounts).error().text(), "unknown currency code: xyz");
  EXPECT_EQ(parse_line_amounts_body(locked, "eur", rows)->lines.size(), 1u);
  // Only qty was set in this line, so the price is its default of zero, still written with the two
  // EUR digits.
  EXPECT_EQ(format_line_amounts_body(locked, "EUR", amounts)->at(0).unit_price, "0.00");
}

// The parse tables above produce no discount_exceeds_line, so its wording is checked here
// directly. The limit 7 differs from the ones in those tables, which shows that the number is
// taken from the error itself.
TEST(LineAmountsErrorMessage, CoversEveryVariant) {
  EXPECT_EQ(line_amounts_error_message(MoneyError::discount_exceeds_line()), "exceeds the line");
  EXPECT_EQ(line_amounts_error_message(MoneyError::overflow()), "is too large");
  EXPECT_EQ(line_amounts_error_message(MoneyError::too_many_decimal_places(7)), "takes at most 7 decimal places");
}

}  // namespace
}  // namespace quorvane
