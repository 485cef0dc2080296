// "quorvane --gate --render-sample DIR --exercise" end to end, against the
// engine alone started cold (bench/gate_direct.js) compiling and exporting
// the same thirteen markups: the nine presets, the invoice sample three
// times (the frame-text check, the sample, the exercise) and the statement.
// The program also opens databases, hashes fonts and a PIN and writes a
// pack, so the goal is a ratio of at most 1.5. Each check's own time is
// printed too, so that a slow check shows.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "docview/sample_view.h"
#include "gate/checks.h"
#include "gate/sample.h"
#include "render/reports/statement.h"
#include "render/typst_src/document.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Runs `argv` with standard output and error discarded; answers its wall
// time in milliseconds, or a negative number when it did not exit 0.
double timed_run(std::vector<std::string> argv) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  const double ms = ms_since(t0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? ms : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<std::string> write_markups(const fs::path& dir) {
  const Profile profile = read_gate_fixture();
  std::vector<std::string> files;
  auto put = [&](const std::string& markup) {
    std::string name = std::to_string(files.size());
    name += ".typ";
    const fs::path p = dir / name;
    std::ofstream(p) << markup;
    files.push_back(p.string());
  };
  auto document = [&](BuiltinType kind) {
    const DocType type = preset_doc_type(kind, profile.id);
    return generate_document_markup(type.layout, build_sample_document_view(profile, type), MarkImages{},
                                    PdfDocumentInfo{})
        .markup;
  };
  for (BuiltinType kind : {BuiltinType::letter, BuiltinType::certificate, BuiltinType::invoice,
                           BuiltinType::estimate, BuiltinType::credit_note, BuiltinType::delivery_note,
                           BuiltinType::payment_receipt, BuiltinType::purchase_order, BuiltinType::blank}) {
    put(document(kind));
  }
  for (int i = 0; i < 3; ++i) put(document(BuiltinType::invoice));
  const std::vector<StatementItem> items{
      {.issue_date = "2026-09-01", .currency = "USD", .number_text = "EX-1", .due_date = "2026-10-01", .balance = 10000},
      {.issue_date = "2026-09-05", .currency = "USD", .number_text = "EX-2", .due_date = std::nullopt, .balance = 2500}};
  put(statement_markup(profile, group_statement_items("Exercise Party", items).value()));
  return files;
}

void BM_GateEndToEnd(benchmark::State& state) {
  char tmpl[] = "/tmp/qv-gate-bench-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const auto markups = write_markups(dir);
  const std::string src = QV_SOURCE_DIR;
  std::vector<std::string> direct{"node", src + "/bench/gate_direct.js", src + "/engine", src + "/fonts"};
  direct.insert(direct.end(), markups.begin(), markups.end());
  const std::vector<std::string> gate{QV_PROGRAM, "--gate", "--render-sample", (dir / "sample").string(),
                                      "--exercise"};
  std::vector<double> gate_ms;
  std::vector<double> engine_ms;
  for (auto _ : state) {
    gate_ms.push_back(timed_run(gate));
    engine_ms.push_back(timed_run(direct));
    state.SetIterationTime(gate_ms.back() / 1000.0);
  }
  const double g = median(gate_ms);
  const double e = median(engine_ms);
  if (g < 0 || e < 0) state.SkipWithError("a run did not exit 0");
  std::printf("gate end to end %.0f ms, engine alone cold %.0f ms, ratio %.2f (goal at most 1.5)\n", g, e,
              e > 0 ? g / e : 0.0);

  auto world = new_typst_world();
  GateEnv env{*world, platform::real_files()};
  (void)run_gate_checks(env, [](const GateCheck& c, double ms) {
    std::printf("  %8.1f ms  %s\n", ms, format_gate_line(c).c_str());
  });
  std::error_code ec;
  fs::remove_all(dir, ec);
}
BENCHMARK(BM_GateEndToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
