// An image stored here once may be larger than the import cap of a picked
// file; a backup holding it must still restore, so pack images are held to
// the pack's member cap instead.

#include <gtest/gtest.h>

#include "image/images.h"
#include "support/png.h"

namespace quorvane {
namespace {

TEST(PackImage, IsNotHeldToTheInputCapOfAPickedFile) {
  // A valid PNG with padding after its end: larger than the cap, still one
  // small picture.
  std::vector<std::uint8_t> big = testing::tiny_png();
  big.resize(kMaxImageInputBytes + 1, 0);
  auto picked = normalise_asset_image(big, WhiteTransparent::No);
  ASSERT_FALSE(picked);
  EXPECT_EQ(picked.error().kind(), AssetImageError::Kind::TooLarge);
  auto packed = normalise_pack_image(big, WhiteTransparent::No);
  ASSERT_TRUE(packed) << packed.error().text();
  EXPECT_EQ(packed->w, 3u);
  EXPECT_EQ(packed->h, 2u);
}

}  // namespace
}  // namespace quorvane
