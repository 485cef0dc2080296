#pragma once
// Images made and measured with libvips for the tests of image reduction and
// of the marks that register them.

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvane::testing {

struct ImageSize {
  int w = 0;
  int h = 0;
  bool operator==(const ImageSize&) const = default;
};

// A `w` x `h` image of `bands` 8-bit bands with a fixed pattern, encoded as
// "png" or (any other format) JPEG.
inline std::vector<std::uint8_t> make_image(int w, int h, std::string_view format, int bands = 4) {
  EXPECT_EQ(VIPS_INIT("quorvane_test"), 0);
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
inline std::optional<ImageSize> png_size(const std::vector<std::uint8_t>& bytes) {
  VipsImage* image = nullptr;
  if (vips_pngload_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), &image, nullptr) != 0) {
    vips_error_clear();
    return std::nullopt;
  }
  ImageSize size{image->Xsize, image->Ysize};
  g_object_unref(image);
  return size;
}

}  // namespace quorvane::testing
