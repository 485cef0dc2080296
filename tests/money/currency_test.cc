/*
 * Checks the currency table and the lookups built on it. The first test walks the table and pins
 * its size, order, code shape and minor-unit digits. The second sends one list of codes through
 * the strict, defaulting and optional lookups, so that the three agree on what counts as known.
 * The last calls the request body with a lock flag, which turns a call that would succeed into a
 * refusal.
 */
#include "money/currency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace quorvane {
namespace {

TEST(CurrencyTable, HoldsTheIsoCodesInOrderWithTheirDigits) {
  const auto table = currency_table();
  ASSERT_EQ(table.size(), 154u);
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const CurrencyEntry& a, const CurrencyEntry& b) { return a.code < b.code; }));
  // is_sorted accepts equal neighbours, so duplicates need this second check. Because the order is
  // already established, two equal codes would have to stand side by side, where adjacent_find
  // sees them.
  EXPECT_EQ(std::adjacent_find(table.begin(), table.end(),
                               [](const CurrencyEntry& a, const CurrencyEntry& b) { return a.code == b.code; }),
            table.end());
  // Codes are collected in table order, so the comparisons below pin both which currencies depart
  // from two digits and the order they come in.
  std::string zero, three;
  for (const CurrencyEntry& e : table) {
    EXPECT_EQ(e.code.size(), 3u);
    EXPECT_TRUE(std::all_of(e.code.begin(), e.code.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << e.code;
    EXPECT_FALSE(e.english_name.empty()) << e.code;
    if (e.digits == 0) zero += std::string(e.code) + " ";
    if (e.digits == 3) three += std::string(e.code) + " ";
    EXPECT_TRUE(e.digits == 0 || e.digits == 2 || e.digits == 3) << e.code;
  }
  EXPECT_EQ(zero, "BIF CLP DJF GNF ISK JPY KMF KRW PYG RWF UGX VND VUV XAF XOF XPF ");
  EXPECT_EQ(three, "BHD IQD JOD KWD LYD OMR TND ");
  EXPECT_EQ(table.front().code, "AED");
  EXPECT_EQ(table.front().english_name, "UAE Dirham");
  EXPECT_EQ(table.back().code, "ZWL");
}

TEST(CurrencyLookup, FoldsOnlyAsciiCaseAndTrimsNothing) {
  struct Case { std::string_view code; int digits; };  // -1: not in the table
  constexpr Case kCases[] = {
      {.code = "EUR", .digits = 2},  {.code = "eur", .digits = 2},  {.code = "Eur", .digits = 2},
      {.code = "JPY", .digits = 0},  {.code = "KWD", .digits = 3},  {.code = "XPF", .digits = 0},
      {.code = "aed", .digits = 2},  {.code = "zwl", .digits = 2},
      {.code = "XXX", .digits = -1}, {.code = "", .digits = -1},    {.code = "EUR ", .digits = -1},
      {.code = " EUR", .digits = -1}, {.code = "EURO", .digits = -1}, {.code = "EU", .digits = -1},
      {.code = "\xC3\xA9UR", .digits = -1},
  };
  for (const auto& c : kCases) {
    auto strict = find_currency_digits(c.code);
    if (c.digits < 0) {
      ASSERT_FALSE(strict.has_value()) << c.code;
      EXPECT_EQ(strict.error().text(), "unknown currency code: " + std::string(c.code));
      // The fallback is 2, the same answer EUR gives, so this function alone cannot tell an
      // unknown code from a two-digit currency.
      EXPECT_EQ(currency_digits_or_default(c.code), 2) << c.code;
      EXPECT_EQ(lookup_currency_digits(c.code), std::nullopt) << c.code;
    } else {
      ASSERT_TRUE(strict.has_value()) << c.code;
      EXPECT_EQ(*strict, c.digits) << c.code;
      EXPECT_EQ(currency_digits_or_default(c.code), c.digits) << c.code;
    }
  }
}

// The outer result says whether the call was allowed and the inner optional whether the code was
// found. An unknown code is therefore a success holding nullopt, not an error.
TEST(CurrencyDigitsBody, AnswersNullForUnknownAndRefusesWhileLocked) {
  std::atomic<bool> locked{false};
  EXPECT_EQ(*currency_digits_body(locked, "kwd"), std::optional<std::uint8_t>(3));
  EXPECT_EQ(*currency_digits_body(locked, "XYZ"), std::nullopt);
  locked = true;
  auto refused = currency_digits_body(locked, "EUR");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "refused: locked");
}

}  // namespace
}  // namespace quorvane
