// The signature check of a release held in memory, in the plain and the
// prehashed form, through verify_signature, each beside the bare libsodium
// work it cannot avoid (one Ed25519 check over the bytes, or a BLAKE2b-512
// hash and a check over the hash) timed in the same loop. The check adds
// the key id comparison and the global signature over the trusted comment;
// the goal is a ratio near 1 (check_ratio).
//
// The release is QV_BENCH_RELEASE_MIB MiB (default 100); a run with a
// --benchmark_min_time below 0.1 s (as in CI) uses 1 MiB unless the
// variable says otherwise.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "updater/minisign.h"

namespace quorvane::updater {
namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
  std::vector<std::uint8_t> release;
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret{};
  MinisignPublicKey key;
  MinisignSignature plain;
  MinisignSignature prehashed;
};
Fixture* g = nullptr;

MinisignSignature sign(const Fixture& f, MinisignSignature::Form form) {
  MinisignSignature s;
  s.form = form;
  s.key_id = f.key.key_id;
  s.trusted_comment = "quorvane 1.2.0";
  if (form == MinisignSignature::Form::Plain) {
    crypto_sign_detached(s.signature.data(), nullptr, f.release.data(), f.release.size(), f.secret.data());
  } else {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), f.release.data(), f.release.size(), nullptr, 0);
    crypto_sign_detached(s.signature.data(), nullptr, hash.data(), hash.size(), f.secret.data());
  }
  std::vector<std::uint8_t> global(s.signature.begin(), s.signature.end());
  global.insert(global.end(), s.trusted_comment.begin(), s.trusted_comment.end());
  crypto_sign_detached(s.global_signature.data(), nullptr, global.data(), global.size(), f.secret.data());
  return s;
}

void prepare(std::size_t bytes) {
  g = new Fixture;
  g->release.resize(bytes);
  randombytes_buf(g->release.data(), g->release.size());
  crypto_sign_keypair(g->key.key.data(), g->secret.data());
  randombytes_buf(g->key.key_id.data(), g->key.key_id.size());
  g->plain = sign(*g, MinisignSignature::Form::Plain);
  g->prehashed = sign(*g, MinisignSignature::Form::Prehashed);
}

void bare(MinisignSignature::Form form) {
  int rc = 0;
  if (form == MinisignSignature::Form::Plain) {
    rc = crypto_sign_verify_detached(g->plain.signature.data(), g->release.data(), g->release.size(),
                                     g->key.key.data());
  } else {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), g->release.data(), g->release.size(), nullptr, 0);
    rc = crypto_sign_verify_detached(g->prehashed.signature.data(), hash.data(), hash.size(), g->key.key.data());
  }
  if (rc != 0) std::abort();
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void run(benchmark::State& state, MinisignSignature::Form form) {
  const MinisignSignature& sig = form == MinisignSignature::Form::Plain ? g->plain : g->prehashed;
  Clock::duration bare_time{}, check_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    bare(form);
    const auto t1 = Clock::now();
    if (!verify_signature(g->key, sig, g->release)) std::abort();
    const auto t2 = Clock::now();
    bare_time += t1 - t0;
    check_time += t2 - t1;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["release_MiB"] = static_cast<double>(g->release.size()) / (1 << 20);
  state.counters["bare_ms"] = ms(bare_time) / n;
  state.counters["check_ms"] = ms(check_time) / n;
  state.counters["check_ratio"] = ms(check_time) / ms(bare_time);
}

void BM_VerifyPlain(benchmark::State& state) { run(state, MinisignSignature::Form::Plain); }
void BM_VerifyPrehashed(benchmark::State& state) { run(state, MinisignSignature::Form::Prehashed); }
BENCHMARK(BM_VerifyPlain)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyPrehashed)->UseRealTime()->Unit(benchmark::kMillisecond);

std::size_t release_bytes(int argc, char** argv) {
  int mib = bench::min_time_seconds(argc, argv) < 0.1 ? 1 : 100;
  if (const char* env = std::getenv("QV_BENCH_RELEASE_MIB")) {
    int n = 0;
    const auto r = std::from_chars(env, env + std::strlen(env), n);
    if (r.ec == std::errc() && n > 0) mib = n;
  }
  return static_cast<std::size_t>(mib) << 20;
}

}  // namespace
}  // namespace quorvane::updater

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  quorvane::updater::prepare(quorvane::updater::release_bytes(argc, argv));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete quorvane::updater::g;
  return 0;
}
