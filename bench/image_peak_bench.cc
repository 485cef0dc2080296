// Peak memory of normalising an 11000 x 11000 WebP of some hundred KB (a
// flat logo exported at print size), and of the same picture as a PNG (which
// no decoder can scale), against decoding the same file whole,
// which is what holding its full-size pixels costs. Each is measured in a
// child process of its own, so that neither the other nor the making of the
// file counts; the figure is the child's peak resident size above what it
// held when it started. The normaliser's peak must stay within 256 MB.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "image/images.h"

namespace {

constexpr int kSide = 11000;
constexpr double kBudgetMb = 256.0;

using Bytes = std::vector<std::uint8_t>;

long resident_kb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs `work` in a child and answers what the child wrote to its pipe.
std::string in_child(const std::function<std::string()>& work) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string out = work();
    if (write(fds[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[65536];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "image_peak_bench: a child failed\n");
    std::exit(1);
  }
  return out;
}

// The peak of `work`, in MB, measured in a child.
double peak_mb(const std::function<void()>& work) {
  const std::string out = in_child([&] {
    const long before = resident_kb();
    work();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::to_string(static_cast<double>(usage.ru_maxrss - before) / 1024.0);
  });
  return std::stod(out);
}

void fail(const char* what) {
  std::fprintf(stderr, "image_peak_bench: %s: %s\n", what, vips_error_buffer());
  std::exit(1);
}

enum class Kind { Webp, Png };

// A white square with a dark band and a coloured block, as lossy WebP or
// as PNG.
Bytes logo(Kind kind) {
  {
    const std::string made = in_child([kind] {
      if (VIPS_INIT("image_peak_bench") != 0) fail("init");
      VipsImage* black = nullptr;
      VipsImage* white = nullptr;
      VipsImage* canvas = nullptr;
      if (vips_black(&black, kSide, kSide, "bands", 3, nullptr) != 0) fail("black");
      if (vips_linear1(black, &white, 1.0, 255.0, "uchar", TRUE, nullptr) != 0) fail("white");
      canvas = vips_image_copy_memory(white);
      if (canvas == nullptr) fail("memory");
      double dark[] = {30, 40, 90};
      double red[] = {200, 30, 30};
      vips_draw_rect(canvas, dark, 3, 0, kSide / 3, kSide, kSide / 10, "fill", TRUE, nullptr);
      vips_draw_rect(canvas, red, 3, kSide / 4, kSide / 2, kSide / 2, kSide / 4, "fill", TRUE, nullptr);
      void* buffer = nullptr;
      std::size_t length = 0;
      const int failed = kind == Kind::Webp ? vips_webpsave_buffer(canvas, &buffer, &length, "Q", 75, nullptr)
                                            : vips_pngsave_buffer(canvas, &buffer, &length, nullptr);
      if (failed != 0) fail("save");
      return std::string(static_cast<const char*>(buffer), length);
    });
    return Bytes(made.begin(), made.end());
  }
}

void BM_LargeImagePeak(benchmark::State& state, Kind kind) {
  const Bytes input = logo(kind);
  const char* name = kind == Kind::Webp ? "WebP" : "PNG";
  double normalised = 0;
  double whole = 0;
  for (auto _ : state) {
    normalised = peak_mb([&] {
      auto r = quorvane::normalise_asset_image(input, quorvane::WhiteTransparent::No);
      if (!r) {
        std::fprintf(stderr, "image_peak_bench: %s\n", r.error().text().c_str());
        _exit(1);
      }
      if (r->w != 1200 || r->h != 1200) _exit(1);
    });
    whole = peak_mb([&] {
      if (VIPS_INIT("image_peak_bench") != 0) fail("init");
      VipsImage* image = vips_image_new_from_buffer(input.data(), input.size(), "", nullptr);
      if (image == nullptr) fail("load");
      std::size_t size = 0;
      void* pixels = vips_image_write_to_memory(image, &size);
      if (pixels == nullptr) fail("decode");
      benchmark::DoNotOptimize(pixels);
    });
  }
  state.counters["input_kb"] = static_cast<double>(input.size()) / 1024.0;
  state.counters["peak_mb"] = normalised;
  state.counters["whole_decode_mb"] = whole;
  state.counters["ratio_to_whole"] = normalised / whole;
  state.counters["ratio_to_256mb"] = normalised / kBudgetMb;
  std::fprintf(stderr,
               "11000x11000 %s (%zu bytes): normalising peaks at %.1f MB, decoding it whole at %.1f MB (%.2fx); "
               "budget %.0f MB\n",
               name, input.size(), normalised, whole, normalised / whole, kBudgetMb);
  if (normalised > kBudgetMb) state.SkipWithError("normalising the large image went past 256 MB");
}

BENCHMARK_CAPTURE(BM_LargeImagePeak, webp, Kind::Webp)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LargeImagePeak, png, Kind::Png)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
