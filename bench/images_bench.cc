// Time to normalise a camera-like photo just under the import cap: a
// 3000 x 2000 JPEG of gradients and sensor-like noise, generated once at
// start so that no binary photo lives in the tree.

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "image/images.h"

namespace {

using quorvane::WhiteTransparent;

// Times normalise_asset_image on one synthetic photo, with and without the white-to-transparent
// option. photo() paints the pixels, encodes them at falling quality until the file fits the cap,
// and keeps the result in a static. Both benchmarks fetch it before their loops, so neither the
// painting nor the encoding is timed.
constexpr int kW = 3000;
constexpr int kH = 2000;

// Expects packed RGB of exactly kW x kH pixels. libvips refers to that memory without copying it,
// so rgb has to outlive the images made here.
std::vector<std::uint8_t> encode_jpeg(const std::vector<std::uint8_t>& rgb, int quality) {
  VipsImage* raw = vips_image_new_from_memory(rgb.data(), rgb.size(), kW, kH, 3, VIPS_FORMAT_UCHAR);
  VipsImage* image = nullptr;
  if (raw == nullptr || vips_copy(raw, &image, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    std::fprintf(stderr, "images_bench: %s\n", vips_error_buffer());
    std::exit(1);
  }
  g_object_unref(raw);
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_jpegsave_buffer(image, &buffer, &length, "Q", quality, nullptr) != 0) {
    std::fprintf(stderr, "images_bench: %s\n", vips_error_buffer());
    std::exit(1);
  }
  g_object_unref(image);
  // The encoded buffer belongs to GLib, hence the copy into a vector before g_free.
  std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + length);
  g_free(buffer);
  return bytes;
}

// The highest JPEG quality whose file still fits under the import cap.
const std::vector<std::uint8_t>& photo() {
  static const std::vector<std::uint8_t> bytes = [] {
    if (VIPS_INIT("images_bench") != 0) std::exit(1);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kW) * kH * 3);
    std::mt19937 rng(20240611);
    std::normal_distribution<double> noise(0.0, 14.0);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // Red climbs from 40 to 220 across, green from 30 to 230 downwards, and blue alternates
        // between 83 and 173 in squares of 150 pixels.
        const double base[3] = {40.0 + 180.0 * x / kW, 30.0 + 200.0 * y / kH,
                                128.0 + 90.0 * ((x / 150 + y / 150) % 2 ? 0.5 : -0.5)};
        for (int c = 0; c < 3; ++c) {
          const double v = base[c] + noise(rng);
          // Noise can push a value outside 0 to 255, so it is clamped before the narrowing cast.
          rgb[(static_cast<std::size_t>(y) * kW + x) * 3 + c] =
              static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
      }
    }
    for (int quality = 95; quality >= 30; --quality) {
      std::vector<std::uint8_t> jpeg = encode_jpeg(rgb, quality);
      if (jpeg.size() <= quorvane::kMaxImageInputBytes) {
        std::fprintf(stderr, "photo: %dx%d JPEG, quality %d, %zu bytes\n", kW, kH, quality, jpeg.size());
        return jpeg;
      }
    }
    std::fprintf(stderr, "images_bench: no quality fits the photo under the cap\n");
    std::exit(1);
  }();
  return bytes;
}

void BM_NormalisePhoto(benchmark::State& state, WhiteTransparent flag) {
  const std::vector<std::uint8_t>& input = photo();
  for (auto _ : state) {
    auto result = quorvane::normalise_asset_image(input, flag);
    if (!result) {
      state.SkipWithError(result.error().text().c_str());
      break;
    }
    benchmark::DoNotOptimize(result->bytes.data());
  }
  state.counters["input_bytes"] = static_cast<double>(input.size());
}

// Wall-clock time is used because libvips may work in threads of its own, whose time the main
// thread's CPU clock would miss.
BENCHMARK_CAPTURE(BM_NormalisePhoto, jpeg_kept, WhiteTransparent::No)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_NormalisePhoto, white_transparent_png, WhiteTransparent::Yes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
