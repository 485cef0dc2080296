// The cost of the PIN lock: one hash at the fixed parameters through
// derive_pin_hash, and one unlock_pin through the headless host, each
// beside the bare libargon2 call timed in the same loop. The goal is that
// the command adds under 5 % to the hash (unlock_ratio below 1.05).

#include <argon2.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench_support.h"
#include "commands/host.h"
#include "security/pin.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::array<std::uint8_t, kPinSaltBytes> kSalt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

void bare_argon2() {
  PinHash out{};
  if (argon2id_hash_raw(2, 19456, 1, "123456", 6, kSalt.data(), kSalt.size(), out.data(), out.size()) !=
      ARGON2_OK) {
    std::abort();
  }
  benchmark::DoNotOptimize(out.data());
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_PinHash(benchmark::State& state) {
  bench::ScratchDir dir;
  auto opened = Host::open(HostOptions{.data_dir = dir.path() / "data", .docs_root = dir.path() / "docs"});
  if (!opened) std::abort();
  auto host = std::move(opened).value();
  if (!host->invoke_blocking("set_pin", R"({"pin":"123456"})").ok) std::abort();

  // One round first, so that no figure carries the first touch of the
  // hash's memory.
  bare_argon2();
  if (!derive_pin_hash("123456", kSalt)) std::abort();
  if (!host->invoke_blocking("unlock_pin", R"({"pin":"123456"})").ok) std::abort();

  Clock::duration bare{}, derive{}, unlock{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    bare_argon2();
    const auto t1 = Clock::now();
    auto h = derive_pin_hash("123456", kSalt);
    if (!h) std::abort();
    benchmark::DoNotOptimize(h->data());
    const auto t2 = Clock::now();
    if (!host->invoke_blocking("unlock_pin", R"({"pin":"123456"})").ok) std::abort();
    const auto t3 = Clock::now();
    bare += t1 - t0;
    derive += t2 - t1;
    unlock += t3 - t2;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_ms"] = ms(bare) / n;
  state.counters["hash_ms"] = ms(derive) / n;
  state.counters["unlock_ms"] = ms(unlock) / n;
  state.counters["hash_ratio"] = ms(derive) / ms(bare);
  state.counters["unlock_ratio"] = ms(unlock) / ms(bare);
}
BENCHMARK(BM_PinHash)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
