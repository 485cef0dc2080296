/*
 * Checks the normalising of imported images from bytes to bytes. Helpers paint samples, have
 * libvips encode them in the wanted format, pass the file to normalise_asset_image and decode the
 * answer again to look at its size, type and pixels. Further helpers patch only the size in a
 * small file's header, so the limits are reached without building huge images. The later tests
 * damage files, run several threads at once and look at the memory libvips still holds. libvips
 * must be started before it is used, which the encoding and decoding helpers do themselves, so the
 * tests can run in any order.
 */
#include "image/images.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Rgba = std::array<std::uint8_t, 4>;

// Called at the start of each helper that uses libvips directly, and call_once makes the repeats
// harmless, also across threads. The assertion can stand in the lambda because that returns
// nothing, as gtest's fatal assertions require.
void start_vips() {
  static std::once_flag once;
  std::call_once(once, [] { ASSERT_EQ(VIPS_INIT("images_test"), 0); });
}

// Progressive JPEG has its own value although its output type is that of a plain JPEG: its decoder
// keeps the coefficients of the whole image, so it meets other limits and another path when large.
enum class Format { Png, Jpeg, ProgressiveJpeg, Gif, Webp, Tiff };

// Names for the failure traces. The switch has no default, so a compiler can warn when a new
// format lacks a name; the last return is for a value outside the list.
const char* format_name(Format f) {
  switch (f) {
    case Format::Png: return "png";
    case Format::Jpeg: return "jpeg";
    case Format::ProgressiveJpeg: return "progressive jpeg";
    case Format::Gif: return "gif";
    case Format::Webp: return "webp";
    case Format::Tiff: return "tiff";
  }
  return "?";
}

// Encodes raw interleaved samples as a file of the given format; the
// orientation, when not 0, is written into the file's EXIF block.
Bytes encode_samples(const void* samples, std::size_t size, int w, int h, int bands, VipsBandFormat band_format,
                     VipsInterpretation interpretation, Format format, int orientation = 0) {
  start_vips();
  // libvips takes its own copy of the samples, so the caller's buffer need not outlive this call.
  // The size is in bytes and has to match width, height, bands and sample width.
  VipsImage* raw = vips_image_new_from_memory_copy(samples, size, w, h, bands, band_format);
  EXPECT_NE(raw, nullptr);
  VipsImage* image = nullptr;
  // The copy is a new image over the same pixels, on which the interpretation and the orientation
  // can be set. It holds its own reference to the raw image, which is why that can be released
  // right away.
  EXPECT_EQ(vips_copy(raw, &image, "interpretation", interpretation, nullptr), 0);
  g_object_unref(raw);
  if (orientation != 0) vips_image_set_int(image, VIPS_META_ORIENTATION, orientation);
  void* buffer = nullptr;
  std::size_t length = 0;
  // Starts as a failure, so a format without a case below is reported instead of passing with an
  // empty buffer.
  int rc = -1;
  // The options of these calls are name and value pairs ended by a null. WebP is written lossless,
  // and the JPEG quality is high, so that the colours painted can still be recognised after
  // decoding.
  switch (format) {
    case Format::Png: rc = vips_pngsave_buffer(image, &buffer, &length, nullptr); break;
    case Format::Jpeg: rc = vips_jpegsave_buffer(image, &buffer, &length, "Q", 95, nullptr); break;
    case Format::ProgressiveJpeg:
      rc = vips_jpegsave_buffer(image, &buffer, &length, "Q", 80, "interlace", TRUE, nullptr);
      break;
    case Format::Gif: rc = vips_gifsave_buffer(image, &buffer, &length, nullptr); break;
    case Format::Webp: rc = vips_webpsave_buffer(image, &buffer, &length, "lossless", TRUE, nullptr); break;
    case Format::Tiff: rc = vips_tiffsave_buffer(image, &buffer, &length, nullptr); break;
  }
  g_object_unref(image);
  EXPECT_EQ(rc, 0) << vips_error_buffer();
  // The encoder's buffer belongs to the caller and comes from GLib, so it is copied into a vector
  // and then released with g_free.
  Bytes bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return bytes;
}

// An 8-bit sRGB image of 3 or 4 bands whose pixels come from `paint`.
Bytes encode_rgb(int w, int h, int bands, const std::function<Rgba(int, int)>& paint, Format format,
                 int orientation = 0) {
  // The cast makes the whole product a std::size_t. Multiplying as int first could overflow for a
  // large canvas.
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(w) * h * bands);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgba p = paint(x, y);
      // Copies the first 3 or 4 bytes of the pixel, so with 3 bands the alpha that the painter
      // returned is dropped.
      std::memcpy(&samples[(static_cast<std::size_t>(y) * w + x) * bands], p.data(), bands);
    }
  }
  return encode_samples(samples.data(), samples.size(), w, h, bands, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB,
                        format, orientation);
}

// Red follows x and green follows y, each starting again after 256 pixels, so neighbouring pixels
// differ and the file holds more than a run of one colour.
Bytes plain_png(int w, int h) {
  return encode_rgb(w, h, 3, [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90, 255}; },
                    Format::Png);
}

// A decoded answer, for looking at its pixels.
struct Decoded {
  int w = 0;
  int h = 0;
  int bands = 0;
  std::string loader;
  std::vector<std::uint8_t> samples;
  // Samples are interleaved row by row. In an image 64 wide with 3 bands, at(50, 20, 2) reads
  // index (20 * 64 + 50) * 3 + 2 = 3992. Nothing is checked here, so callers first assert the size
  // or band count they rely on.
  std::uint8_t at(int x, int y, int band) const {
    return samples[(static_cast<std::size_t>(y) * w + x) * bands + band];
  }
};

Decoded decode(const Bytes& bytes) {
  start_vips();
  Decoded d;
  // libvips reads from these bytes without copying them, so they must stay alive until the image
  // is released at the end of the function.
  VipsImage* image = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
  EXPECT_NE(image, nullptr) << vips_error_buffer();
  // The expectation above records the failure but does not stop, so the function has to leave here
  // before it uses a null image.
  if (image == nullptr) return d;
  d.w = vips_image_get_width(image);
  d.h = vips_image_get_height(image);
  d.bands = vips_image_get_bands(image);
  const char* loader = nullptr;
  if (vips_image_get_string(image, VIPS_META_LOADER, &loader) == 0) d.loader = loader;
  // at() assumes one byte for each sample. A 16-bit answer would be twice as large and every index
  // would point at the wrong place.
  EXPECT_EQ(vips_image_get_format(image), VIPS_FORMAT_UCHAR);
  std::size_t size = 0;
  // This is where the pixels are really decoded; opening the image read little more than its
  // header. The buffer is the caller's to free.
  void* samples = vips_image_write_to_memory(image, &size);
  d.samples.assign(static_cast<std::uint8_t*>(samples), static_cast<std::uint8_t*>(samples) + size);
  g_free(samples);
  g_object_unref(image);
  return d;
}

// A single colour compresses to very little, so a picture 13000 pixels wide stays a small file and
// is refused for its canvas and not for its length in bytes.
Bytes flat_png(int w, int h) {
  return encode_rgb(w, h, 3, [](int, int) { return Rgba{40, 80, 120, 255}; }, Format::Png);
}

// On a refusal the test is marked as failed with the reason, and an empty image comes back, so the
// caller's own checks fail in turn instead of reading a result that is not there.
NormalisedImage normalise_ok(const Bytes& bytes, WhiteTransparent wt) {
  auto r = normalise_asset_image(bytes, wt);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().text());
  return r ? std::move(r).value() : NormalisedImage{};
}

TEST(NormaliseAssetImage, EachReadableFormatIsNormalisedToItsOutputType) {
  struct Case {
    Format format;
    WhiteTransparent wt;
    const char* mime;
    const char* loader;
  };
  // JPEG input stays JPEG unless white is to become transparent; JPEG cannot store alpha, so that
  // case turns into PNG. Other formats come out as PNG either way. The loader is what libvips
  // recognises in the output bytes, which proves the type independently of the reported one.
  const Case kCases[] = {
      {.format = Format::Png, .wt = WhiteTransparent::No, .mime = "image/png", .loader = "pngload_buffer"},
      {.format = Format::Jpeg, .wt = WhiteTransparent::No, .mime = "image/jpeg", .loader = "jpegload_buffer"},
      {.format = Format::ProgressiveJpeg, .wt = WhiteTransparent::No, .mime = "image/jpeg", .loader = "jpegload_buffer"},
      {.format = Format::Gif, .wt = WhiteTransparent::No, .mime = "image/png", .loader = "pngload_buffer"},
      {.format = Format::Webp, .wt = WhiteTransparent::No, .mime = "image/png", .loader = "pngload_buffer"},
      {.format = Format::Tiff, .wt = WhiteTransparent::No, .mime = "image/png", .loader = "pngload_buffer"},
      {.format = Format::Png, .wt = WhiteTransparent::Yes, .mime = "image/png", .loader = "pngload_buffer"},
      {.format = Format::Jpeg, .wt = WhiteTransparent::Yes, .mime = "image/png", .loader = "pngload_buffer"},
      {.format = Format::Gif, .wt = WhiteTransparent::Yes, .mime = "image/png", .loader = "pngload_buffer"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(format_name(c.format)) + (c.wt == WhiteTransparent::Yes ? " white-transparent" : ""));
    // Left half white, right half a dark colour.
    const Bytes input = encode_rgb(64, 48, 3, [](int x, int) { return x < 32 ? Rgba{255, 255, 255, 255} : Rgba{20, 60, 140, 255}; },
                                   c.format);
    const NormalisedImage out = normalise_ok(input, c.wt);
    EXPECT_EQ(out.mime, c.mime);
    EXPECT_EQ(out.w, 64u);
    EXPECT_EQ(out.h, 48u);
    const Decoded d = decode(out.bytes);
    EXPECT_EQ(d.loader, c.loader);
    EXPECT_EQ(d.w, 64);
    EXPECT_EQ(d.h, 48);
    // A point well inside the dark half. The tolerance covers what JPEG compression changes.
    EXPECT_NEAR(d.at(50, 20, 2), 140, 6);
    if (c.wt == WhiteTransparent::Yes) {
      // Must stop the test if it fails: with 3 bands, asking for band 3 would read the first
      // sample of the next pixel.
      ASSERT_EQ(d.bands, 4);
      // White on the left has faded completely and the dark right half has kept its full alpha.
      EXPECT_EQ(d.at(5, 20, 3), 0);
      EXPECT_EQ(d.at(50, 20, 3), 255);
    } else {
      EXPECT_NEAR(d.at(5, 20, 0), 255, 3);
    }
  }
}

TEST(NormaliseAssetImage, LongSideIsCappedAt1200AndSmallImagesKeepTheirSize) {
  struct Case {
    int w, h;
    std::uint32_t want_w, want_h;
  };
  // The short side follows the long one and is rounded: 10 * 1200 / 1201 is 9.99 and stays 10,
  // while 2 * 1200 / 5000 is 0.48 and would round to 0, so it is raised to 1.
  constexpr Case kCases[] = {
      {.w = 2400, .h = 600, .want_w = 1200, .want_h = 300},
      {.w = 600, .h = 2400, .want_w = 300, .want_h = 1200},
      {.w = 1200, .h = 1200, .want_w = 1200, .want_h = 1200},
      {.w = 1201, .h = 10, .want_w = 1200, .want_h = 10},
      {.w = 5000, .h = 2, .want_w = 1200, .want_h = 1},  // never 0
      {.w = 2400, .h = 5, .want_w = 1200, .want_h = 3},  // 2.5 rounds away from zero
      {.w = 30, .h = 20, .want_w = 30, .want_h = 20},    // never enlarged
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const NormalisedImage out = normalise_ok(plain_png(c.w, c.h), WhiteTransparent::No);
    EXPECT_EQ(out.w, c.want_w);
    EXPECT_EQ(out.h, c.want_h);
    // The size is checked twice, as reported and as found in the encoded bytes, because the two
    // could drift apart.
    const Decoded d = decode(out.bytes);
    EXPECT_EQ(static_cast<std::uint32_t>(d.w), c.want_w);
    EXPECT_EQ(static_cast<std::uint32_t>(d.h), c.want_h);
  }
}

// The factor is 1200 / 3000 = 0.4, so the height becomes 800. Scaling must not change the output
// type on the way.
TEST(NormaliseAssetImage, JpegStaysJpegWhenScaledDown) {
  const Bytes input = encode_rgb(3000, 2000, 3, [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0, 255}; },
                                 Format::Jpeg);
  const NormalisedImage out = normalise_ok(input, WhiteTransparent::No);
  EXPECT_EQ(out.mime, "image/jpeg");
  EXPECT_EQ(out.w, 1200u);
  EXPECT_EQ(out.h, 800u);
  EXPECT_EQ(decode(out.bytes).loader, "jpegload_buffer");
}

TEST(NormaliseAssetImage, NearWhitePixelsFadeByTheirDarkestChannel) {
  struct Case {
    Rgba in;
    std::uint8_t alpha;
  };
  // The smallest of the three channels decides. From 250 up the pixel is fully transparent, at 235
  // and below its alpha is untouched, and in between alpha is multiplied by (250 - smallest) / 15.
  // For 249 that is 255 * 1 / 15 = 17, for 240 it is 255 * 10 / 15 = 170, and for 240 with alpha
  // 128 it is 85.33, rounded to 85.
  constexpr Case kCases[] = {
      {.in = {255, 255, 255, 255}, .alpha = 0},
      {.in = {250, 255, 251, 255}, .alpha = 0},
      {.in = {249, 250, 252, 255}, .alpha = 17},
      {.in = {240, 255, 245, 255}, .alpha = 170},
      {.in = {255, 236, 255, 255}, .alpha = 238},
      {.in = {236, 240, 250, 200}, .alpha = 187},  // 186.67 rounds up
      {.in = {240, 240, 240, 128}, .alpha = 85},
      {.in = {235, 255, 255, 255}, .alpha = 255},
      {.in = {10, 20, 30, 77}, .alpha = 77},
      {.in = {255, 255, 255, 0}, .alpha = 0},
  };
  const int n = static_cast<int>(std::size(kCases));
  // One pixel for each case in a single row. The picture is far below the size cap, so no
  // resampling mixes neighbours and the values can be compared exactly.
  const Bytes input = encode_rgb(n, 1, 4, [&](int x, int) { return kCases[x].in; }, Format::Png);
  const NormalisedImage out = normalise_ok(input, WhiteTransparent::Yes);
  EXPECT_EQ(out.mime, "image/png");
  const Decoded d = decode(out.bytes);
  ASSERT_EQ(d.bands, 4);
  for (int x = 0; x < n; ++x) {
    const Rgba& in = kCases[x].in;
    EXPECT_EQ(d.at(x, 0, 3), kCases[x].alpha) << "pixel " << x;
    // The fade changes alpha alone. Even a pixel that ends up invisible keeps its colour in an
    // image that is not scaled.
    for (int b = 0; b < 3; ++b) EXPECT_EQ(d.at(x, 0, b), in[b]) << "colour is kept, pixel " << x;
  }
}

// Other pixel layouts (grey, grey with alpha, 16 bits per sample) reach the
// fade and the resampler as 8-bit RGB(A) with their alpha scaled, not clipped.
TEST(NormaliseAssetImage, PixelLayoutsAreConvertedBeforeFadingAndScaling) {
  struct Case {
    const char* name;
    int bands;
    VipsBandFormat format;
    VipsInterpretation interpretation;
  };
  const Case kCases[] = {
      {.name = "grey", .bands = 1, .format = VIPS_FORMAT_UCHAR, .interpretation = VIPS_INTERPRETATION_B_W},
      {.name = "grey+alpha", .bands = 2, .format = VIPS_FORMAT_UCHAR, .interpretation = VIPS_INTERPRETATION_B_W},
      {.name = "rgb16", .bands = 3, .format = VIPS_FORMAT_USHORT, .interpretation = VIPS_INTERPRETATION_RGB16},
      {.name = "rgba16", .bands = 4, .format = VIPS_FORMAT_USHORT, .interpretation = VIPS_INTERPRETATION_RGB16},
      {.name = "grey16", .bands = 1, .format = VIPS_FORMAT_USHORT, .interpretation = VIPS_INTERPRETATION_GREY16},
  };
  // Wide enough to be halved, so the same picture goes through the resampler as well as the fade.
  constexpr int kW = 2400, kH = 4;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool wide = c.format == VIPS_FORMAT_USHORT;
    const int max = wide ? 65535 : 255;
    // 0x2000 keeps its upper byte when 16 bits are reduced to 8, which is 0x20 or 32, so wide and
    // narrow layouts can be held to the same expected value.
    const int dark = wide ? 0x2000 : 0x20;  // 32 in 8 bits
    const bool alpha = c.bands == 2 || c.bands == 4;
    std::vector<std::uint16_t> wide_samples;
    std::vector<std::uint8_t> narrow_samples;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        for (int b = 0; b < c.bands; ++b) {
          const bool is_alpha = alpha && b == c.bands - 1;
          // Left half white, right half dark, and the alpha band, where there is one, opaque
          // everywhere. The condition before the question mark is the whole "alpha or left half"
          // test.
          const int v = is_alpha || x < kW / 2 ? max : dark;
          wide ? wide_samples.push_back(static_cast<std::uint16_t>(v))
               : narrow_samples.push_back(static_cast<std::uint8_t>(v));
        }
      }
    }
    const void* samples = wide ? static_cast<const void*>(wide_samples.data()) : narrow_samples.data();
    // The size is in bytes, so the count of 16-bit samples is doubled.
    const std::size_t size = wide ? wide_samples.size() * 2 : narrow_samples.size();
    const Bytes input = encode_samples(samples, size, kW, kH, c.bands, c.format, c.interpretation, Format::Png);

    for (WhiteTransparent wt : {WhiteTransparent::Yes, WhiteTransparent::No}) {
      const bool fade = wt == WhiteTransparent::Yes;
      SCOPED_TRACE(fade ? "white-transparent" : "kept");
      const NormalisedImage out = normalise_ok(input, wt);
      EXPECT_EQ(out.w, 1200u);
      EXPECT_EQ(out.h, 2u);
      const Decoded d = decode(out.bytes);
      // A fade needs an alpha band even if the source had none; otherwise the output has 4 bands
      // just when the input carried alpha, and grey comes out as 3 colour bands.
      ASSERT_EQ(d.bands, fade || alpha ? 4 : 3);
      // Column 1190 is far from the edge between the halves, which lies at 600 after scaling, so
      // the filter brings in no white.
      EXPECT_NEAR(d.at(1190, 1, 0), 32, 2);
      EXPECT_NEAR(d.at(1190, 1, 2), 32, 2);
      if (d.bands == 4) {
        EXPECT_EQ(d.at(1190, 1, 3), 255);
      }
      if (fade) {
        EXPECT_EQ(d.at(10, 1, 3), 0);
      } else {
        EXPECT_EQ(d.at(10, 1, 0), 255);
        if (alpha) {
          EXPECT_EQ(d.at(10, 1, 3), 255);
        }
      }
    }
  }
}

// Scaling an image with transparent areas must not bleed the invisible
// colour of transparent pixels into the visible edge beside them.
TEST(NormaliseAssetImage, TransparentColourDoesNotBleedWhenScaled) {
  // 9600 wide is shrunk by the box filter before the exact reduction.
  for (const int w : {2400, 9600}) {
  SCOPED_TRACE(w);
  // The left half is red but fully transparent, the right half opaque blue. Averaging colours
  // without weighing them by alpha would give the edge pixels a red part.
  const Bytes input = encode_rgb(w, 40, 4, [w](int x, int) { return x < w / 2 ? Rgba{255, 0, 0, 0} : Rgba{0, 0, 255, 255}; },
                                 Format::Png);
  const NormalisedImage out = normalise_ok(input, WhiteTransparent::No);
  ASSERT_EQ(out.w, 1200u);
  const Decoded d = decode(out.bytes);
  ASSERT_EQ(d.bands, 4);
  // Records that the row really has a partly transparent pixel. Without one the checks on red
  // would pass without having tested an edge.
  bool saw_edge = false;
  for (int x = 0; x < d.w; ++x) {
    const int a = d.at(x, 2, 3);
    if (a > 0 && a < 255) saw_edge = true;
    EXPECT_EQ(d.at(x, 2, 0), 0) << "red at x " << x << " alpha " << a;
    if (a == 0) {
      EXPECT_EQ(d.at(x, 2, 2), 0) << "transparent pixels carry no colour, x " << x;
    }
  }
  EXPECT_TRUE(saw_edge);
  }
}

// The limits lie far from both colours used with it, a red of 230, 20, 20 and a green of 20, 200,
// 20, so JPEG losses do not change the answer.
bool is_red(const Decoded& d, int x, int y) { return d.at(x, y, 0) > 180 && d.at(x, y, 1) < 80; }

TEST(NormaliseAssetImage, StoredOrientationIsApplied) {
  enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
  struct Case {
    int orientation;
    std::uint32_t w, h;
    Corner red;
  };
  // The eight EXIF values. From 5 on the picture is turned on its side, so 40 x 20 becomes 20 x
  // 40. Value 6 is a quarter turn clockwise, which takes the top-left corner to the top right. The
  // output carries the turn in its pixels, as the position of the red block shows.
  constexpr Case kCases[] = {
      {.orientation = 1, .w = 40, .h = 20, .red = TopLeft},
      {.orientation = 2, .w = 40, .h = 20, .red = TopRight},
      {.orientation = 3, .w = 40, .h = 20, .red = BottomRight},
      {.orientation = 4, .w = 40, .h = 20, .red = BottomLeft},
      {.orientation = 5, .w = 20, .h = 40, .red = TopLeft},
      {.orientation = 6, .w = 20, .h = 40, .red = TopRight},
      {.orientation = 7, .w = 20, .h = 40, .red = BottomRight},
      {.orientation = 8, .w = 20, .h = 40, .red = BottomLeft},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    // A red block in the top-left corner of a green 40 x 20 picture.
    const Bytes input = encode_rgb(40, 20, 3, [](int x, int y) { return x < 10 && y < 10 ? Rgba{230, 20, 20, 255} : Rgba{20, 200, 20, 255}; },
                                   Format::Jpeg, c.orientation);
    const NormalisedImage out = normalise_ok(input, WhiteTransparent::No);
    EXPECT_EQ(out.mime, "image/jpeg");
    ASSERT_EQ(out.w, c.w);
    ASSERT_EQ(out.h, c.h);
    const Decoded d = decode(out.bytes);
    // The points lie three pixels in from the edges, inside the 10 x 10 block and clear of its
    // border. All four corners are tested, so a red block in the wrong place fails twice.
    const int l = 3, r = d.w - 4, t = 3, b = d.h - 4;
    EXPECT_EQ(is_red(d, l, t), c.red == TopLeft);
    EXPECT_EQ(is_red(d, r, t), c.red == TopRight);
    EXPECT_EQ(is_red(d, l, b), c.red == BottomLeft);
    EXPECT_EQ(is_red(d, r, b), c.red == BottomRight);
  }
}

TEST(NormaliseAssetImage, SizeCapAppliesToTheTurnedImage) {
  // The stored 2400 x 1000 is 1000 x 2400 once turned, and halving that gives 500 x 1200.
  const Bytes input = encode_rgb(2400, 1000, 3, [](int, int) { return Rgba{90, 90, 90, 255}; }, Format::Jpeg, 6);
  const NormalisedImage out = normalise_ok(input, WhiteTransparent::No);
  EXPECT_EQ(out.w, 500u);
  EXPECT_EQ(out.h, 1200u);
}

// A large image is scaled while it is decoded (by the JPEG and WebP
// decoders, or a box filter for other formats) and then reduced exactly:
// its size is the cap's, its content stays in place, and a turn stored in
// the file still applies.
TEST(NormaliseAssetImage, LargeImagesScaledWhileDecodedKeepTheirContentInPlace) {
  struct Case {
    Format format;
    int orientation;
    std::uint32_t w, h;
    bool red_top_right;  // else top left
    // Rows that leave this out use 4800, a whole factor of 4 above the cap. The row with 3000
    // needs a factor of 2.5, which is not a whole number.
    int side = 4800;     // the input's long side
  };
  const Case kCases[] = {
      {Format::Jpeg, 0, 1200, 600, false},     {Format::Jpeg, 6, 600, 1200, true},
      {Format::ProgressiveJpeg, 0, 1200, 600, false}, {Format::Png, 0, 1200, 600, false},
      {Format::Webp, 0, 1200, 600, false},     {Format::Gif, 0, 1200, 600, false},
      {Format::Webp, 0, 1200, 600, false, 3000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(format_name(c.format)) + " orientation " + std::to_string(c.orientation) + " side " +
                 std::to_string(c.side));
    // A red block in the top-left quarter of a green picture twice as wide
    // as it is high.
    const int side = c.side;
    // For a side of 4800 the block is 1200 x 600 and ends up as 300 x 150 in the output, or 150 x
    // 300 when turned, so the points 20 pixels in from the corners are well inside it.
    const Bytes input = encode_rgb(side, side / 2, 3, [side](int x, int y) {
      return x < side / 4 && y < side / 8 ? Rgba{230, 20, 20, 255} : Rgba{20, 200, 20, 255};
    }, c.format, c.orientation);
    for (WhiteTransparent wt : {WhiteTransparent::No, WhiteTransparent::Yes}) {
      const NormalisedImage out = normalise_ok(input, wt);
      ASSERT_EQ(out.w, c.w);
      ASSERT_EQ(out.h, c.h);
      const Decoded d = decode(out.bytes);
      const int l = 20, r = d.w - 21, t = 20, b = d.h - 21;
      EXPECT_EQ(is_red(d, l, t), !c.red_top_right);
      EXPECT_EQ(is_red(d, r, t), c.red_top_right);
      EXPECT_FALSE(is_red(d, l, b));
      EXPECT_FALSE(is_red(d, r, b));
      // Holds for the white-transparent run too: the darkest channel of this green is 20, far
      // below the range that fades.
      EXPECT_NEAR(d.at(d.w / 2, d.h - 21, 1), 200, 12) << "green stays green";
    }
  }
}

TEST(NormaliseAssetImage, InputOfExactlyTheCapIsDecoded) {
  // A JPEG decoder stops at the end-of-image marker; what follows is ignored.
  Bytes input = encode_rgb(40, 30, 3, [](int, int) { return Rgba{1, 2, 3, 255}; }, Format::Jpeg);
  // The picture encodes to far less than the cap, so this pads it with zeros up to 2097152 bytes
  // and does not cut it. The next byte added is the first one too many.
  input.resize(kMaxImageInputBytes, 0);
  const NormalisedImage out = normalise_ok(input, WhiteTransparent::No);
  EXPECT_EQ(out.w, 40u);

  input.push_back(0);
  auto refused = normalise_asset_image(input, WhiteTransparent::No);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), AssetImageError::Kind::TooLarge);
  EXPECT_EQ(refused.error().text(), "image is 2097153 bytes; import is capped at 2097152 bytes (2 MB)");
}

// The CRC-32 that PNG uses for its chunks, worked out bit by bit without a table, which is fast
// enough for the few header bytes it gets here. An empty range gives 0.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t crc = 0xffffffffu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // Subtracting the low bit from 0 gives all ones when the bit is set and zero when it is not,
    // so the polynomial is mixed in for set bits alone and no branch is needed.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Writes the most significant byte first, as PNG stores its numbers: 12000 becomes 00 00 2e e0.
// The caller must have four bytes of room at p.
void put_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// A small real PNG whose header claims another size (with a valid checksum),
// so only the decoder's own limits stand between it and a huge allocation.
Bytes png_claiming(std::uint32_t w, std::uint32_t h, int bands, bool interlaced = false) {
  Bytes png = encode_rgb(16, 16, bands, [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 7), 3, 200}; },
                         Format::Png);
  // The offsets below hold because IHDR must come first in a PNG: 8 bytes of signature, 4 of
  // length, 4 of type, and the data from byte 16 on.
  EXPECT_EQ(std::memcmp(&png[12], "IHDR", 4), 0);
  put_be32(&png[16], w);
  put_be32(&png[20], h);
  png[28] = interlaced ? 1 : 0;
  // Comes last, since the checksum covers the fields patched above: 4 bytes of type and 13 of
  // data, from byte 12 to 28. With a stale checksum the file would be refused as damaged before
  // its size mattered.
  put_be32(&png[29], crc32(&png[12], 17));
  return png;
}

// The same for a progressive JPEG: its frame header is patched to claim
// another size.
Bytes progressive_jpeg_claiming(std::uint16_t w, std::uint16_t h) {
  Bytes jpeg = encode_rgb(16, 16, 3, [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 7), 3, 255}; },
                          Format::ProgressiveJpeg);
  // Looks for the marker ff c2 after the two bytes that open the file. Behind it come two bytes of
  // length and one of precision, then the height and, after it, the width, each with its high byte
  // first. No checksum has to be renewed here.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc2) {
      jpeg[i + 5] = static_cast<std::uint8_t>(h >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(h);
      jpeg[i + 7] = static_cast<std::uint8_t>(w >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(w);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no progressive frame header";
  return jpeg;
}

// The same for a WebP without metadata: the size in the frame header of its
// lossy (VP8) or lossless (VP8L) picture is patched.
Bytes webp_claiming(std::uint32_t w, std::uint32_t h, bool lossless) {
  start_vips();
  const Bytes flat = encode_rgb(16, 16, 3, [](int, int) { return Rgba{40, 80, 120, 255}; }, Format::Png);
  // The image reads from flat while it is being saved, so flat has to live at least until the
  // image is released.
  VipsImage* image = vips_image_new_from_buffer(flat.data(), flat.size(), "", nullptr);
  void* buffer = nullptr;
  std::size_t length = 0;
  EXPECT_EQ(vips_webpsave_buffer(image, &buffer, &length, "lossless", lossless ? TRUE : FALSE, "strip", TRUE, nullptr),
            0);
  g_object_unref(image);
  Bytes webp(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  // Finds where a chunk's data starts. Chunks begin after the 12 bytes of the RIFF header, each
  // with a 4-byte tag and a 4-byte length stored low byte first.
  const auto chunk = [&](const char* tag) -> std::size_t {
    for (std::size_t at = 12; at + 8 <= webp.size();) {
      if (std::memcmp(&webp[at], tag, 4) == 0) return at + 8;
      const std::size_t length = webp[at + 4] | webp[at + 5] << 8 | webp[at + 6] << 16 | webp[at + 7] << 24;
      // Chunk data is padded to an even length and the length field does not count the padding:
      // after 7 bytes of data the next chunk starts at 8 + 7 + 1.
      at += 8 + length + (length & 1);
    }
    ADD_FAILURE() << "no " << tag << " chunk";
    return 0;
  };
  // An extended file's canvas: width - 1 and height - 1 in 24 bits each.
  if (std::memcmp(&webp[12], "VP8X", 4) == 0) {
    // The canvas has to be patched along with the frame header, so that both name the same size.
    for (int i = 0; i < 3; ++i) {
      webp[24 + i] = static_cast<std::uint8_t>((w - 1) >> (8 * i));
      webp[27 + i] = static_cast<std::uint8_t>((h - 1) >> (8 * i));
    }
  }
  if (lossless) {
    // The signature byte, then width - 1 and height - 1 in 14 bits each.
    const std::size_t at = chunk("VP8L");
    // The width takes the lower 14 bits and the height the next 14, so each side may be at most
    // 16384. For 7000 the stored value is 6999.
    const std::uint32_t bits = (w - 1) | (h - 1) << 14;
    for (int i = 0; i < 4; ++i) webp[at + 1 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  } else {
    // The frame tag and its start code, then the sides in 14 bits each.
    const std::size_t at = chunk("VP8 ");
    // The sides are stored as they are, low byte first. The two bits above each 14-bit side hold a
    // scaling hint, and they stay zero for the sizes below 16384 that are used here.
    webp[at + 6] = static_cast<std::uint8_t>(w);
    webp[at + 7] = static_cast<std::uint8_t>(w >> 8);
    webp[at + 8] = static_cast<std::uint8_t>(h);
    webp[at + 9] = static_cast<std::uint8_t>(h >> 8);
  }
  return webp;
}

// Takes its argument by value, so the caller's file stays whole. Keep must not be larger than the
// file, or resize would add zeros instead of cutting.
Bytes cut(Bytes bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(NormaliseAssetImage, RefusesWhatItCannotOrMayNotDecode) {
  const Bytes png = plain_png(300, 200);
  Bytes damaged_png = png;
  // Changes 16 bytes in the middle, where the compressed pixel data lies, and leaves the header
  // readable.
  for (std::size_t i = png.size() / 2; i < png.size() / 2 + 16; ++i) damaged_png[i] ^= 0x5a;
  const Bytes jpeg = encode_rgb(300, 200, 3, [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x ^ y), 30, 90, 255}; },
                                Format::Jpeg);

  struct Case {
    const char* name;
    Bytes input;
    AssetImageError::Kind kind;
    // A limit's refusal: the whole text.
    std::string text = {};
  };
  const std::string canvas = "image canvas is larger than 12000x12000 px";
  // Builds the whole expected message. The byte counts in the rows follow from the claimed size:
  // 12000 * 12000 * 4 is 576000000 and 11999 * 11999 * 4 is 575904004, both above 536870912. The
  // progressive JPEG is charged 6 bytes a pixel, which makes 600000000.
  const auto decoded = [](const char* size, const char* bytes) {
    return std::string("image of ") + size + " takes " + bytes +
           " bytes decoded; decoding is capped at 536870912 bytes (512 MiB)";
  };
  const auto scaled = [](const char* what, const char* bytes) {
    return std::string("image (") + what + ") holds " + bytes +
           " bytes while it is scaled down; scaling down is capped at 201326592 bytes (192 MiB)";
  };
  // The rows show the order of the limits: first the sides, then the decoded bytes, then the bytes
  // held while scaling, and last the data itself. A header of 11000 x 11000 RGB asks for 363000000
  // bytes, which is within the decoding cap, so that file fails for its missing data; the same
  // size interlaced is stopped earlier by the scaling cap.
  const Case kCases[] = {
      {.name = "empty", .input = {}, .kind = AssetImageError::Kind::Unreadable},
      {.name = "text", .input = text("Dear customer, this is not an image.\n"), .kind = AssetImageError::Kind::Unreadable},
      {.name = "svg (not decoded from untrusted input)",
       .input = text("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"></svg>"),
       .kind = AssetImageError::Kind::Unreadable},
      {.name = "png magic only", .input = cut(png, 8), .kind = AssetImageError::Kind::Unreadable},
      {.name = "truncated png", .input = cut(png, png.size() / 2), .kind = AssetImageError::Kind::Unreadable},
      {.name = "damaged png", .input = damaged_png, .kind = AssetImageError::Kind::Unreadable},
      {.name = "truncated jpeg", .input = cut(jpeg, jpeg.size() / 2), .kind = AssetImageError::Kind::Unreadable},
      {.name = "13000 wide", .input = flat_png(13000, 100), .kind = AssetImageError::Kind::CanvasTooLarge,
       .text = canvas},
      {.name = "13000 high", .input = flat_png(100, 13000), .kind = AssetImageError::Kind::CanvasTooLarge,
       .text = canvas},
      {.name = "header claims 100000 x 100000", .input = png_claiming(100000, 100000, 3),
       .kind = AssetImageError::Kind::CanvasTooLarge, .text = canvas},
      // Within the sides, beyond what decoding may take.
      {.name = "header claims 12000 x 12000 RGBA", .input = png_claiming(12000, 12000, 4),
       .kind = AssetImageError::Kind::DecodedTooLarge, .text = decoded("12000x12000 px", "576000000")},
      {.name = "webp header claims 11999 x 11999 (decoded into RGBA)", .input = webp_claiming(11999, 11999, false),
       .kind = AssetImageError::Kind::DecodedTooLarge, .text = decoded("11999x11999 px", "575904004")},
      // Its pixels alone would fit; the decoder's coefficients of the whole
      // image would not.
      {.name = "progressive jpeg header claims 10000 x 10000", .input = progressive_jpeg_claiming(10000, 10000),
       .kind = AssetImageError::Kind::DecodedTooLarge, .text = decoded("10000x10000 px", "600000000")},
      {.name = "header claims 11000 x 11000 RGB without the data", .input = png_claiming(11000, 11000, 3),
       .kind = AssetImageError::Kind::Unreadable},
      // Within the decoding limits, but decoded whole before it can be
      // scaled (an interlaced PNG, the coefficients of a progressive JPEG,
      // a lossless WebP): beyond what scaling it down may hold.
      {.name = "interlaced png header claims 11000 x 11000 RGB", .input = png_claiming(11000, 11000, 3, true),
       .kind = AssetImageError::Kind::TooLargeToScale,
       .text = scaled("an interlaced PNG of 11000x11000 px", "393250000")},
      {.name = "interlaced png header claims 9000 x 9000 RGB", .input = png_claiming(9000, 9000, 3, true),
       .kind = AssetImageError::Kind::TooLargeToScale,
       .text = scaled("an interlaced PNG of 9000x9000 px", "279000000")},
      {.name = "interlaced png header claims 6000 x 6000 RGB without the data",
       .input = png_claiming(6000, 6000, 3, true), .kind = AssetImageError::Kind::Unreadable},
      {.name = "progressive jpeg header claims 8000 x 8000", .input = progressive_jpeg_claiming(8000, 8000),
       .kind = AssetImageError::Kind::TooLargeToScale,
       .text = scaled("a progressive JPEG of 8000x8000 px", "256000000")},
      {.name = "lossless webp header claims 7000 x 7000", .input = webp_claiming(7000, 7000, true),
       .kind = AssetImageError::Kind::TooLargeToScale, .text = scaled("a lossless WebP of 7000x7000 px", "242080000")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both modes must refuse in the same words, so turning white transparent may not open another
    // way past a limit.
    for (WhiteTransparent wt : {WhiteTransparent::No, WhiteTransparent::Yes}) {
      auto r = normalise_asset_image(c.input, wt);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind(), c.kind) << r.error().text();
      const std::string message = r.error().text();
      if (!c.text.empty()) {
        EXPECT_EQ(message, c.text);
      } else {
        // A file that cannot be read gives this opening followed by the codec's own reason. The
        // reason must not be empty, and it must fit on one line although libvips ends its messages
        // with a line break.
        const std::string prefix = "could not read the image: ";
        EXPECT_EQ(message.substr(0, prefix.size()), prefix);
        EXPECT_GT(message.size(), prefix.size());
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      }
    }
  }
}

// Feeds codec errors straight into the mapping, without an image. For a passed limit the numbers
// are width, height and bytes, so 9, 9, 1 appears in the text as "9x9 px" and "1 bytes", and the
// optional last argument says what kind of image it was.
TEST(NormaliseAssetImage, CodecErrorsMapToRefusals) {
  EXPECT_EQ(image_error_text(ImageCodecError(ImageCodecError::Kind::Limits, "x")).kind(),
            AssetImageError::Kind::CanvasTooLarge);
  EXPECT_EQ(image_error_text(ImageCodecError::passed(ImageCodecError::Limit::DecodedBytes, 9, 9, 1)).kind(),
            AssetImageError::Kind::DecodedTooLarge);
  EXPECT_EQ(image_error_text(ImageCodecError::passed(ImageCodecError::Limit::ScalingBytes, 9, 9, 1, "a GIF")).text(),
            "image (a GIF of 9x9 px) holds 1 bytes while it is scaled down; scaling down is capped at 201326592 "
            "bytes (192 MiB)");
  const AssetImageError other = image_error_text(ImageCodecError(ImageCodecError::Kind::Other, "bad huffman"));
  EXPECT_EQ(other.kind(), AssetImageError::Kind::Unreadable);
  EXPECT_EQ(other.text(), "could not read the image: bad huffman");
}

// Damaged and cut-off files of every kind end in an answer or a refusal.
TEST(NormaliseAssetImage, DamagedFilesNeverCrash) {
  for (Format format : {Format::Png, Format::Jpeg, Format::ProgressiveJpeg, Format::Gif, Format::Webp, Format::Tiff}) {
    SCOPED_TRACE(format_name(format));
    const Bytes good = encode_rgb(70, 50, 3, [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y * 5), 128, 255}; },
                                  format);
    for (std::size_t step = 1; step <= 12; ++step) {
      // Twelve places spread evenly through the file, leaving out both ends: for 1300 bytes they
      // are 100, 200 and so on up to 1200.
      const std::size_t at = good.size() * step / 13;
      Bytes flipped = good;
      flipped[at] ^= 0xff;
      // Each place is tried in two ways, with the file ending there and with that one byte
      // inverted. Some of these files can still be decoded, so either outcome is accepted.
      for (const Bytes& input : {cut(good, at), flipped}) {
        auto r = normalise_asset_image(input, WhiteTransparent::Yes);
        if (r) {
          EXPECT_FALSE(r->bytes.empty());
          EXPECT_LE(std::max(r->w, r->h), kMaxNormalisedLongSide);
        } else {
          // These files are tiny, so a refusal for their length in bytes would be the wrong
          // reason.
          EXPECT_NE(r.error().kind(), AssetImageError::Kind::TooLarge);
        }
      }
    }
  }
}

TEST(NormaliseAssetImage, RunsOnSeveralThreadsAtOnce) {
  const Bytes jpeg = encode_rgb(1500, 900, 3, [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 40, 255}; },
                                Format::Jpeg);
  const Bytes bad = text("not an image at all");
  std::vector<std::thread> threads;
  // Each thread writes its own element, and the elements of an array of bool are separate objects,
  // so no lock is needed. The results are read after all threads have been joined.
  std::array<bool, 6> ok{};
  for (std::size_t i = 0; i < ok.size(); ++i) {
    // The index is captured by value because the loop goes on changing it while the threads run;
    // the rest is shared by reference and outlives them.
    threads.emplace_back([&, i] {
      bool good = true;
      for (int round = 0; round < 4; ++round) {
        auto r = normalise_asset_image(jpeg, i % 2 ? WhiteTransparent::Yes : WhiteTransparent::No);
        // 1500 x 900 scaled by 0.8 is 1200 x 720. The result is tested before it is read, so a
        // refusal makes the flag false and is not dereferenced.
        good = good && r && r->w == 1200 && r->h == 720;
        // A refusal between good images on several threads shows that an error in one call does
        // not spill over into the next or into another thread.
        good = good && !normalise_asset_image(bad, WhiteTransparent::No);
      }
      ok[i] = good;
    });
  }
  for (auto& t : threads) t.join();
  for (bool b : ok) EXPECT_TRUE(b);
}

// The bytes of a PNG with the chunk at `offset` (its length field) located:
// where its data starts and ends (the CRC follows).
struct PngChunk {
  std::size_t data = 0;
  std::size_t end = 0;
};

std::vector<PngChunk> idat_chunks(const Bytes& png) {
  std::vector<PngChunk> out;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    // The first bytes are widened before shifting, so a high bit in the top byte cannot land in
    // the sign of an int.
    const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                               (std::size_t{png[at + 2]} << 8) | png[at + 3];
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) out.push_back({.data = at + 8, .end = at + 8 + length});
    // A chunk takes 12 bytes besides its data: 4 of length, 4 of type and 4 of checksum. The list
    // is meant for an intact file, whose length fields can be followed to the end.
    at += 12 + length;
  }
  return out;
}

// However busy the codec is, a damaged PNG is refused every time: the
// damage is found wherever it lies, the end of the last pixel data and its
// check included, on every thread.
TEST(NormaliseAssetImage, DamagedPngsAreRefusedOnEveryThreadUnderLoad) {
  const Bytes png = plain_png(300, 200);
  const std::vector<PngChunk> idat = idat_chunks(png);
  ASSERT_FALSE(idat.empty());
  // Works on a fresh copy each time, so every damaged file has exactly one damaged stretch. The
  // range must lie inside the file.
  const auto flipped = [&](std::size_t from, std::size_t count) {
    Bytes bytes = png;
    for (std::size_t i = from; i < from + count; ++i) bytes[i] ^= 0x5a;
    return bytes;
  };
  // The last two are the easiest to miss. All pixels can be unpacked before the decoder reaches
  // the checksum that closes the compressed stream, or the one of the chunk around it, so a reader
  // that stops at the last pixel would accept both files.
  const std::vector<Bytes> damaged = {
      flipped(png.size() / 2, 16),
      flipped(idat.front().data + 40, 1),
      flipped(idat.back().end - 4, 4),  // the end of the compressed stream
      flipped(idat.back().end, 4),      // the last chunk's check
  };
  const Bytes busy = encode_rgb(1500, 900, 3, [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 40, 255}; },
                                Format::Jpeg);
  std::vector<std::thread> threads;
  // Counts for each thread how many damaged files were let through. Every thread adds to its own
  // element, and the sums are read after the join.
  std::array<int, 8> accepted{};
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 6; ++round) {
        // Threads 0 and 4 also normalise a good JPEG in each round, so the damaged files compete
        // with real work.
        if (i % 4 == 0) (void)normalise_asset_image(busy, WhiteTransparent::No);
        for (const Bytes& bad : damaged) {
          if (normalise_asset_image(bad, i % 2 ? WhiteTransparent::Yes : WhiteTransparent::No)) ++accepted[i];
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < accepted.size(); ++i) EXPECT_EQ(accepted[i], 0) << "thread " << i;
}

// Decoded pixels are released after each call: what the codec still holds
// afterwards (its worker threads keep a few small buffers for reuse) stays
// below the size of one decoded image, however many images went through.
TEST(NormaliseAssetImage, CodecMemoryIsReleasedAfterEachCall) {
  constexpr int kW = 2000, kH = 1000;
  const Bytes png = encode_rgb(kW, kH, 4, [](int x, int y) { return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 250, 255}; },
                               Format::Png);
  // Half a file fails in the middle of decoding, so the path that gives up partway has to release
  // its pixels as well.
  const Bytes broken = cut(png, png.size() / 2);
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(normalise_asset_image(png, WhiteTransparent::Yes));
    ASSERT_TRUE(normalise_asset_image(png, WhiteTransparent::No));
    ASSERT_FALSE(normalise_asset_image(broken, WhiteTransparent::No));
  }
  // The limit is one decoded picture, 2000 * 1000 * 4 = 8000000 bytes, so a single one left behind
  // by any of the 18 calls is enough to fail. libvips keeps this count for the whole process,
  // which means that memory held since earlier tests is included.
  EXPECT_LT(vips_tracked_get_mem(), static_cast<std::size_t>(kW) * kH * 4);
}

}  // namespace
}  // namespace quorvane
