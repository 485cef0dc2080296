#pragma once
// What the benchmarks share: a scratch folder, the run's minimum time, by
// which a smoke run (as CI makes one) keeps every part with small counts, a
// size read from the environment, and the timing helpers.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quorvane::bench {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes. Whatever keeps a file open in it must go first.
class ScratchDir {
 public:
  explicit ScratchDir(std::string_view prefix = "qv-bench-") {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    dir_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  std::string file(std::string_view name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

// The run's --benchmark_min_time in seconds (a unit after the number is
// passed over), or a large value when none is given.
inline double min_time_seconds(int argc, char** argv) {
  constexpr std::string_view kFlag = "--benchmark_min_time=";
  for (int i = 1; i < argc; ++i) {
    std::string_view arg(argv[i]);
    if (!arg.starts_with(kFlag)) continue;
    arg.remove_prefix(kFlag.size());
    double v = 0;
    const auto r = std::from_chars(arg.data(), arg.data() + arg.size(), v);
    if (r.ec == std::errc()) return v;
  }
  return 1e9;
}

// Runs the benchmarks registered so far; false when the command line holds
// an option Google Benchmark does not know (it has said which).
inline bool run_benchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

// A smoke run: a --benchmark_min_time below 0.1 s.
inline bool smoke_run(int argc, char** argv) { return min_time_seconds(argc, argv) < 0.1; }

// The positive whole number in the environment variable `name`, else
// `fallback`.
inline int env_int(const char* name, int fallback) {
  const char* env = std::getenv(name);
  if (env == nullptr) return fallback;
  int n = 0;
  const auto r = std::from_chars(env, env + std::strlen(env), n);
  return r.ec == std::errc() && n > 0 ? n : fallback;
}

// Prints the machine's load averages (as `uptime` gives them), so that a
// figure can be read beside how busy the machine was.
inline void print_load(const char* when) {
  std::FILE* f = std::fopen("/proc/loadavg", "re");
  double one = 0, five = 0, fifteen = 0;
  const bool read = f != nullptr && std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) == 3;
  if (f != nullptr) std::fclose(f);
  if (read) std::printf("load average %s: %.2f, %.2f, %.2f\n", when, one, five, fifteen);
}

inline double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The middle value (the upper one of an even count), 0 for none.
inline double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace quorvane::bench
