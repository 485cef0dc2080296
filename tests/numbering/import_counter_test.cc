/*
 * Checks the counter a document type ends up with when a pack is imported, given the counter on
 * this device, the one in the pack and the numbers already held per year. Each row of the table is
 * one merge, and a single loop compares the whole resulting pair of number and year.
 */
#include "numbering/import_counter.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(CounterAfterImport, MovesPastTheNumbersOfTheCurrentSeriesOnly) {
  struct Case {
    const char* name;
    std::optional<TypeCounter> device;
    TypeCounter pack;
    bool after_max, reset_yearly;
    HeldNumbers held;
    TypeCounter want;
  };
  // A held number is used up, so the counter goes one past it: counters 3 and 5 with 9 held in
  // 2025 give 10. A held kMax leaves the counter at kMax, as kMax + 1 would overflow.
  const std::vector<Case> cases = {
      {"this device's counter already past", TypeCounter{12, 2025}, {5, 2025}, false, false, {{2025, 9}}, {12, 2025}},
      {"held numbers beyond both counters", TypeCounter{3, 2025}, {5, 2025}, false, false, {{2024, 2}, {2025, 9}}, {10, 2025}},
      {"after max takes the pack's pair", TypeCounter{3, 2025}, {20, 2024}, true, false, {{2025, 9}}, {20, 2024}},
      {"a type only in the pack", std::nullopt, {4, std::nullopt}, false, false, {{2024, 6}}, {7, std::nullopt}},
      // Yearly: the later year, counted from its own numbers.
      {"yearly, the pack a year on", TypeCounter{57, 2025}, {3, 2026}, false, true, {{2025, 56}, {2026, 2}}, {3, 2026}},
      {"yearly, after max of an older pack", TypeCounter{57, 2025}, {120, 2024}, true, true, {{2024, 119}, {2025, 50}}, {57, 2025}},
      {"yearly, after max of the same year", TypeCounter{8, 2025}, {12, 2025}, true, true, {{2025, 7}}, {12, 2025}},
      {"yearly, never allocated", TypeCounter{1, std::nullopt}, {1, std::nullopt}, false, true, {{2024, 4}}, {5, std::nullopt}},
      {"a number at the end of the range", TypeCounter{1, 2025}, {1, 2025}, false, false, {{2025, kMax}}, {kMax, 2025}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(counter_after_import(c.device, c.pack, c.after_max, c.reset_yearly, c.held), c.want) << c.name;
  }
}

}  // namespace
}  // namespace quorvane
