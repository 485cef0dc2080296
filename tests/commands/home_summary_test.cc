#include "commands/home_summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

TEST(CurrencyTally, KeepsOneRowPerExactCodeInTheOrderFirstMet) {
  CurrencyTally tally;
  ASSERT_TRUE(tally.add_receivable("EUR", 10000));
  ASSERT_TRUE(tally.add_paid_this_month("USD", 500));
  ASSERT_TRUE(tally.add_overdue("EUR", 4000));
  ASSERT_TRUE(tally.add_receivable("eur", 1));
  ASSERT_TRUE(tally.add_receivable("EUR", -2500));
  const std::vector<HomeCurrencyRow> expected = {
      {.code = "EUR", .receivable_minor = 7500, .overdue_minor = 4000, .paid_this_month_minor = 0},
      {.code = "USD", .receivable_minor = 0, .overdue_minor = 0, .paid_this_month_minor = 500},
      {.code = "eur", .receivable_minor = 1, .overdue_minor = 0, .paid_this_month_minor = 0},
  };
  EXPECT_EQ(tally.rows(), expected);
}

// Receivables of many large documents once wrapped round to a negative sum.
TEST(CurrencyTally, RefusesASumBeyondTheRangeAndKeepsTheLastGoodFigure) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  CurrencyTally tally;
  ASSERT_TRUE(tally.add_receivable("EUR", kMax));
  const auto over = tally.add_receivable("EUR", 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "Overflow");
  EXPECT_EQ(tally.rows()[0].receivable_minor, kMax);
  ASSERT_TRUE(tally.add_overdue("EUR", kMin));
  EXPECT_FALSE(tally.add_overdue("EUR", -1));
  ASSERT_TRUE(tally.add_paid_this_month("EUR", kMax));
  EXPECT_FALSE(tally.add_paid_this_month("EUR", kMax));
}

TEST(SortByDueDate, SoonestFirstUndatedLastTiesKeepTheirOrder) {
  struct Due {
    const char* id;
    const char* due;  // nullptr: none
  };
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
