// The command frame's own cost: a command called through the headless host
// against its body called directly. Each benchmark times the body alone
// first and reports, per call, the body's time (body_ns) and what the
// dispatcher, argument decoding, lock gate, database mutex, answer writing
// and, for tasks, the hand-over to a worker and back add (overhead_ns).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "bench_support.h"
#include "commands/host.h"
#include "commands/settings_commands.h"
#include "money/currency.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::unique_ptr<Host> open_host(const bench::ScratchDir& dir) {
  auto h = Host::open(HostOptions{.data_dir = dir.path() / "data", .docs_root = dir.path() / "docs"});
  if (!h) std::abort();
  return std::move(h).value();
}

// Times the body and the call through the host in alternating chunks, so
// that both see the same machine, and reports each per call.
template <class Body, class Call>
void measure(benchmark::State& state, Body&& body, Call&& call) {
  constexpr int kChunk = 32;
  for (int i = 0; i < kChunk; ++i) {
    body();
    call();
  }
  Clock::duration body_time{}, call_time{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kChunk; ++i) body();
    const auto t1 = Clock::now();
    for (int i = 0; i < kChunk; ++i) call();
    const auto t2 = Clock::now();
    body_time += t1 - t0;
    call_time += t2 - t1;
  }
  const double calls = static_cast<double>(state.iterations()) * kChunk;
  const double body_ns = std::chrono::duration<double, std::nano>(body_time).count() / calls;
  const double call_ns = std::chrono::duration<double, std::nano>(call_time).count() / calls;
  state.counters["body_ns"] = body_ns;
  state.counters["call_ns"] = call_ns;
  state.counters["overhead_ns"] = call_ns - body_ns;
}

// A synchronous command: answered on the calling thread.
void BM_SyncCommand_CurrencyDigits(benchmark::State& state) {
  bench::ScratchDir dir;
  auto host = open_host(dir);
  measure(
      state,
      [&] {
        auto r = currency_digits_body(host->state().locked, "EUR");
        benchmark::DoNotOptimize(r);
      },
      [&] {
        host->invoke("currency_digits", R"({"code":"EUR"})",
                     [](Answer a) { benchmark::DoNotOptimize(a.text.data()); });
      });
}
BENCHMARK(BM_SyncCommand_CurrencyDigits)->UseRealTime();

// A task taking the database mutex in the frame, waited for by the caller:
// the hand-over to a worker and the answer's way back are part of the cost.
void BM_TaskCommand_GetUiSetting(benchmark::State& state) {
  bench::ScratchDir dir;
  auto host = open_host(dir);
  if (!host->invoke_blocking("set_ui_setting", R"({"key":"close_choice","value":"tray"})").ok) std::abort();
  measure(
      state,
      [&] {
        auto guard = host->state().db.lock();
        auto r = get_ui_setting_body(guard->connection(), "close_choice");
        benchmark::DoNotOptimize(r);
      },
      [&] {
        Answer a = host->invoke_blocking("get_ui_setting", R"({"key":"close_choice"})");
        benchmark::DoNotOptimize(a.text.data());
      });
}
BENCHMARK(BM_TaskCommand_GetUiSetting)->UseRealTime();

// 256 tasks in flight at once, per call: the throughput of the worker pool
// around the one database mutex.
void BM_TaskCommand_GetUiSetting_Burst(benchmark::State& state) {
  bench::ScratchDir dir;
  auto host = open_host(dir);
  constexpr int kBurst = 256;
  int sent = 0;
  std::atomic<int> left{0};
  std::promise<void> done;
  measure(
      state,
      [&] {
        auto guard = host->state().db.lock();
        auto r = get_ui_setting_body(guard->connection(), "quick_links");
        benchmark::DoNotOptimize(r);
      },
      [&] {
        // The last call of each burst waits for the whole burst, so the
        // burst's time is spread over its calls.
        if (sent == 0) {
          left = kBurst;
          done = std::promise<void>();
        }
        host->invoke("get_ui_setting", R"({"key":"quick_links"})", [&](Answer) {
          if (--left == 0) done.set_value();
        });
        if (++sent == kBurst) {
          sent = 0;
          done.get_future().wait();
        }
      });
  host.reset();  // answers the calls of an unfinished burst
}
BENCHMARK(BM_TaskCommand_GetUiSetting_Burst)->UseRealTime();

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
