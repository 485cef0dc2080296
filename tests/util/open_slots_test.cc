#include "util/open_slots.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace quorvane {
namespace {

// Values that stand for records kept elsewhere, as the import's tables hold
// them: each value is found by its record's key, and every key is found
// again after the table grows, whether the keys spread or all meet on one
// first place.
TEST(OpenSlots, FindsEveryValueByItsKeyAcrossGrowthAndMeetings) {
  for (const bool all_meet : {false, true}) {
    SCOPED_TRACE(all_meet ? "every hash the same" : "hashes spread");
    std::vector<std::uint64_t> keys;  // a value v stands for keys[v - 1]
    const auto hash_of_key = [all_meet](std::uint64_t key) { return all_meet ? std::uint64_t{7} : key; };
    const auto hash_of_value = [&](std::uint32_t v) { return hash_of_key(keys[v - 1]); };
    OpenSlots<std::uint32_t> table;
    table.reserve(0, hash_of_value);
    const auto place_of = [&](std::uint64_t key) {
      return table.find(hash_of_key(key), [&](std::uint32_t v) { return keys[v - 1] == key; });
    };
    for (std::uint64_t key = 1000; key < 1300; ++key) {
      const std::size_t at = place_of(key);
      ASSERT_FALSE(table.held(at)) << key;
      keys.push_back(key);
      table.put(at, hash_of_key(key), static_cast<std::uint32_t>(keys.size()), hash_of_value);
    }
    EXPECT_EQ(table.size(), 300u);
    std::set<std::size_t> places;
    for (std::uint64_t key = 1000; key < 1300; ++key) {
      const std::size_t at = place_of(key);
      ASSERT_TRUE(table.held(at)) << key;
      EXPECT_EQ(keys[table[at] - 1], key);
      places.insert(at);
    }
    EXPECT_EQ(places.size(), 300u) << "one place a value";
    EXPECT_FALSE(table.held(place_of(5))) << "a key never put is not found";
  }
}

// Room made ahead is not made again: a reserved table holds its values
// where it first put them.
TEST(OpenSlots, AReservedTableDoesNotMoveItsValues) {
  OpenSlots<std::uint64_t> table;
  const auto same = [](std::uint64_t v) { return v; };
  table.reserve(1000, same);
  const std::size_t first = table.find(42, [](std::uint64_t v) { return v == 42; });
  table.put(first, 42, 42, same);
  for (std::uint64_t v = 100; v < 1099; ++v) table.put(table.find(v, [v](std::uint64_t h) { return h == v; }), v, v, same);
  EXPECT_EQ(table.size(), 1000u);
  EXPECT_EQ(table.find(42, [](std::uint64_t v) { return v == 42; }), first);
  EXPECT_EQ(table[first], 42u);
}

}  // namespace
}  // namespace quorvane
