/*
 * Shrinks generated PNGs and decodes the results to check that the longer side becomes 400 and the
 * shorter keeps proportion.
 */
#include "image/preview.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "image/test_images.h"

namespace quorvane {
namespace {

using testing::ImageSize;
using testing::make_image;
using testing::png_size;

TEST(ReduceImageForPreview, SidesRoundHalfAwayAndNeverReachZero) {
  struct Case {
    int w, h;
    ImageSize reduced;
  };
  // The shorter side is multiplied by 400 over the longer one: 501 * 400 / 999 gives 200.6, hence
  // 201.
  const Case cases[] = {
      {1000, 1, {400, 1}},      // 0.4 rounds to 0 and is raised to 1
      {999, 501, {400, 201}},   // 200.6
      {1000, 501, {400, 200}},  // 200.4
      {1000, 5, {400, 2}},      // exactly 2
      {8, 1000, {3, 400}},      // 3.2
  };
  for (const Case& c : cases) {
    const auto reduced = reduce_image_for_preview(make_image(c.w, c.h, "png"));
    // Ends the test on an empty result, which must not be dereferenced below.
    ASSERT_TRUE(reduced.has_value()) << c.w << "x" << c.h;
    EXPECT_EQ(png_size(*reduced), c.reduced) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace quorvane
