#include "image/images.h"

#include "image/vips_library.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace quorvane {

AssetImageError AssetImageError::too_large(std::size_t input_bytes) {
  return AssetImageError(Kind::TooLarge, input_bytes, {});
}

AssetImageError AssetImageError::canvas_too_large() { return AssetImageError(Kind::CanvasTooLarge, 0, {}); }

AssetImageError AssetImageError::decoded_too_large(std::uint32_t width, std::uint32_t height, std::uint64_t bytes) {
  AssetImageError e(Kind::DecodedTooLarge, 0, {});
  e.width_ = width;
  e.height_ = height;
  e.needed_bytes_ = bytes;
  return e;
}

AssetImageError AssetImageError::too_large_to_scale(std::string what, std::uint32_t width, std::uint32_t height,
                                                    std::uint64_t bytes) {
  AssetImageError e(Kind::TooLargeToScale, 0, std::move(what));
  e.width_ = width;
  e.height_ = height;
  e.needed_bytes_ = bytes;
  return e;
}

AssetImageError AssetImageError::unreadable(std::string codec_message) {
  return AssetImageError(Kind::Unreadable, 0, std::move(codec_message));
}

std::string AssetImageError::text() const {
  const auto size = [this] { return std::to_string(width_) + "x" + std::to_string(height_) + " px"; };
  switch (kind_) {
    case Kind::TooLarge:
      return "image is " + std::to_string(input_bytes_) + " bytes; import is capped at " +
             std::to_string(kMaxImageInputBytes) + " bytes (2 MB)";
    case Kind::CanvasTooLarge:
      return "image canvas is larger than " + std::to_string(kMaxImageWidth) + "x" +
             std::to_string(kMaxImageHeight) + " px";
    case Kind::DecodedTooLarge:
      return "image of " + size() + " takes " + std::to_string(needed_bytes_) +
             " bytes decoded; decoding is capped at " + std::to_string(kMaxDecodedImageBytes) + " bytes (512 MiB)";
    case Kind::TooLargeToScale:
      return "image (" + codec_message_ + " of " + size() + ") holds " + std::to_string(needed_bytes_) +
             " bytes while it is scaled down; scaling down is capped at " + std::to_string(kMaxScalingImageBytes) +
             " bytes (192 MiB)";
    case Kind::Unreadable:
      break;
  }
  return "could not read the image: " + codec_message_;
}

AssetImageError image_error_text(const ImageCodecError& error) {
  if (error.kind != ImageCodecError::Kind::Limits) return AssetImageError::unreadable(error.message);
  switch (error.limit) {
    case ImageCodecError::Limit::Canvas: break;
    case ImageCodecError::Limit::DecodedBytes:
      return AssetImageError::decoded_too_large(error.width, error.height, error.bytes);
    case ImageCodecError::Limit::ScalingBytes:
      return AssetImageError::too_large_to_scale(error.what, error.width, error.height, error.bytes);
  }
  return AssetImageError::canvas_too_large();
}

namespace {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Image = std::unique_ptr<VipsImage, GObjectUnref>;

using CodecResult = Result<Image, ImageCodecError>;

// Some decoders give up with only a warning and an empty error buffer; the
// last warning seen on this thread then serves as the reason.
thread_local std::string t_last_codec_warning;

// libvips reports its failures into one process-wide text buffer. The text
// is taken (and the buffer cleared) right after the failing call, and reduced
// to one line since it ends up in a single message shown to the user.
std::string take_codec_message() {
  char* raw = vips_error_buffer_copy();
  std::string text;
  for (std::string_view rest = raw ? raw : ""; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) {
      line.remove_suffix(1);
    }
    if (line.empty()) continue;
    if (!text.empty()) text += "; ";
    text += line;
  }
  g_free(raw);
  if (text.empty()) text = std::exchange(t_last_codec_warning, {});
  return text.empty() ? std::string("unknown image codec failure") : text;
}

ImageCodecError codec_failure() { return {ImageCodecError::Kind::Other, take_codec_message()}; }

CodecResult checked(VipsImage* image) {
  if (image == nullptr) return unexpected(codec_failure());
  return Image(image);
}

void keep_codec_warning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  t_last_codec_warning = message ? message : "";
}

// Starts libvips once for the process. Normalisation never reuses an
// operation (every input is new), so the operation cache is switched off
// rather than left to hold decoded pixels. Loaders that libvips itself marks
// as unfit for untrusted input (ImageMagick, PDF, SVG, ...) are blocked:
// imported files come from anywhere. Codec warnings would otherwise be
// printed on standard error, which the application keeps for its own lines;
// they are kept instead as a fallback reason for a failure.
const std::optional<std::string>& codec_start_failure() {
  static std::once_flag once;
  static std::optional<std::string> failure;
  std::call_once(once, [] {
    if (const auto& missing = load_vips_library()) {
      failure = "the image codec did not start: " + *missing;
      return;
    }
    if (VIPS_INIT("quorvane") != 0) {
      failure = "the image codec did not start: " + take_codec_message();
      return;
    }
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
    vips_block_untrusted_set(TRUE);
    g_log_set_handler("VIPS",
                      static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                  G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG),
                      keep_codec_warning, nullptr);
  });
  return failure;
}

// One 8-bit interleaved pixel buffer owned by us (allocated by libvips with
// g_malloc).
struct Pixels {
  std::unique_ptr<std::uint8_t, decltype(&g_free)> data{nullptr, &g_free};
  int w = 0;
  int h = 0;
  int bands = 0;
  std::size_t size() const { return static_cast<std::size_t>(w) * h * bands; }
};

// `image` with its pixels as they are, marked as sRGB for what reads it next.
CodecResult tagged_srgb(const Image& image) {
  VipsImage* out = nullptr;
  if (vips_copy(image.get(), &out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    return unexpected(codec_failure());
  }
  return Image(out);
}

// Converts any decoded pixel format to 8-bit sRGB with exactly `bands`
// bands (3, or 4 with an opaque alpha added where the image has none).
CodecResult to_srgb8(VipsImage* in, int bands) {
  VipsImage* out = nullptr;
  if (vips_colourspace(in, &out, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return unexpected(codec_failure());
  Image image(out);
  const VipsBandFormat format = vips_image_get_format(image.get());
  if (format == VIPS_FORMAT_USHORT) {
    if (vips_rshift_const1(image.get(), &out, 8, nullptr) != 0) return unexpected(codec_failure());
    image.reset(out);
  }
  if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
    if (vips_cast_uchar(image.get(), &out, nullptr) != 0) return unexpected(codec_failure());
    image.reset(out);
  }
  const int have = vips_image_get_bands(image.get());
  if (have < 3) {
    return unexpected(ImageCodecError{ImageCodecError::Kind::Other,
                                      "unexpected pixel layout of " + std::to_string(have) + " bands"});
  }
  if (have == 3 && bands == 4) {
    if (vips_bandjoin_const1(image.get(), &out, 255.0, nullptr) != 0) return unexpected(codec_failure());
    image.reset(out);
  } else if (have > bands) {
    if (vips_extract_band(image.get(), &out, 0, "n", bands, nullptr) != 0) return unexpected(codec_failure());
    image.reset(out);
  }
  return tagged_srgb(image);
}

Result<Pixels, ImageCodecError> render_pixels(VipsImage* image) {
  Pixels pixels;
  pixels.w = vips_image_get_width(image);
  pixels.h = vips_image_get_height(image);
  pixels.bands = vips_image_get_bands(image);
  std::size_t size = 0;
  pixels.data.reset(static_cast<std::uint8_t*>(vips_image_write_to_memory(image, &size)));
  if (!pixels.data) return unexpected(codec_failure());
  if (size != pixels.size()) {
    return unexpected(ImageCodecError{ImageCodecError::Kind::Other, "unexpected decoded pixel size"});
  }
  return pixels;
}

void free_pixels(VipsImage*, gpointer data) { g_free(data); }

// Hands the buffer to a libvips image, which frees it when it is closed.
CodecResult wrap_pixels(Pixels pixels) {
  const std::size_t size = pixels.size();
  std::uint8_t* data = pixels.data.release();
  VipsImage* raw = vips_image_new_from_memory(data, size, pixels.w, pixels.h, pixels.bands, VIPS_FORMAT_UCHAR);
  if (raw == nullptr) {
    g_free(data);
    return unexpected(codec_failure());
  }
  g_signal_connect(raw, "postclose", G_CALLBACK(free_pixels), data);
  return tagged_srgb(Image(raw));
}

// The alpha factor of a pixel whose darkest channel is m, for 236 <= m <= 249,
// applied to every alpha value once and kept in a table.
struct FadeTable {
  std::uint8_t alpha[14][256];
  FadeTable() {
    for (int m = 236; m <= 249; ++m) {
      const double factor = 1.0 - static_cast<double>(m - 235) / 15.0;
      for (int a = 0; a < 256; ++a) {
        const long v = std::lround(static_cast<double>(a) * factor);  // halves away from zero
        alpha[m - 236][a] = static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
      }
    }
  }
};

void white_to_transparent(Pixels& px) {
  static const FadeTable table;
  std::uint8_t* p = px.data.get();
  for (std::size_t i = 0, n = px.size(); i < n; i += 4) {
    const int m = std::min({p[i], p[i + 1], p[i + 2]});
    if (m >= 250) {
      p[i + 3] = 0;
    } else if (m >= 236) {
      p[i + 3] = table.alpha[m - 236][p[i + 3]];
    }
  }
}

void premultiply(Pixels& px) {
  std::uint8_t* p = px.data.get();
  for (std::size_t i = 0, n = px.size(); i < n; i += 4) {
    const unsigned a = p[i + 3];
    for (int c = 0; c < 3; ++c) p[i + c] = static_cast<std::uint8_t>(p[i + c] * a / 255);
  }
}

void unpremultiply(Pixels& px) {
  std::uint8_t* p = px.data.get();
  for (std::size_t i = 0, n = px.size(); i < n; i += 4) {
    const unsigned a = p[i + 3];
    for (int c = 0; c < 3; ++c) {
      p[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, p[i + c] * 255u / a));
    }
  }
}

struct Size {
  int w;
  int h;
};

std::optional<Size> capped_size(int w, int h) {
  const int long_side = std::max(w, h);
  if (long_side <= static_cast<int>(kMaxNormalisedLongSide)) return std::nullopt;
  const double factor = static_cast<double>(kMaxNormalisedLongSide) / long_side;
  // Rounded with halves away from zero and never below one pixel; the result
  // can never exceed the input side since the factor is below one.
  auto scale = [factor](int side) { return static_cast<int>(std::max(1L, std::lround(side * factor))); };
  return Size{scale(w), scale(h)};
}

CodecResult lanczos3_to(VipsImage* in, Size size) {
  const double hshrink = static_cast<double>(vips_image_get_width(in)) / size.w;
  const double vshrink = static_cast<double>(vips_image_get_height(in)) / size.h;
  VipsImage* out = nullptr;
  if (vips_reduce(in, &out, hshrink, vshrink, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0, nullptr) != 0) {
    return unexpected(codec_failure());
  }
  Image image(out);
  if (vips_image_get_width(out) != size.w || vips_image_get_height(out) != size.h) {
    return unexpected(ImageCodecError{ImageCodecError::Kind::Other, "the resampler missed the target size"});
  }
  return image;
}

enum class Encoding { Png, Jpeg };

Result<NormalisedImage, ImageCodecError> encode(VipsImage* image, Encoding encoding) {
  void* buffer = nullptr;
  std::size_t length = 0;
  // Metadata is not carried over: the stored image is printed on documents
  // that leave the machine, and a photo's EXIF block may hold its location.
  const int failed = encoding == Encoding::Jpeg
                         ? vips_jpegsave_buffer(image, &buffer, &length, "Q", 75, "strip", TRUE, nullptr)
                         : vips_pngsave_buffer(image, &buffer, &length, "strip", TRUE, nullptr);
  if (failed != 0) return unexpected(codec_failure());
  NormalisedImage result;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  result.bytes.assign(bytes, bytes + length);
  g_free(buffer);
  result.mime = encoding == Encoding::Jpeg ? "image/jpeg" : "image/png";
  result.w = static_cast<std::uint32_t>(vips_image_get_width(image));
  result.h = static_cast<std::uint32_t>(vips_image_get_height(image));
  return result;
}

std::string_view header_text(VipsImage* image, const char* field) {
  const char* text = nullptr;
  if (vips_image_get_typeof(image, field) != VIPS_TYPE_REF_STRING) return {};
  if (vips_image_get_string(image, field, &text) != 0 || text == nullptr) return {};
  return text;
}

int header_int(VipsImage* image, const char* field) {
  int value = 0;
  if (vips_image_get_typeof(image, field) != G_TYPE_INT) return 0;
  return vips_image_get_int(image, field, &value) == 0 ? value : 0;
}

// Decodes every pixel into memory here, on the calling thread, strip by
// strip from the top (as a sequential decoder wants them). Left to libvips,
// the decoder would run inside the worker threads of whichever later step
// first asks for pixels, where a failure on a damaged file was seen to go
// unreported now and then under load, and half an image would be stored.
// Read here, the first strip the decoder cannot give is this call's failure.
// The limits checked on the header bound what this holds.
CodecResult decode_here(VipsImage* image) {
  Image out(vips_image_new_memory());
  if (vips_image_pipelinev(out.get(), VIPS_DEMAND_STYLE_THINSTRIP, image, nullptr) != 0 ||
      vips_image_write_prepare(out.get()) != 0) {
    return unexpected(codec_failure());
  }
  const std::unique_ptr<VipsRegion, GObjectUnref> region(vips_region_new(image));
  if (!region) return unexpected(codec_failure());
  constexpr int kStripHeight = 64;
  const int width = vips_image_get_width(image);
  const int height = vips_image_get_height(image);
  for (int top = 0; top < height; top += kStripHeight) {
    VipsRect strip{0, top, width, std::min(kStripHeight, height - top)};
    if (vips_region_prepare(region.get(), &strip) != 0) return unexpected(codec_failure());
    for (int y = top; y < top + strip.height; ++y) {
      if (vips_image_write_line(out.get(), y, VIPS_REGION_ADDR(region.get(), 0, y)) != 0) {
        return unexpected(codec_failure());
      }
    }
  }
  // A failure libvips recorded on the image without failing the call that
  // met it still refuses the image.
  if (vips_image_iskilled(image) || vips_image_iskilled(out.get())) return unexpected(codec_failure());
  return out;
}

bool loaded_as_jpeg(VipsImage* header) { return header_text(header, VIPS_META_LOADER).starts_with("jpegload"); }

// What decoding the image will hold in memory at most: the decoded pixels,
// plus what the format's decoder keeps of the whole image besides: the DCT
// coefficients of a multi-scan (progressive) JPEG, two bytes per sample of
// each component (chroma a quarter of the size when subsampled 4:2:0); the
// decoded planes a HEIF decoder hands over before they are copied out. GIF
// and WebP pictures are decoded into an 8-bit RGBA canvas, whatever the
// pixels are reported as.
std::uint64_t decoder_bytes(VipsImage* header) {
  const auto w = static_cast<std::uint64_t>(vips_image_get_width(header));
  const auto h = static_cast<std::uint64_t>(vips_image_get_height(header));
  const auto bands = static_cast<std::uint64_t>(vips_image_get_bands(header));
  const auto sample = static_cast<std::uint64_t>(vips_format_sizeof(vips_image_get_format(header)));
  const std::uint64_t pixels = w * h * bands * sample;
  const std::string_view loader = header_text(header, VIPS_META_LOADER);
  if (loader.starts_with("jpegload") && header_int(header, "jpeg-multiscan") != 0) {
    const bool subsampled = header_text(header, "jpeg-chroma-subsample") == "4:2:0" && bands >= 3;
    const std::uint64_t quarter_samples = subsampled ? 4 + (bands - 1) : 4 * bands;
    return pixels + w * h * quarter_samples / 4 * 2;
  }
  if (loader.starts_with("gifload") || loader.starts_with("webpload")) return std::max(pixels, w * h * 4);
  if (loader.starts_with("heifload")) return 2 * pixels;
  return pixels;
}

// The refusal of an image whose header passes a limit of `limit`'s kind.
ImageCodecError limit_passed(VipsImage* header, ImageCodecError::Limit limit, std::uint64_t bytes,
                             std::string what = {}) {
  return ImageCodecError::passed(limit, static_cast<std::uint32_t>(vips_image_get_width(header)),
                                 static_cast<std::uint32_t>(vips_image_get_height(header)), bytes, std::move(what));
}

// The first of the decoder limits the image's header passes: its sides,
// then what decoding it whole takes.
std::optional<ImageCodecError> decoder_limit_passed(VipsImage* header) {
  if (static_cast<std::uint64_t>(vips_image_get_width(header)) > kMaxImageWidth ||
      static_cast<std::uint64_t>(vips_image_get_height(header)) > kMaxImageHeight) {
    return limit_passed(header, ImageCodecError::Limit::Canvas, 0);
  }
  if (const std::uint64_t bytes = decoder_bytes(header); bytes > kMaxDecodedImageBytes) {
    return limit_passed(header, ImageCodecError::Limit::DecodedBytes, bytes);
  }
  return std::nullopt;
}

// What a WebP file's chunks say about the memory its decoder takes: a
// lossless picture is decoded whole into 32-bit pixels, and an alpha plane
// whole (twice: its own decoding and the plane handed over), whatever size
// the decoder scales the output to; an animation is composed on a canvas of
// the full size. Frames inside an animation are looked into one level deep.
struct WebpChunks {
  bool lossless = false;
  bool alpha = false;
  bool animated = false;
};

void scan_webp_chunks(std::span<const std::uint8_t> data, WebpChunks& found, bool nested) {
  std::size_t at = 0;
  while (data.size() - at >= 8) {
    const std::string_view tag(reinterpret_cast<const char*>(data.data() + at), 4);
    const std::uint32_t length = static_cast<std::uint32_t>(data[at + 4]) | static_cast<std::uint32_t>(data[at + 5]) << 8 |
                                 static_cast<std::uint32_t>(data[at + 6]) << 16 |
                                 static_cast<std::uint32_t>(data[at + 7]) << 24;
    const std::size_t body = at + 8;
    const std::size_t available = std::min<std::size_t>(length, data.size() - body);
    if (tag == "VP8L") found.lossless = true;
    if (tag == "ALPH") found.alpha = true;
    if (tag == "ANIM") found.animated = true;
    // A frame's own chunks follow its 16-byte frame header.
    if (tag == "ANMF" && !nested && available > 16) scan_webp_chunks(data.subspan(body + 16, available - 16), found, true);
    if (length > data.size() - body) break;
    at = body + length + (length & 1u);
  }
}

WebpChunks webp_chunks(std::span<const std::uint8_t> input) {
  WebpChunks found;
  if (input.size() < 12 || std::memcmp(input.data(), "RIFF", 4) != 0 || std::memcmp(input.data() + 8, "WEBP", 4) != 0) {
    return found;
  }
  scan_webp_chunks(input.subspan(12), found, false);
  return found;
}

// How an image that will be scaled down is brought near its output size
// while it is decoded, so that its full-size pixels are never held: a JPEG
// by the decoder's own DCT scaling, a WebP by the decoder's scaling, any
// other format by a box filter in the decoding pipeline. Each stops at about
// twice the output size, where the exact Lanczos3 reduction takes over.
struct LoadPlan {
  int jpeg_shrink = 1;      // 1, 2, 4 or 8
  double webp_scale = 1.0;  // 1, or the factor the decoder scales by
  int box_shrink = 1;       // 1, or the integer factor of the box filter
  std::uint64_t w = 0;      // the size the pixels are taken at
  std::uint64_t h = 0;
};

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

LoadPlan plan_load(std::string_view loader, int width, int height) {
  LoadPlan plan;
  const auto w = static_cast<std::uint64_t>(width);
  const auto h = static_cast<std::uint64_t>(height);
  plan.w = w;
  plan.h = h;
  const double factor = static_cast<double>(std::max(w, h)) / kMaxNormalisedLongSide;
  // At a factor of two or less nothing would be gained; an image whose
  // short side would shrink to a pixel or less is thin, and cheap to take
  // whole. DCT scaling and the box filter take whole factors of two and
  // more, so they start at four.
  if (factor <= 2.0 || static_cast<double>(std::min(w, h)) / factor < 2.0) return plan;
  if (loader.starts_with("jpegload")) {
    while (plan.jpeg_shrink < 8 && plan.jpeg_shrink * 2 <= factor / 2) plan.jpeg_shrink *= 2;
    plan.w = ceil_div(w, static_cast<std::uint64_t>(plan.jpeg_shrink));
    plan.h = ceil_div(h, static_cast<std::uint64_t>(plan.jpeg_shrink));
  } else if (loader.starts_with("webpload")) {
    plan.webp_scale = 2.0 / factor;
    plan.w = static_cast<std::uint64_t>(std::ceil(static_cast<double>(w) * plan.webp_scale));
    plan.h = static_cast<std::uint64_t>(std::ceil(static_cast<double>(h) * plan.webp_scale));
  } else if (factor >= 4.0) {
    plan.box_shrink = static_cast<int>(factor / 2);
    plan.w = ceil_div(w, static_cast<std::uint64_t>(plan.box_shrink));
    plan.h = ceil_div(h, static_cast<std::uint64_t>(plan.box_shrink));
  }
  return plan;
}

// What scaling an image down holds at most beside its input: what the
// decoder keeps of the whole image (the coefficients of a progressive JPEG,
// a GIF's canvas, a lossless WebP's pixels, an interlaced PNG, HEIF planes;
// a baseline JPEG or a plain PNG is handed over a few lines at a time) and
// the 8-bit RGBA pixels taken at the planned size.
std::uint64_t scaling_bytes(VipsImage* header, const LoadPlan& plan, std::span<const std::uint8_t> input) {
  const auto w = static_cast<std::uint64_t>(vips_image_get_width(header));
  const auto h = static_cast<std::uint64_t>(vips_image_get_height(header));
  const auto bands = static_cast<std::uint64_t>(vips_image_get_bands(header));
  const auto sample = static_cast<std::uint64_t>(vips_format_sizeof(vips_image_get_format(header)));
  const std::uint64_t pixels = w * h * bands * sample;
  const std::uint64_t taken = plan.w * plan.h * 4;
  const std::string_view loader = header_text(header, VIPS_META_LOADER);
  std::uint64_t held = 0;
  if (loader.starts_with("jpegload")) {
    if (header_int(header, "jpeg-multiscan") != 0) held = decoder_bytes(header) - pixels;
  } else if (loader.starts_with("webpload")) {
    const WebpChunks chunks = webp_chunks(input);
    if (chunks.lossless) held += w * h * 4;
    if (chunks.alpha) held += w * h * 2;
    if (chunks.animated) held += w * h * 4;
    held += taken;  // the decoder's own output frame
  } else if (loader.starts_with("pngload")) {
    if (header_int(header, "interlaced") != 0) held = pixels;
  } else {
    held = decoder_bytes(header);
  }
  return held + taken;
}

// The sort of image whose decoder keeps all of it while it is scaled down,
// as the refusal names it.
std::string kept_whole_sort(VipsImage* header, std::span<const std::uint8_t> input) {
  const std::string_view loader = header_text(header, VIPS_META_LOADER);
  if (loader.starts_with("jpegload")) return "a progressive JPEG";
  if (loader.starts_with("pngload")) return "an interlaced PNG";
  if (loader.starts_with("webpload")) {
    const WebpChunks chunks = webp_chunks(input);
    if (chunks.animated) return "an animated WebP";
    if (chunks.lossless) return "a lossless WebP";
    return "a WebP with transparency";
  }
  if (loader.starts_with("gifload")) return "a GIF";
  if (loader.starts_with("heifload")) return "a HEIF image";
  if (loader.starts_with("tiffload")) return "a TIFF image";
  return "an image decoded whole";
}

// Opens the image again with the decoder scaling the plan asks for.
CodecResult open_scaled(std::span<const std::uint8_t> input, const LoadPlan& plan, Image header) {
  if (plan.jpeg_shrink > 1) {
    return checked(vips_image_new_from_buffer(input.data(), input.size(), "", "access", VIPS_ACCESS_SEQUENTIAL,
                                              "fail_on", VIPS_FAIL_ON_ERROR, "shrink", plan.jpeg_shrink, nullptr));
  }
  if (plan.webp_scale < 1.0) {
    return checked(vips_image_new_from_buffer(input.data(), input.size(), "", "access", VIPS_ACCESS_SEQUENTIAL,
                                              "fail_on", VIPS_FAIL_ON_ERROR, "scale", plan.webp_scale, nullptr));
  }
  return header;
}

// The box filter of the plan, on 8-bit sRGB(A) pixels; alpha is
// premultiplied for it, so that transparent colour does not bleed.
CodecResult box_shrunk(Image image, int shrink) {
  if (shrink <= 1) return image;
  const bool alpha = vips_image_get_bands(image.get()) == 4;
  VipsImage* out = nullptr;
  if (alpha) {
    if (vips_premultiply(image.get(), &out, nullptr) != 0) return unexpected(codec_failure());
    image.reset(out);
  }
  if (vips_shrink(image.get(), &out, static_cast<double>(shrink), static_cast<double>(shrink), nullptr) != 0) {
    return unexpected(codec_failure());
  }
  image.reset(out);
  if (alpha) {
    if (vips_unpremultiply(image.get(), &out, nullptr) != 0) return unexpected(codec_failure());
    image.reset(out);
  }
  if (vips_cast_uchar(image.get(), &out, nullptr) != 0) return unexpected(codec_failure());
  image.reset(out);
  return tagged_srgb(image);
}

// Takes every pixel of an 8-bit pipeline into one buffer, strip by strip
// from the top on the calling thread (see decode_here: the decoder's
// failures are this call's), without a second copy of the image.
Result<Pixels, ImageCodecError> pull_pixels(VipsImage* image) {
  Pixels px;
  px.w = vips_image_get_width(image);
  px.h = vips_image_get_height(image);
  px.bands = vips_image_get_bands(image);
  if (vips_image_get_format(image) != VIPS_FORMAT_UCHAR) {
    return unexpected(ImageCodecError{ImageCodecError::Kind::Other, "unexpected decoded pixel format"});
  }
  px.data.reset(static_cast<std::uint8_t*>(g_try_malloc(px.size())));
  if (!px.data) return unexpected(ImageCodecError{ImageCodecError::Kind::Other, "out of memory for the pixels"});
  const std::unique_ptr<VipsRegion, GObjectUnref> region(vips_region_new(image));
  if (!region) return unexpected(codec_failure());
  constexpr int kStripHeight = 64;
  const std::size_t line = static_cast<std::size_t>(px.w) * px.bands;
  for (int top = 0; top < px.h; top += kStripHeight) {
    VipsRect strip{0, top, px.w, std::min(kStripHeight, px.h - top)};
    if (vips_region_prepare(region.get(), &strip) != 0) return unexpected(codec_failure());
    for (int y = top; y < top + strip.height; ++y) {
      std::memcpy(px.data.get() + static_cast<std::size_t>(y) * line, VIPS_REGION_ADDR(region.get(), 0, y), line);
    }
  }
  if (vips_image_iskilled(image)) return unexpected(codec_failure());
  return px;
}

// Turns or mirrors an image made from our own pixels by the orientation
// its file stored.
CodecResult oriented_by(Image image, int orientation) {
  if (orientation == 1) return image;
  vips_image_set_int(image.get(), VIPS_META_ORIENTATION, orientation);
  VipsImage* out = nullptr;
  if (vips_autorot(image.get(), &out, nullptr) != 0) return unexpected(codec_failure());
  return Image(out);
}

// An image whose long side is above the cap, scaled to `target` (its sides
// as stored, before any turn). Orientation is applied last, to the reduced
// image: scaling each side by the same factor and turning commute, so the
// output is the one a turn of the full image would give.
Result<NormalisedImage, ImageCodecError> scale_down(std::span<const std::uint8_t> input, Image header, Size target,
                                                    WhiteTransparent white_transparent) {
  const std::string loader(header_text(header.get(), VIPS_META_LOADER));
  const bool jpeg_input = loader.starts_with("jpegload");
  const int orientation = vips_image_get_orientation(header.get());
  const bool alpha = white_transparent == WhiteTransparent::Yes || vips_image_hasalpha(header.get());
  const LoadPlan plan = plan_load(loader, vips_image_get_width(header.get()), vips_image_get_height(header.get()));
  if (const std::uint64_t bytes = scaling_bytes(header.get(), plan, input); bytes > kMaxScalingImageBytes) {
    return unexpected(limit_passed(header.get(), ImageCodecError::Limit::ScalingBytes, bytes,
                                   kept_whole_sort(header.get(), input)));
  }

  Pixels pixels;
  {
    QV_ASSIGN_OR_RETURN(Image loaded, open_scaled(input, plan, std::move(header)));
    QV_ASSIGN_OR_RETURN(Image srgb, to_srgb8(loaded.get(), alpha ? 4 : 3));
    loaded.reset();
    QV_ASSIGN_OR_RETURN(Image shrunk, box_shrunk(std::move(srgb), plan.box_shrink));
    QV_ASSIGN_OR_RETURN(pixels, pull_pixels(shrunk.get()));
  }
  if (white_transparent == WhiteTransparent::Yes) white_to_transparent(pixels);
  Image reduced;
  if (alpha) {
    premultiply(pixels);
    QV_ASSIGN_OR_RETURN(Image full, wrap_pixels(std::move(pixels)));
    QV_ASSIGN_OR_RETURN(Image small, lanczos3_to(full.get(), target));
    QV_ASSIGN_OR_RETURN(pixels, render_pixels(small.get()));
    unpremultiply(pixels);
    QV_ASSIGN_OR_RETURN(reduced, wrap_pixels(std::move(pixels)));
  } else {
    QV_ASSIGN_OR_RETURN(Image full, wrap_pixels(std::move(pixels)));
    QV_ASSIGN_OR_RETURN(reduced, lanczos3_to(full.get(), target));
  }
  QV_ASSIGN_OR_RETURN(Image final_image, oriented_by(std::move(reduced), orientation));
  return encode(final_image.get(), jpeg_input && !alpha ? Encoding::Jpeg : Encoding::Png);
}

Result<NormalisedImage, ImageCodecError> normalise(std::span<const std::uint8_t> input,
                                                   WhiteTransparent white_transparent) {
  // An empty span may have no address; libvips wants one even for no bytes.
  static const std::uint8_t kNothing = 0;
  t_last_codec_warning.clear();
  const void* data = input.empty() ? &kNothing : input.data();

  // Opening reads the header only; pixels are decoded further down, once the
  // declared size is known to be within the limits. Sequential access lets the
  // decoder hand its pixels over as it reads them, and failing on errors
  // refuses truncated or damaged files instead of storing half an image.
  QV_ASSIGN_OR_RETURN(Image header,
                      checked(vips_image_new_from_buffer(data, input.size(), "", "access", VIPS_ACCESS_SEQUENTIAL,
                                                         "fail_on", VIPS_FAIL_ON_ERROR, nullptr)));
  if (std::optional<ImageCodecError> passed = decoder_limit_passed(header.get())) return unexpected(std::move(*passed));
  // The cap is the same for either orientation: both sides scale alike.
  if (const std::optional<Size> target =
          capped_size(vips_image_get_width(header.get()), vips_image_get_height(header.get()))) {
    return scale_down(input, std::move(header), *target, white_transparent);
  }

  // An image within the cap is small: it is decoded whole and keeps its
  // pixel format unless its white is made transparent.
  const bool jpeg_input = loaded_as_jpeg(header.get());
  QV_ASSIGN_OR_RETURN(Image oriented, decode_here(header.get()));
  header.reset();
  if (vips_image_get_orientation(oriented.get()) != 1) {
    VipsImage* out = nullptr;
    if (vips_autorot(oriented.get(), &out, nullptr) != 0) return unexpected(codec_failure());
    oriented.reset(out);
  }
  const bool has_alpha = vips_image_hasalpha(oriented.get());
  if (white_transparent == WhiteTransparent::Yes) {
    QV_ASSIGN_OR_RETURN(Image rgba, to_srgb8(oriented.get(), 4));
    oriented.reset();
    QV_ASSIGN_OR_RETURN(Pixels pixels, render_pixels(rgba.get()));
    rgba.reset();
    white_to_transparent(pixels);
    QV_ASSIGN_OR_RETURN(Image final_image, wrap_pixels(std::move(pixels)));
    return encode(final_image.get(), Encoding::Png);
  }
  return encode(oriented.get(), jpeg_input && !has_alpha ? Encoding::Jpeg : Encoding::Png);
}

}  // namespace

Result<NormalisedImage, AssetImageError> normalise_asset_image(std::span<const std::uint8_t> input,
                                                               WhiteTransparent white_transparent) {
  if (input.size() > kMaxImageInputBytes) return unexpected(AssetImageError::too_large(input.size()));
  if (const auto& failure = codec_start_failure()) return unexpected(AssetImageError::unreadable(*failure));
  auto normalised = normalise(input, white_transparent);
  if (!normalised) return unexpected(image_error_text(normalised.error()));
  return std::move(normalised).value();
}

Result<NormalisedImage, AssetImageError> normalise_pack_image(std::span<const std::uint8_t> input,
                                                              WhiteTransparent white_transparent) {
  if (const auto& failure = codec_start_failure()) return unexpected(AssetImageError::unreadable(*failure));
  auto normalised = normalise(input, white_transparent);
  if (!normalised) return unexpected(image_error_text(normalised.error()));
  return std::move(normalised).value();
}

}  // namespace quorvane
