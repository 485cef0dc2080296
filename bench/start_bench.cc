// A start after a kill cut a restore short in its moves: QV_BENCH_START_FILES
// issued documents (default 20,000; 500 when run with --benchmark_min_time
// below 0.1, as CI does) whose files still have their hidden names, each
// move recorded, on a real database file and documents folder. The time from
// the host's open to the answer of its first command is printed beside the
// same start with every file already in place and nothing recorded (goal: at
// most 2 times: the moves wait until the program answers, whatever their
// number), and the time until the last file is in place beside it.
//
// Each start is made again from the same state, the files moved back to
// their hidden names and the records written again outside the timing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "commands/host.h"
#include "db/database.h"
#include "pdfstore/file_names.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

struct Book {
  bench::ScratchDir dir;
  int documents = 0;
  fs::path data() const { return dir.path() / "data"; }
  fs::path folder() const { return dir.path() / "docs" / "Quorvane" / "Acme (p1)"; }
  std::string id(int i) const { return "doc-" + std::to_string(i); }
  fs::path final_path(int i) const { return folder() / ("D-" + std::to_string(i) + ".pdf"); }
  fs::path hidden_path(int i) const { return folder() / pdf_temporary_name(id(i)); }
};
Book* book = nullptr;

void must(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "start_bench: %s failed\n", what);
  std::abort();
}

// The documents, issued, each with a small stored PDF and its file in place.
void seed(Book& b) {
  fs::create_directories(b.data());
  fs::create_directories(b.folder());
  auto db = open_database_file((b.data() / Host::kDatabaseFileName).string());
  must(static_cast<bool>(db), "open");
  const std::string folder = b.folder().string();
  must(static_cast<bool>(db->execute_batch(
           "BEGIN;"
           "INSERT INTO profiles(id, display_name, legal_name, is_company, currency, due_days, paper, created_at, "
           "updated_at) VALUES ('p1', 'Acme', 'Acme Ltd', 1, 'EUR', 30, 'A4', 1, 1);"
           "INSERT INTO doc_types(id, profile_id, name, prefix, purpose, layout_json, created_at, updated_at) "
           "VALUES ('t1', 'p1', 'Invoice', 'D-', 'sales', '{}', 1, 1);"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(b.documents) +
           ") INSERT INTO documents(id, profile_id, type_id, number, number_text, status, party_json, currency, "
           "issue_date, lines_json, layout_snapshot_json, pdf_sha256, pdf_path, issued_at, created_at, updated_at) "
           "SELECT 'doc-' || i, 'p1', 't1', i, 'D-' || i, 'issued', '{\"name\":\"\"}', 'EUR', '2026-03-01', '[]', "
           "'{}', '00', '" + folder + "/D-' || i || '.pdf', 1, 1, 1 FROM n;"
           "INSERT INTO document_pdfs(document_id, pdf_blob) SELECT id, randomblob(1024) FROM documents;"
           "COMMIT;")),
       "seed");
  const std::string bytes(1024, 'x');
  for (int i = 1; i <= b.documents; ++i) std::ofstream(b.final_path(i), std::ios::binary) << bytes;
}

// As a kill before the moves leaves it, or with every file in place.
void set_state(Book& b, bool hidden) {
  for (int i = 1; i <= b.documents; ++i) {
    if (hidden) {
      fs::rename(b.final_path(i), b.hidden_path(i));
    } else if (fs::exists(b.hidden_path(i))) {
      fs::rename(b.hidden_path(i), b.final_path(i));
    }
  }
  auto db = open_database_file((b.data() / Host::kDatabaseFileName).string());
  must(static_cast<bool>(db), "open");
  must(static_cast<bool>(db->execute_batch(
           hidden ? "INSERT OR REPLACE INTO settings(key, value) SELECT 'pdf_move_pending.' || id, '1' FROM documents;"
                  : "DELETE FROM settings WHERE key LIKE 'pdf_move_pending.%';")),
       "records");
}

double baseline_ms = 0;

// One start: the first answer's time, and the time until every file is in
// place.
void start(benchmark::State& state, bool hidden) {
  std::vector<double> first, all;
  for (auto _ : state) {
    state.PauseTiming();
    set_state(*book, hidden);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    auto host = Host::open(HostOptions{.data_dir = book->data(), .docs_root = book->dir.path() / "docs"});
    must(static_cast<bool>(host), "start");
    must((*host)->invoke_blocking("get_ui_setting", R"({"key":"ui_language"})").ok, "first command");
    first.push_back(bench::ms_since(t0));
    const PdfRecovery& done = (*host)->wait_for_start_moves();
    all.push_back(bench::ms_since(t0));
    if (hidden && done.moved != static_cast<std::uint64_t>(book->documents)) {
      state.SkipWithError("not every file was put in place");
    }
    state.PauseTiming();
    host->reset();
    state.ResumeTiming();
  }
  const double first_ms = bench::median_of(first);
  state.counters["files"] = book->documents;
  state.counters["first_answer_ms"] = first_ms;
  state.counters["all_in_place_ms"] = bench::median_of(all);
  if (!hidden) {
    baseline_ms = first_ms;
    return;
  }
  state.counters["ratio_to_baseline"] = first_ms / baseline_ms;
  std::printf("start with %d files to put in place: first answer %.1f ms, beside %.1f ms with none; ratio %.2f "
              "(goal at most 2); every file in place after %.1f ms\n",
              book->documents, first_ms, baseline_ms, first_ms / baseline_ms, bench::median_of(all));
}

void BM_Start_NothingToPutInPlace(benchmark::State& state) { start(state, false); }
BENCHMARK(BM_Start_NothingToPutInPlace)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Start_FilesToPutInPlace(benchmark::State& state) { start(state, true); }
BENCHMARK(BM_Start_FilesToPutInPlace)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  quorvane::Book b;
  b.documents = quorvane::bench::env_int("QV_BENCH_START_FILES", quorvane::bench::smoke_run(argc, argv) ? 500 : 20000);
  quorvane::seed(b);
  quorvane::book = &b;
  quorvane::bench::print_load("before");
  if (!quorvane::bench::run_benchmarks(argc, argv)) return 1;
  quorvane::bench::print_load("after");
  return 0;
}
