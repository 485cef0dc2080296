/*
 * Checks the arithmetic behind an invoice, from one rounded division up to the totals. A line goes
 * through gross, discount, net, tax and total, with rounding to whole minor units on the way.
 * Computed lines are then grouped by tax rate and summed. Failures come back as a MoneyError
 * instead of a wrapped number, except for a division by a non-positive number, which stops the
 * process. The helpers build either input lines or finished results, so that the breakdown can be
 * tested apart from the line calculation.
 */
#include "money/line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace quorvane {
namespace {

constexpr std::int64_t kMax = kInt64Max;
constexpr std::int64_t kMin = kInt64Min;

// These strings are compared by other code, so changing a letter or a space breaks the match even
// if the meaning stays the same.
TEST(MoneyError, DebugTextsAreTheOnesThePageMatches) {
  EXPECT_EQ(MoneyError::invalid_number().debug_text(), "InvalidNumber");
  EXPECT_EQ(MoneyError::negative_not_allowed().debug_text(), "NegativeNotAllowed");
  EXPECT_EQ(MoneyError::too_many_decimal_places(2).debug_text(), "TooManyDecimalPlaces { max: 2 }");
  EXPECT_EQ(MoneyError::too_many_decimal_places(2).debug_text().size(), 31u);
  // The largest 32-bit value gives the longest form of this text, with ten digits.
  EXPECT_EQ(MoneyError::too_many_decimal_places(4294967295u).debug_text(),
            "TooManyDecimalPlaces { max: 4294967295 }");
  EXPECT_EQ(MoneyError::overflow().debug_text(), "Overflow");
  EXPECT_EQ(MoneyError::discount_exceeds_line().debug_text(), "DiscountExceedsLine");
}

// The quotient is cut towards zero and then moved one step away from zero when twice the remainder
// reaches the denominator. 15/10 leaves 5, and 10 >= 10 gives 2. 14999/10000 leaves 4999, and 9998
// < 10000 keeps 1. Negative numerators mirror this, so -15/10 is -2.
TEST(DivRoundHalfAway, HalvesMoveAwayFromZero) {
  struct Case { std::int64_t num, den, want; };
  constexpr Case kCases[] = {
      {.num = 5, .den = 10, .want = 1},       {.num = 15, .den = 10, .want = 2},
      {.num = 25, .den = 10, .want = 3},      {.num = -5, .den = 10, .want = -1},
      {.num = 14999, .den = 10000, .want = 1}, {.num = -15, .den = 10, .want = -2},
      {.num = 7, .den = 3, .want = 2},        {.num = -7, .den = 3, .want = -2},
      {.num = 4, .den = 10, .want = 0},       {.num = -4, .den = 10, .want = 0},
      {.num = 0, .den = 7, .want = 0},        {.num = 3, .den = 7, .want = 0},
      {.num = 4, .den = 7, .want = 1},  // odd den: 2|r| = 8 >= 7
  };
  for (const auto& c : kCases)
    EXPECT_EQ(static_cast<std::int64_t>(div_round_half_away(c.num, c.den)), c.want) << c.num << "/" << c.den;
}

// Doubling the remainder or adding half the denominator would overflow here. For (kInt128Max - 1)
// / kInt128Max the remainder is kInt128Max - 1, and twice that does not fit in 128 bits, so the
// comparison has to be made another way. kInt128Min / 3 leaves -2, and 4 >= 3 moves the result one
// further down.
TEST(DivRoundHalfAway, ExtremeNumeratorsDoNotOverflow) {
  EXPECT_EQ(div_round_half_away(kInt128Max, 2), kInt128Max / 2 + 1);
  EXPECT_EQ(div_round_half_away(kInt128Min, 3), kInt128Min / 3 - 1);
  EXPECT_EQ(div_round_half_away(kInt128Max, kInt128Max), 1);
  EXPECT_EQ(div_round_half_away(kInt128Max - 1, kInt128Max), 1);
  EXPECT_EQ(div_round_half_away(kInt128Min, kInt128Max), -1);
}

// A non-positive denominator is a mistake in the calling code rather than in user input, so it
// ends the process with a message. Callers have to rule it out beforehand, as compute_line_amounts
// does for tax rates of -100 % and below when prices include tax.
TEST(DivRoundHalfAwayDeathTest, NonPositiveDenStops) {
  EXPECT_DEATH((void)div_round_half_away(1, 0), "div_round_half_away: den must be positive");
  EXPECT_DEATH((void)div_round_half_away(1, -10), "div_round_half_away: den must be positive");
}

// The arguments of compute_line_amounts with a name for failure messages. Cases set only what they
// are about; the defaults mean no discount, no tax and prices without tax.
struct LineCase {
  std::string_view name;
  std::int64_t qty;
  std::int64_t unit_price;
  std::optional<Discount> discount = std::nullopt;
  std::int64_t tax_rate = 0;
  PricesIncludeTax inclusive = PricesIncludeTax::No;
};

// Gross is qty * unit_price / 10^6, and rates count 100000 as 100 %. In the first case 150 *
// 123'450'000 / 10^6 = 18517.5, rounded to 18518. Tax is taken from that rounded value: 18518 *
// 20000 / 100000 = 3703.6, so 3704, and the total is 22222.
TEST(ComputeLineAmounts, ComputesRoundedAmounts) {
  struct Case { LineCase in; ComputedLine want; };
  // With tax included the total is fixed first and net is taken out of it: 18518 * 100000 / 120000
  // = 15431.67, so 15432, and the remaining 3086 is the tax. A discount comes off before either
  // calculation: 750 less 12.5 %, which is 93.75 and rounds to 94, leaves 656, then 65.6 of tax
  // rounds to 66. The limit on a discount is tested on the rounded amount, which is why 100.001 %
  // of 100 passes as 100.
  const Case kCases[] = {
      {.in = {.name = "exclusive, 185.175 rounds up", .qty = 150, .unit_price = 123'450'000, .tax_rate = 20000},
       .want = {.gross = 18518, .discount = 0, .net = 18518, .tax = 3704, .total = 22222, .rate = 20000}},
      {.in = {.name = "inclusive", .qty = 150, .unit_price = 123'450'000, .tax_rate = 20000,
              .inclusive = PricesIncludeTax::Yes},
       .want = {.gross = 18518, .discount = 0, .net = 15432, .tax = 3086, .total = 18518, .rate = 20000}},
      {.in = {.name = "inclusive 19 %", .qty = 100, .unit_price = 11'900'000, .tax_rate = 19000,
              .inclusive = PricesIncludeTax::Yes},
       .want = {.gross = 1190, .discount = 0, .net = 1000, .tax = 190, .total = 1190, .rate = 19000}},
      {.in = {.name = "inclusive net 93.46 rounds down", .qty = 100, .unit_price = 1'000'000, .tax_rate = 7000,
              .inclusive = PricesIncludeTax::Yes},
       .want = {.gross = 100, .discount = 0, .net = 93, .tax = 7, .total = 100, .rate = 7000}},
      {.in = {.name = "tax 0.5 rounds away", .qty = 100, .unit_price = 100'000, .tax_rate = 5000},
       .want = {.gross = 10, .discount = 0, .net = 10, .tax = 1, .total = 11, .rate = 5000}},
      {.in = {.name = "half a minor unit rounds up", .qty = 50, .unit_price = 10'000},
       .want = {.gross = 1, .discount = 0, .net = 1, .tax = 0, .total = 1, .rate = 0}},
      {.in = {.name = "fixed discount equal to gross", .qty = 100, .unit_price = 1'000'000,
              .discount = Discount::fixed(100), .tax_rate = 20000},
       .want = {.gross = 100, .discount = 100, .net = 0, .tax = 0, .total = 0, .rate = 20000}},
      {.in = {.name = "rate discount above 100 % rounding to gross", .qty = 100, .unit_price = 1'000'000,
              .discount = Discount::rate(100001)},
       .want = {.gross = 100, .discount = 100, .net = 0, .tax = 0, .total = 0, .rate = 0}},
      {.in = {.name = "negative rate discount raises net", .qty = 100, .unit_price = 1'000'000,
              .discount = Discount::rate(-10000)},
       .want = {.gross = 100, .discount = -10, .net = 110, .tax = 0, .total = 110, .rate = 0}},
      {.in = {.name = "negative tax rate", .qty = 100, .unit_price = 1'000'000, .tax_rate = -5000},
       .want = {.gross = 100, .discount = 0, .net = 100, .tax = -5, .total = 95, .rate = -5000}},
      {.in = {.name = "rate discount then tax", .qty = 300, .unit_price = 2'500'000,
              .discount = Discount::rate(12500), .tax_rate = 10000},
       .want = {.gross = 750, .discount = 94, .net = 656, .tax = 66, .total = 722, .rate = 10000}},
      {.in = {.name = "inclusive with discount", .qty = 100, .unit_price = 12'000'000,
              .discount = Discount::fixed(200), .tax_rate = 20000, .inclusive = PricesIncludeTax::Yes},
       .want = {.gross = 1200, .discount = 200, .net = 833, .tax = 167, .total = 1000, .rate = 20000}},
      {.in = {.name = "inclusive just above -100 %", .qty = 100, .unit_price = 1'000'000,
              .tax_rate = -99999, .inclusive = PricesIncludeTax::Yes},
       .want = {.gross = 100, .discount = 0, .net = 10'000'000, .tax = -9'999'900, .total = 100,
                .rate = -99999}},
      {.in = {.name = "zero quantity", .qty = 0, .unit_price = 5'000'000, .tax_rate = 20000},
       .want = {.gross = 0, .discount = 0, .net = 0, .tax = 0, .total = 0, .rate = 20000}},
      {.in = {.name = "largest gross, no tax", .qty = kMaxAmountMinor, .unit_price = 1'000'000},
       .want = {.gross = kMaxAmountMinor, .discount = 0, .net = kMaxAmountMinor, .tax = 0, .total = kMaxAmountMinor,
                .rate = 0}},
      {.in = {.name = "negative gross cleared by an equal discount", .qty = -100, .unit_price = 1'000'000,
              .discount = Discount::rate(100000)},
       .want = {.gross = -100, .discount = -100, .net = 0, .tax = 0, .total = 0, .rate = 0}},
  };
  for (const auto& c : kCases) {
    auto got = compute_line_amounts(c.in.qty, c.in.unit_price, c.in.discount, c.in.tax_rate, c.in.inclusive);
    ASSERT_TRUE(got.has_value()) << c.in.name << ": " << got.error();
    EXPECT_EQ(*got, c.want) << c.in.name;
    // Net and tax must add up to the total exactly, whichever of them was rounded. Rounding all
    // three separately could leave them one minor unit apart.
    EXPECT_EQ(got->net + got->tax, got->total) << c.in.name;
  }
}

// A line may not end with a negative net, and that is reported as discount_exceeds_line even when
// there is no discount: -50 * 10'000 / 10^6 is -0.5, which rounds to -1 and is refused. A negative
// fixed discount is refused for its sign, whereas the previous table accepts a negative rate
// discount as a surcharge.
TEST(ComputeLineAmounts, RefusesWithTheRightError) {
  struct Case { LineCase in; MoneyError want; };
  // kMin * kMin is 2^126, which still fits in 128 bits, so the product is exact and only the
  // result is out of range. With tax included the divisor is 100000 plus the rate; at -100000 it
  // is zero and below that negative, so the rate is refused before the division. The last row has
  // a bad rate and an oversized gross, and the overflow is reported because gross is worked out
  // first.
  const Case kCases[] = {
      {.in = {.name = "negative gross without discount", .qty = -50, .unit_price = 10'000},
       .want = MoneyError::discount_exceeds_line()},
      {.in = {.name = "fixed discount above gross", .qty = 100, .unit_price = 1'000'000,
              .discount = Discount::fixed(101)},
       .want = MoneyError::discount_exceeds_line()},
      {.in = {.name = "negative fixed discount", .qty = 100, .unit_price = 1'000'000,
              .discount = Discount::fixed(-1)},
       .want = MoneyError::negative_not_allowed()},
      {.in = {.name = "fixed discount on zero gross", .qty = 0, .unit_price = 1'000'000,
              .discount = Discount::fixed(1)},
       .want = MoneyError::discount_exceeds_line()},
      {.in = {.name = "rate discount 200 %", .qty = 100, .unit_price = 1'000'000,
              .discount = Discount::rate(200000)},
       .want = MoneyError::discount_exceeds_line()},
      {.in = {.name = "gross overflows", .qty = kMax, .unit_price = 2'000'000},
       .want = MoneyError::overflow()},
      {.in = {.name = "gross underflows", .qty = kMax, .unit_price = -2'000'000},
       .want = MoneyError::overflow()},
      {.in = {.name = "extreme operands: product exact, gross overflows", .qty = kMin, .unit_price = kMin},
       .want = MoneyError::overflow()},
      {.in = {.name = "total overflows", .qty = kMax, .unit_price = 1'000'000, .tax_rate = 20000},
       .want = MoneyError::overflow()},
      {.in = {.name = "tax overflows", .qty = kMax, .unit_price = 1'000'000, .tax_rate = 300000},
       .want = MoneyError::overflow()},
      {.in = {.name = "negative rate discount overflows the amount", .qty = kMax, .unit_price = 1'000'000,
              .discount = Discount::rate(-10000)},
       .want = MoneyError::overflow()},
      {.in = {.name = "rate discount product overflows", .qty = kMax, .unit_price = 1'000'000,
              .discount = Discount::rate(kMin)},
       .want = MoneyError::overflow()},
      {.in = {.name = "inclusive net overflows", .qty = kMax / 2, .unit_price = 1'000'000,
              .tax_rate = -60000, .inclusive = PricesIncludeTax::Yes},
       .want = MoneyError::overflow()},
      {.in = {.name = "inclusive at -100 %", .qty = 100, .unit_price = 1'000'000, .tax_rate = -100000,
              .inclusive = PricesIncludeTax::Yes},
       .want = MoneyError::invalid_number()},
      {.in = {.name = "inclusive below -100 %", .qty = 100, .unit_price = 1'000'000, .tax_rate = kMin,
              .inclusive = PricesIncludeTax::Yes},
       .want = MoneyError::invalid_number()},
      {.in = {.name = "gross failure comes before the rate test", .qty = kMax, .unit_price = kMax,
              .tax_rate = -100000, .inclusive = PricesIncludeTax::Yes},
       .want = MoneyError::overflow()},
  };
  for (const auto& c : kCases) {
    auto got = compute_line_amounts(c.in.qty, c.in.unit_price, c.in.discount, c.in.tax_rate, c.in.inclusive);
    ASSERT_FALSE(got.has_value()) << c.in.name;
    EXPECT_EQ(got.error(), c.want) << c.in.name;
  }
}

// A gross (qty x unit price) and a total are taken up to kMaxAmountMinor in
// magnitude and refused one minor unit beyond, after rounding.
TEST(ComputeLineAmounts, GrossAndTotalAreBoundedAtTheEdge) {
  // With qty 1'000'000 the division by 10^6 cancels out, so the gross equals unit_price and each
  // case can name its distance from the bound directly.
  constexpr std::int64_t kBound = kMaxAmountMinor;
  struct Case {
    LineCase in;
    std::optional<std::int64_t> total;  // nothing: Overflow
  };
  // With qty 1'000 the price is divided by 1'000, so adding 499 gives the bound plus 0.499, which
  // rounds back onto it, and adding 500 gives a half, which rounds past it. In the tax case four
  // fifths of the bound plus 25 % of that is exactly the bound. The negative cases carry a 100 %
  // discount, because without it they would be refused for a negative net and say nothing about
  // the bound.
  const Case kCases[] = {
      {.in = {.name = "gross at the bound", .qty = 1'000'000, .unit_price = kBound}, .total = kBound},
      {.in = {.name = "gross one above", .qty = 1'000'000, .unit_price = kBound + 1}, .total = std::nullopt},
      {.in = {.name = "gross rounding down onto the bound", .qty = 1'000, .unit_price = kBound * 1'000 + 499},
       .total = kBound},
      {.in = {.name = "gross rounding up past the bound", .qty = 1'000, .unit_price = kBound * 1'000 + 500},
       .total = std::nullopt},
      {.in = {.name = "negative gross at the bound, cleared", .qty = 1'000'000, .unit_price = -kBound,
              .discount = Discount::rate(100000)},
       .total = 0},
      {.in = {.name = "negative gross one beyond", .qty = 1'000'000, .unit_price = -kBound - 1,
              .discount = Discount::rate(100000)},
       .total = std::nullopt},
      {.in = {.name = "tax carries the total onto the bound", .qty = 1'000'000, .unit_price = kBound / 5 * 4,
              .tax_rate = 25000},
       .total = kBound},
      {.in = {.name = "tax carries the total past the bound", .qty = 1'000'000, .unit_price = kBound,
              .tax_rate = 1},
       .total = std::nullopt},
      {.in = {.name = "a negative rate discount carries it past", .qty = 1'000'000, .unit_price = kBound,
              .discount = Discount::rate(-1)},
       .total = std::nullopt},
      {.in = {.name = "tax included: the total is the gross", .qty = 1'000'000, .unit_price = kBound,
              .tax_rate = 20000, .inclusive = PricesIncludeTax::Yes},
       .total = kBound},
  };
  for (const auto& c : kCases) {
    auto got = compute_line_amounts(c.in.qty, c.in.unit_price, c.in.discount, c.in.tax_rate, c.in.inclusive);
    if (c.total) {
      ASSERT_TRUE(got.has_value()) << c.in.name << ": " << got.error();
      EXPECT_EQ(got->total, *c.total) << c.in.name;
    } else {
      // got->total in the message is read only when the assertion fails, which is when a value is
      // present.
      ASSERT_FALSE(got.has_value()) << c.in.name << ": total " << got->total;
      EXPECT_EQ(got.error(), MoneyError::overflow()) << c.in.name;
    }
  }
  // The bound is inclusive on the negative side too. kInt64Min is tested because its absolute
  // value does not fit in 64 bits, so a check that simply negates the number would go wrong there.
  EXPECT_EQ(*check_amount_bound(-kBound), -kBound);
  EXPECT_EQ(check_amount_bound(kInt64Min).error(), MoneyError::overflow());
}

// Without included tax the rate is only a multiplier: 100 * -100000 / 100000 is -100, and the
// total comes to 0. The same rate is refused in the table above when prices include tax.
TEST(ComputeLineAmounts, ExclusiveNegativeTaxRateOfAnySizeIsFine) {
  // Only the inclusive case divides by 100 % + rate.
  auto got = compute_line_amounts(100, 1'000'000, std::nullopt, -100000, PricesIncludeTax::No);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->tax, -100);
  EXPECT_EQ(got->total, 0);
}

// Builds a finished line without calling compute_line_amounts. Gross and total are derived from
// the arguments, so net = gross - discount and total = net + tax hold in each line it makes. The
// sums are plain 64-bit additions, so the arguments must leave room for them.
ComputedLine computed(std::int64_t rate, std::int64_t net, std::int64_t tax, std::int64_t discount = 0) {
  return {.gross = net + discount, .discount = discount, .net = net, .tax = tax, .total = net + tax, .rate = rate};
}

// Lines with the same rate are added together even when others stand between them: the two at
// 20000 give 1000 + 300 net and 200 + 60 tax. The tax is the sum of the amounts already rounded on
// the lines, not worked out again from the summed net. Rates sort as signed numbers, so -5000
// comes before 0.
TEST(BuildTaxBreakdown, MergesEqualRatesInAscendingOrder) {
  const std::vector<ComputedLine> lines = {computed(20000, 1000, 200), computed(0, 500, 0),
                                           computed(20000, 300, 60), computed(5500, 100, 6),
                                           computed(-5000, 100, -5)};
  auto rows = build_tax_breakdown(lines);
  ASSERT_TRUE(rows.has_value());
  const std::vector<TaxBreakdownRow> want = {{.rate = -5000, .net = 100, .tax = -5},
                                             {.rate = 0, .net = 500, .tax = 0},
                                             {.rate = 5500, .net = 100, .tax = 6},
                                             {.rate = 20000, .net = 1300, .tax = 260}};
  EXPECT_EQ(*rows, want);
  EXPECT_TRUE(build_tax_breakdown({})->empty());
}

// A row exists because its rate occurs on a line, not because there is an amount to show, so it
// must not be dropped when both sums are zero.
TEST(BuildTaxBreakdown, ZeroSumsStillGiveARow) {
  auto rows = build_tax_breakdown(std::vector<ComputedLine>{computed(7000, 0, 0)});
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0], (TaxBreakdownRow{.rate = 7000, .net = 0, .tax = 0}));
}

// The two nets share a rate and add up to kMax + 1, so the accumulation within a row has to be
// checked and not just the line values.
TEST(BuildTaxBreakdown, SumLeavingTheRangeIsOverflow) {
  const std::vector<ComputedLine> lines = {computed(0, kMax, 0), computed(0, 1, 0)};
  ASSERT_FALSE(build_tax_breakdown(lines).has_value());
  EXPECT_EQ(build_tax_breakdown(lines).error(), MoneyError::overflow());
}

// Builds an input line with fixed id and description. The tax rate comes before the discount here,
// the reverse of compute_line_amounts, so that the discount can be left out.
Line line(std::int64_t qty, std::int64_t unit_price, std::int64_t tax_rate,
          std::optional<Discount> discount = std::nullopt) {
  return Line{.id = "l", .description = "d", .qty = qty, .unit_price = unit_price, .discount = discount,
              .tax_rate = tax_rate};
}

// Gross in Totals is net plus tax, 13300 + 590 = 13890. In ComputedLine the same word means the
// amount before the discount, so the two must not be compared. The two lines at rate 5000 share
// one breakdown row, 10000 + 1800 = 11800 net, although the line at rate 0 stands between them.
TEST(ComputeTotals, SumsLinesAndKeepsTheInvariants) {
  const std::vector<Line> lines = {line(100, 100'000'000, 5000), line(200, 10'000'000, 0, Discount::fixed(500)),
                                   line(100, 20'000'000, 5000, Discount::rate(10000))};
  auto totals = compute_totals(lines, PricesIncludeTax::No);
  ASSERT_TRUE(totals.has_value()) << totals.error();
  // Lines: 10000 net + 500 tax; 2000 - 500 = 1500 net; 2000 - 200 = 1800 net + 90 tax.
  const Totals want = {.net = 13300, .discount = 700, .tax = 590, .gross = 13890,
                       .breakdown = {{.rate = 0, .net = 1500, .tax = 0}, {.rate = 5000, .net = 11800, .tax = 590}}};
  EXPECT_EQ(*totals, want);
  EXPECT_EQ(totals->gross, totals->net + totals->tax);

  // An invoice without lines succeeds with zero sums and an empty breakdown; it is not an error.
  auto empty = compute_totals({}, PricesIncludeTax::Yes);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, Totals{});
}

// The second and third lines both fail, each with a different error: a negative fixed discount and
// a negative net. Getting the first of the two shows that lines are taken in order and that the
// first failure is handed on unchanged.
TEST(ComputeTotals, StopsAtTheFirstFailingLine) {
  const std::vector<Line> lines = {line(100, 1'000'000, 0), line(100, 1'000'000, 0, Discount::fixed(-1)),
                                   line(-100, 1'000'000, 0)};
  auto totals = compute_totals(lines, PricesIncludeTax::No);
  ASSERT_FALSE(totals.has_value());
  EXPECT_EQ(totals.error(), MoneyError::negative_not_allowed());
}

TEST(ComputeTotals, GrandTotalLeavingTheRangeIsOverflowNotAWrap) {
  // Each line alone is valid; only their sum leaves the range.
  const std::vector<Line> lines = {line(kMax / 100 * 100, 1'000'000, 0), line(kMax / 100 * 100, 1'000'000, 0)};
  auto totals = compute_totals(lines, PricesIncludeTax::No);
  ASSERT_FALSE(totals.has_value());
  // The failure must come back as an error value. A wrapped 64-bit sum would be a negative number
  // that looks like an ordinary total.
  EXPECT_EQ(totals.error(), MoneyError::overflow());
}

TEST(Money, CheckedArithmetic) {
  EXPECT_EQ(*checked_add(5, 7), 12);
  EXPECT_EQ(*checked_sub(5, 7), -2);
  EXPECT_EQ(checked_add(kMax, 1).error(), MoneyError::overflow());
  EXPECT_EQ(checked_sub(kMin, 1).error(), MoneyError::overflow());
  // 0 - kMin is 2^63, one more than kMax. Subtraction therefore cannot be written as adding the
  // negated value, since that negation would already overflow.
  EXPECT_EQ(checked_sub(0, kMin).error(), MoneyError::overflow());
  // The cast has to come before the addition. Adding 1 to kMax in 64 bits would overflow before
  // narrow_to_i64 saw the value.
  EXPECT_EQ(narrow_to_i64(static_cast<Int128>(kMax) + 1).error(), MoneyError::overflow());
  EXPECT_EQ(*narrow_to_i64(kMin), kMin);
}

}  // namespace
}  // namespace quorvane
