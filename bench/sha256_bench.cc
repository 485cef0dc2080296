// Cost of a SHA-256 digest over the sizes this program hashes: a check
// reference's few bytes, a small invoice PDF, a large one, and a PDF of
// the largest size a check reads. The digest on the CPU's SHA extensions is
// measured beside libsodium's over the same bytes in the same run, the
// two alternating so that a change in the machine's load falls on both;
// `libsodium_per_cpu` is how many times longer libsodium takes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "util/sha256.h"

namespace quorvane {
namespace {

// The time of `repeats` digests of `bytes`, one after the other.
double digest_ms(const std::vector<std::uint8_t>& bytes, Sha256Engine engine, int repeats) {
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) {
    Sha256Digest digest = sha256(bytes, engine);
    benchmark::DoNotOptimize(digest);
  }
  return bench::ms_since(started);
}

void BM_Sha256(benchmark::State& state) {
  if (!sha256_cpu_available()) {
    state.SkipWithError("this CPU has no SHA extensions: only libsodium's rounds run here");
    return;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)));
  std::uint32_t seed = 12345;
  for (std::uint8_t& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  if (sha256(bytes, Sha256Engine::cpu) != sha256(bytes, Sha256Engine::libsodium)) {
    state.SkipWithError("the two engines disagree");
    return;
  }
  // Small inputs are repeated so that one timing is well above the clock's
  // resolution.
  const int repeats = static_cast<int>(std::max<std::int64_t>(1, (std::int64_t{1} << 22) / state.range(0)));
  double cpu_ms = 0;
  double sodium_ms = 0;
  for (auto _ : state) {
    cpu_ms += digest_ms(bytes, Sha256Engine::cpu, repeats);
    sodium_ms += digest_ms(bytes, Sha256Engine::libsodium, repeats);
  }
  const double mib = static_cast<double>(bytes.size()) * repeats * static_cast<double>(state.iterations()) / (1 << 20);
  state.counters["cpu_MiB_s"] = cpu_ms > 0 ? mib / (cpu_ms / 1000) : 0;
  state.counters["libsodium_MiB_s"] = sodium_ms > 0 ? mib / (sodium_ms / 1000) : 0;
  state.counters["libsodium_per_cpu"] = cpu_ms > 0 ? sodium_ms / cpu_ms : 0;
}
BENCHMARK(BM_Sha256)->Arg(64)->Arg(64 << 10)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  quorvane::bench::print_load("before");
  if (!quorvane::bench::run_benchmarks(argc, argv)) return 1;
  quorvane::bench::print_load("after");
  return 0;
}
