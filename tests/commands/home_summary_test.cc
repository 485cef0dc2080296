/*
 * Pins down the figures of the home summary with fixed inputs and no host or database. Amounts are
 * added to a tally one at a time and read back as rows, one for each currency code, where a sum
 * that leaves the 64-bit range turns into a mark on its row. The other two cases order documents
 * by due date, compared as text, and count the days between two dates, giving no number when one
 * can't be read.
 */
#include "commands/home_summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Codes are compared byte for byte, so "eur" gets a row apart from "EUR". The negative amount is
// subtracted from the row already there: 10000 - 2500 leaves 7500.
TEST(CurrencyTally, KeepsOneRowPerExactCodeInTheOrderFirstMet) {
  CurrencyTally tally;
  tally.add_receivable("EUR", 10000);
  tally.add_paid_this_month("USD", 500);
  tally.add_overdue("EUR", 4000);
  tally.add_receivable("eur", 1);
  tally.add_receivable("EUR", -2500);
  const std::vector<HomeCurrencyRow> expected = {
      {.code = "EUR", .receivable_minor = 7500, .overdue_minor = 4000, .paid_this_month_minor = 0},
      {.code = "USD", .receivable_minor = 0, .overdue_minor = 0, .paid_this_month_minor = 500},
      {.code = "eur", .receivable_minor = 1, .overdue_minor = 0, .paid_this_month_minor = 0},
  };
  EXPECT_EQ(tally.rows(), expected);
}

// Receivables of many large documents once wrapped round to a negative sum,
// and later failed the whole screen; now the one currency is marked.
TEST(CurrencyTally, ASumBeyondTheRangeMarksItsCurrencyOnly) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::string_view name;
    void (CurrencyTally::*add)(std::string_view, std::int64_t);
    std::int64_t first;
    std::int64_t second;
  };
  // The sum is pushed past both ends of the range and through each of the three adders, so no
  // column can be left without the check.
  const Case kCases[] = {
      {.name = "receivable up", .add = &CurrencyTally::add_receivable, .first = kMax, .second = 1},
      {.name = "overdue down", .add = &CurrencyTally::add_overdue, .first = kMin, .second = -1},
      {.name = "paid this month", .add = &CurrencyTally::add_paid_this_month, .first = kMax, .second = kMax},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CurrencyTally tally;
    // The USD row comes before the overflow and the GBP row after it; both must keep their
    // amounts. The EUR row loses even the 5 it held, since a marked row shows zeros.
    tally.add_receivable("USD", 700);
    tally.add_receivable("EUR", 5);
    (tally.*c.add)("EUR", c.first);
    (tally.*c.add)("EUR", c.second);
    // A marked row takes nothing more, not even an amount that would fit.
    tally.add_receivable("EUR", 1);
    tally.add_paid_this_month("GBP", 3);
    const std::vector<HomeCurrencyRow> expected = {
        {.code = "USD", .receivable_minor = 700},
        {.code = "EUR", .overflow = true},
        {.code = "GBP", .paid_this_month_minor = 3},
    };
    EXPECT_EQ(tally.rows(), expected);
  }
  CurrencyTally tally;
  // Marking a code that has no row yet makes one, with every amount at zero.
  tally.mark_overflow("CHF");
  EXPECT_EQ(json::to_json(tally.rows()),
            R"([{"code":"CHF","receivable_minor":0,"overdue_minor":0,"paid_this_month_minor":0,"overflow":true}])");
}

TEST(SortByDueDate, SoonestFirstUndatedLastTiesKeepTheirOrder) {
  struct Due {
    const char* id;
    const char* due;  // nullptr: none
  };
  // As text, "2024-04-30" comes before "2024-05", which comes before "2024-05-01". The ties b and
  // e, and the undated a and d, must come out in the order they went in, so the sort has to be
  // stable.
  constexpr Due kDue[] = {{"a", nullptr}, {"b", "2024-05-01"}, {"c", "2024-04-30"}, {"d", nullptr},
                          {"e", "2024-05-01"}, {"f", "2024-05"}, {"g", ""}};
  std::vector<Document> docs;
  for (const auto& d : kDue) {
    docs.emplace_back().id = d.id;
    if (d.due != nullptr) docs.back().due_date.emplace(d.due);
  }
  sort_by_due_date(docs);
  std::string order;
  for (const auto& d : docs) order += d.id;
  // An empty date sorts first, a date that is a prefix of another before it.
  EXPECT_EQ(order, "gcfbead");
}

TEST(DaysSinceExport, WholeDaysFromTheStoredDate) {
  struct Case {
    const char* stored;  // nullptr: no stored date
    std::optional<std::int64_t> days;
  };
  // February 2026 has 28 days, so from the 3rd it is 25 days to the month's end and 5 more to 5
  // March, 30 in all. A stored date after today gives a negative count and isn't clamped to zero.
  const Case cases[] = {
      {.stored = nullptr, .days = std::nullopt},
      {.stored = "2026-03-05", .days = 0},
      {.stored = "2026-02-03", .days = 30},
      {.stored = "2025-03-05", .days = 365},
      {.stored = "2026-03-07", .days = -2},
      {.stored = "5 March 2026", .days = std::nullopt},
      {.stored = "", .days = std::nullopt},
  };
  for (const auto& c : cases) {
    const auto stored = c.stored ? std::optional<std::string>(c.stored) : std::nullopt;
    EXPECT_EQ(days_since_export(stored, "2026-03-05"), c.days) << (c.stored ? c.stored : "-");
  }
  EXPECT_EQ(days_since_export("2026-03-05", "today"), std::nullopt);
}

}  // namespace
}  // namespace quorvane
