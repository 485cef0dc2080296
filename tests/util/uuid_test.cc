#include "util/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace quorvane {
namespace {

TEST(Uuid, IsVersionFourLowerCaseAndUnique) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = new_uuid_v4();
    ASSERT_TRUE(looks_like_uuid(id)) << id;
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string_view::npos) << id;
    EXPECT_TRUE(seen.insert(id).second);
  }
}

TEST(Uuid, ShapeCheckRefusesNearMisses) {
  EXPECT_FALSE(looks_like_uuid("123e4567-e89b-42d3-a456-42661417400"));
  EXPECT_FALSE(looks_like_uuid("123E4567-e89b-42d3-a456-426614174000"));
  EXPECT_FALSE(looks_like_uuid("123e4567xe89b-42d3-a456-426614174000"));
  EXPECT_TRUE(looks_like_uuid("123e4567-e89b-42d3-a456-426614174000"));
}

}  // namespace
}  // namespace quorvane
