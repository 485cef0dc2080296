/*
 * Checks UUID making, the shape test, and the conversion between 36-character text and 16 bytes.
 * Fresh ids and a few fixed ones go to bytes and back, and neighbours in the list are compared in
 * both forms to show that the order is kept.
 */
#include "util/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quorvane {
namespace {

TEST(Uuid, IsVersionFourLowerCaseAndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = new_uuid_v4();
    ASSERT_TRUE(looks_like_uuid(id)) << id;
    EXPECT_EQ(id[14], '4');
    // Index 14 opens the third group and holds the version; index 19 opens the fourth, whose top
    // two bits are 10 in this variant, hence 8, 9, a or b.
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
    EXPECT_TRUE(seen.insert(id).second);
  }
}

TEST(Uuid, ShapeCheckRefusesNearMisses) {
  // One digit short, then an upper-case letter, then an x where the first dash belongs.
  EXPECT_FALSE(looks_like_uuid("123e4567-e89b-42d3-a456-42661417400"));
  EXPECT_FALSE(looks_like_uuid("123E4567-e89b-42d3-a456-426614174000"));
  EXPECT_FALSE(looks_like_uuid("123e4567xe89b-42d3-a456-426614174000"));
  EXPECT_TRUE(looks_like_uuid("123e4567-e89b-42d3-a456-426614174000"));
}

// Held as 16 bytes, a UUID gives back its very text, and UUIDs order as
// bytes as they do as texts; no other text has bytes.
TEST(Uuid, BytesGiveBackTheTextAndItsOrder) {
  std::vector<std::string> ids{"00000000-0000-0000-0000-000000000000", "ffffffff-ffff-ffff-ffff-ffffffffffff",
                               "0123abcd-4567-89ef-a0b1-c2d3e4f56789"};
  for (int i = 0; i < 200; ++i) ids.push_back(new_uuid_v4());
  std::vector<UuidBytes> held;
  for (const std::string& id : ids) {
    const std::optional<UuidBytes> b = uuid_bytes(id);
    ASSERT_TRUE(b.has_value()) << id;
    // The '?' filler makes a character that write_uuid_text skips show up in the comparison.
    std::string text(kUuidTextSize, '?');
    write_uuid_text(*b, text.data());
    EXPECT_EQ(text, id);
    held.push_back(*b);
  }
  for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i - 1] < ids[i], held[i - 1] < held[i]) << ids[i];
  for (const char* other : {"123E4567-e89b-42d3-a456-426614174000", "123e4567-e89b-42d3-a456-42661417400", "", "d1",
                            "{123e4567-e89b-42d3-a456-426614174000}"}) {
    EXPECT_EQ(uuid_bytes(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace quorvane
