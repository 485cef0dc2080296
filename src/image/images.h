#pragma once
// Normalisation of imported images (logos, stamps, signatures, pack images):
// every image is bounded, decoded, optionally freed of its white background,
// scaled down to a long side of at most 1200 px and re-encoded, so that what
// is stored is exactly what documents print.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "image/normalised_image.h"
#include "util/result.h"

namespace quorvane {

// Input larger than this is refused before anything is decoded.
inline constexpr std::size_t kMaxImageInputBytes = 2'097'152;
// Decoder limits, checked on the image header before the pixels are decoded.
// The memory limit covers the decoded pixels and what the decoder keeps of
// the whole image besides (the coefficients of a progressive JPEG).
inline constexpr std::uint32_t kMaxImageWidth = 12'000;
inline constexpr std::uint32_t kMaxImageHeight = 12'000;
inline constexpr std::uint64_t kMaxDecodedImageBytes = 536'870'912;
// What scaling an image down may hold at once: what its decoder keeps of the
// whole image plus its pixels taken near twice the output size (JPEG and
// WebP are decoded at that size, other formats pass a box filter on the
// way). An image beyond it is refused as too large to scale down: only one
// whose decoder keeps the whole image (a progressive JPEG, an interlaced
// PNG, a lossless WebP, ...) can pass it within the other limits.
inline constexpr std::uint64_t kMaxScalingImageBytes = 201'326'592;
// The long side of a normalised image never exceeds this.
inline constexpr std::uint32_t kMaxNormalisedLongSide = 1'200;

// Why an image was refused. text() is the text shown to the user; each
// limit the image passed is said with its own figure.
class AssetImageError {
 public:
  enum class Kind {
    TooLarge,         // the input is over kMaxImageInputBytes
    CanvasTooLarge,   // a side is over kMaxImageWidth or kMaxImageHeight
    DecodedTooLarge,  // decoding it would take over kMaxDecodedImageBytes
    TooLargeToScale,  // its decoder keeps too much of it while it is scaled down (kMaxScalingImageBytes)
    Unreadable,
  };

  static AssetImageError too_large(std::size_t input_bytes);
  static AssetImageError canvas_too_large();
  // `bytes`: what decoding an image of `width` x `height` pixels takes.
  static AssetImageError decoded_too_large(std::uint32_t width, std::uint32_t height, std::uint64_t bytes);
  // `what` names the image's sort ("a progressive JPEG"); `bytes` is what
  // scaling it down takes.
  static AssetImageError too_large_to_scale(std::string what, std::uint32_t width, std::uint32_t height,
                                            std::uint64_t bytes);
  static AssetImageError unreadable(std::string codec_message);

  Kind kind() const { return kind_; }
  // The input size of TooLarge, 0 otherwise.
  std::size_t input_bytes() const { return input_bytes_; }
  // The codec's reason of Unreadable, empty otherwise.
  const std::string& codec_message() const { return codec_message_; }
  std::string text() const;

 private:
  AssetImageError(Kind kind, std::size_t input_bytes, std::string codec_message)
      : kind_(kind), input_bytes_(input_bytes), codec_message_(std::move(codec_message)) {}

  Kind kind_;
  std::size_t input_bytes_;
  // Unreadable: the codec's reason; TooLargeToScale: the image's sort.
  std::string codec_message_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint64_t needed_bytes_ = 0;
};

// A failure reported by the image codec: either one of the decoder limits
// above was passed (which one, with the image's figures), or anything else
// went wrong (with the codec's text).
struct ImageCodecError {
  enum class Kind { Limits, Other };
  enum class Limit { Canvas, DecodedBytes, ScalingBytes };

  ImageCodecError(Kind k, std::string text) : kind(k), message(std::move(text)) {}
  // A limit passed by an image of `w` x `h` pixels that takes `needed`
  // bytes; `sort` names the image for ScalingBytes.
  static ImageCodecError passed(Limit which, std::uint32_t w, std::uint32_t h, std::uint64_t needed,
                                std::string sort = {}) {
    ImageCodecError e(Kind::Limits, "decoder limits exceeded");
    e.limit = which;
    e.width = w;
    e.height = h;
    e.bytes = needed;
    e.what = std::move(sort);
    return e;
  }

  Kind kind;
  std::string message;
  // Only for Limits.
  Limit limit = Limit::Canvas;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t bytes = 0;
  std::string what;
};

// Each limit becomes its own refusal; any other codec failure becomes
// Unreadable carrying the codec's own message.
AssetImageError image_error_text(const ImageCodecError& error);

// Whether near-white pixels are made transparent.
enum class WhiteTransparent : bool { No = false, Yes = true };

// Normalises one imported image. The format is taken from the content alone
// (PNG, JPEG, GIF, WebP, TIFF and HEIF are read; the codec's loaders it
// deems unsafe for untrusted input are never used). The stored orientation is
// applied; with WhiteTransparent::Yes pixels whose darkest channel is 250 or
// more become transparent and those from 236 to 249 fade; a long side above
// 1200 px is scaled down with Lanczos3 (premultiplied when there is alpha)
// from the pixels as decoded near twice the output size (the fade is applied
// to those pixels), so that the full-size image is never held.
// The answer is a JPEG at quality 75 ("image/jpeg") only for JPEG input
// without WhiteTransparent; every other answer is a PNG ("image/png").
// Encoded output carries no metadata.
//
// Returns the complete image or one error, never a partial result. Memory is
// bounded by the decoder limits and kMaxScalingImageBytes. Safe to call from any thread at once; the
// codec is initialised on first use. The codec collects failure texts in one
// process-wide buffer, so when two calls fail at the very same moment their
// reasons may be exchanged (each still fails with a reason).
Result<NormalisedImage, AssetImageError> normalise_asset_image(std::span<const std::uint8_t> input,
                                                               WhiteTransparent white_transparent);

// The same for an image that comes back from a data pack. It is not held to
// the input cap: the image was stored here once (a stored image may be larger
// than the cap), and a backup must restore it; the pack reader's member cap
// bounds it instead. The decoder limits still hold.
Result<NormalisedImage, AssetImageError> normalise_pack_image(std::span<const std::uint8_t> input,
                                                              WhiteTransparent white_transparent);

}  // namespace quorvane
