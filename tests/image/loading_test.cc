// A program that does not link libvips (as the application does not) loads it
// the first time an image is handled, and only then. Its own executable, so
// that nothing else has loaded the library before.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vips/version.h>

#include <cstdint>
#include <string>
#include <vector>

#include "image/images.h"
#include "image/preview.h"

namespace quorvane {
namespace {

bool vips_loaded() {
  const std::string soname = "libvips.so." + std::to_string(VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE);
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) ::dlclose(handle);
  return handle != nullptr;
}

// A PNG of 2 x 1 pixels: green, then blue.
const std::vector<std::uint8_t> kTinyPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0x00, 0x04, 0xff, 0x01, 0x07, 0x00, 0x01, 0xff,
    0xe2, 0x23, 0x9e, 0x59, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST(ImageCodecLoading, LoadedWhenTheFirstImageIsHandled) {
  ASSERT_FALSE(vips_loaded()) << "the codec was loaded before any image was handled";
  // Too small to reduce: the preview keeps the stored bytes, but it has
  // started the codec to read the size.
  EXPECT_FALSE(reduce_image_for_preview(kTinyPng).has_value());
  EXPECT_TRUE(vips_loaded());
  auto image = normalise_asset_image(kTinyPng, WhiteTransparent::No);
  ASSERT_TRUE(image.has_value()) << image.error().text();
  EXPECT_EQ(image->mime, "image/png");
  EXPECT_EQ(image->w, 2u);
  EXPECT_EQ(image->h, 1u);
}

}  // namespace
}  // namespace quorvane
