#include "image/preview.h"

#include "image/vips_library.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string_view>

namespace quorvane {

namespace {

// Stored images were normalised on import and are far smaller; a larger
// header means a damaged or foreign record, which is registered as stored
// rather than decoded.
constexpr int kMaxDecodedSide = 12'000;

struct VipsUnref {
  void operator()(VipsImage* image) const { g_object_unref(image); }
};
using VipsPtr = std::unique_ptr<VipsImage, VipsUnref>;

bool vips_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    if (load_vips_library()) return;
    ready = VIPS_INIT("quorvane") == 0;
    if (!ready) vips_error_clear();
  });
  return ready;
}

bool starts_with_bytes(const std::vector<std::uint8_t>& bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// Stored assets are PNG or JPEG; only those two loaders are ever asked.
VipsPtr decode_stored_image(const std::vector<std::uint8_t>& bytes) {
  VipsImage* image = nullptr;
  void* data = const_cast<std::uint8_t*>(bytes.data());
  int failed = 1;
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) {
    failed = vips_pngload_buffer(data, bytes.size(), &image, nullptr);
  } else if (starts_with_bytes(bytes, "\xff\xd8\xff")) {
    failed = vips_jpegload_buffer(data, bytes.size(), &image, nullptr);
  }
  if (failed != 0) {
    vips_error_clear();
    return nullptr;
  }
  return VipsPtr(image);
}

// width x s rounded half away from zero, clamped to the 32-bit range and
// raised to at least 1.
int scaled_side(int side, double s) {
  const double scaled = std::round(static_cast<double>(side) * s);
  const double clamped = std::clamp(scaled, 1.0, static_cast<double>(std::numeric_limits<std::uint32_t>::max()));
  return static_cast<int>(std::min(clamped, static_cast<double>(std::numeric_limits<int>::max())));
}

// `in` reduced to exactly `w` x `h` with a triangle filter. Colour is
// premultiplied by alpha around the filter so that transparent pixels do
// not bleed their hidden colour into the edges.
VipsPtr resize_bilinear(VipsImage* in, int w, int h) {
  const double hshrink = static_cast<double>(in->Xsize) / w;
  const double vshrink = static_cast<double>(in->Ysize) / h;
  const bool alpha = vips_image_hasalpha(in);
  const VipsBandFormat format = in->BandFmt;
  VipsImage* step = nullptr;
  VipsPtr current;
  if (alpha) {
    if (vips_premultiply(in, &step, nullptr) != 0) return nullptr;
    current.reset(step);
  }
  VipsImage* source = current ? current.get() : in;
  if (vips_reduce(source, &step, hshrink, vshrink, "kernel", VIPS_KERNEL_LINEAR, nullptr) != 0) {
    return nullptr;
  }
  current.reset(step);
  if (alpha) {
    if (vips_unpremultiply(current.get(), &step, nullptr) != 0) return nullptr;
    current.reset(step);
    if (vips_cast(current.get(), &step, format, nullptr) != 0) return nullptr;
    current.reset(step);
  }
  // The filter's own rounding of the output size may differ by a pixel; the
  // path promises exactly w x h.
  if (current->Xsize != w || current->Ysize != h) {
    if (vips_gravity(current.get(), &step, VIPS_COMPASS_DIRECTION_NORTH_WEST, w, h, "extend",
                     VIPS_EXTEND_COPY, nullptr) != 0) {
      return nullptr;
    }
    current.reset(step);
  }
  return current;
}

std::optional<std::vector<std::uint8_t>> encode_png(VipsImage* image) {
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_pngsave_buffer(image, &buffer, &length, "strip", TRUE, nullptr) != 0) return std::nullopt;
  std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(buffer),
                                static_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> reduce_image_for_preview(
    const std::vector<std::uint8_t>& stored) {
  if (!vips_ready()) return std::nullopt;
  VipsPtr image = decode_stored_image(stored);
  if (!image) return std::nullopt;
  const int w = image->Xsize;
  const int h = image->Ysize;
  if (w <= 0 || h <= 0 || w > kMaxDecodedSide || h > kMaxDecodedSide) return std::nullopt;
  const int longer = std::max(w, h);
  if (longer <= kPreviewLongSide) return std::nullopt;
  const double s = static_cast<double>(kPreviewLongSide) / longer;
  VipsPtr reduced = resize_bilinear(image.get(), scaled_side(w, s), scaled_side(h, s));
  std::optional<std::vector<std::uint8_t>> png;
  if (reduced) png = encode_png(reduced.get());
  // Decoding is lazy: a damaged stream shows only here, and then the stored
  // bytes are used as they are.
  if (!png) vips_error_clear();
  return png;
}

}  // namespace quorvane
