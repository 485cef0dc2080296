#include "image/preview.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <optional>
#include <string_view>

namespace quorvane {
namespace {

struct ImageSize {
  int w = 0;
  int h = 0;
  bool operator==(const ImageSize&) const = default;
};

std::vector<std::uint8_t> make_image(int w, int h, std::string_view format, int bands = 4) {
  EXPECT_EQ(VIPS_INIT("preview_test"), 0);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * bands);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  VipsImage* image =
      vips_image_new_from_memory(pixels.data(), pixels.size(), w, h, bands, VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  std::size_t length = 0;
  const int failed = format == "png" ? vips_pngsave_buffer(image, &buffer, &length, nullptr)
                                     : vips_jpegsave_buffer(image, &buffer, &length, nullptr);
  g_object_unref(image);
  EXPECT_EQ(failed, 0);
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer),
                                static_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return out;
}

// The size of a PNG, or nothing when the bytes are not a decodable PNG.
std::optional<ImageSize> png_size(const std::vector<std::uint8_t>& bytes) {
  VipsImage* image = nullptr;
  if (vips_pngload_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), &image, nullptr) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  ImageSize size{image->Xsize, image->Ysize};
  g_object_unref(image);
  return size;
}

TEST(ReduceImageForPreview, SidesRoundHalfAwayAndNeverReachZero) {
  struct Case {
    int w, h;
    ImageSize reduced;
  };
  const Case cases[] = {
      {1000, 1, {400, 1}},      // 0.4 rounds to 0 and is raised to 1
      {999, 501, {400, 201}},   // 200.6
      {1000, 501, {400, 200}},  // 200.4
      {1000, 5, {400, 2}},      // exactly 2
      {8, 1000, {3, 400}},      // 3.2
  };
  for (const Case& c : cases) {
    const auto reduced = reduce_image_for_preview(make_image(c.w, c.h, "png"));
    ASSERT_TRUE(reduced.has_value()) << c.w << "x" << c.h;
    EXPECT_EQ(png_size(*reduced), c.reduced) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace quorvane
