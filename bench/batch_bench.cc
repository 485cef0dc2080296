// Batch issue and the recurring sweep on a real database file and documents
// folder.
//
// Batch: 500 rows through issue_batch_rows (each row made a draft, stored
// and numbered in list order, the documents typeset side by side on the
// engine pool's helpers, their files and rows written in list order inside
// the batch's savepoint) beside the same 500 drafts stored and issued one at
// a time through issue_draft_document, as the page does with save_draft and
// issue_document. The process (and so every helper it starts) is pinned to
// four processors first, as `taskset -c` would, when it may use more. Rows
// per second of each, and the one-by-one time over the batch's (goal: at
// least 2.5), from rounds that alternate which goes first.
//
// Sweep: one weekly schedule far enough behind that the sweep makes its cap
// of 1,000 drafts, beside the bare inserts of 1,000 equal drafts with their
// source and log rows in one transaction. The sweep holds the database lock
// for its whole call, so its time is also the longest hold of the lock.
//
// Full run: `batch_bench`. With a tiny --benchmark_min_time (as CI runs it)
// the batch shrinks to 20 rows and the sweep to 50 drafts.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_issue.h"
#include "batch/recurring_sweep.h"
#include "bench_support.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/profiles.h"
#include "db/types.h"
#include "locale/date.h"
#include "model/issuer_snap.h"
#include "pdfstore/issue.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

struct Settings {
  int rows = 500;
  int drafts = 1000;
  int rounds = 2;
};
Settings g_settings;

constexpr std::string_view kProfile = "bench000-0000-4000-8000-000000000000";
constexpr std::string_view kToday = "2026-10-08";

using bench::ms_since;

PdfStoreResult<Document> bench_draft(Connection& db, std::string_view profile_id, std::string_view type_id) {
  DbResult<Profile> profile = select_profile_by_id(db, profile_id);
  if (!profile) return unexpected(PdfStoreError::db(profile.error()));
  DbResult<DocType> type = select_doc_type_by_id(db, type_id);
  if (!type) return unexpected(PdfStoreError::db(type.error()));
  Document d;
  d.id = new_uuid_string();
  d.profile_id = std::string(profile_id);
  d.doc_type_id = std::string(type_id);
  d.purpose = type->purpose;
  d.issuer = issuer_snap_from_profile(*profile);
  d.layout = type->layout;
  d.issue_date = std::string(kToday);
  d.notes = type->default_notes;
  d.currency = profile->currency;
  return d;
}

BatchRow row_of(int i) {
  const std::string n = std::to_string(i);
  return BatchRow{.party_name = "Client " + n,
                  .party_address = n + " Market Street\nSpringfield",
                  .party_email = "ap" + n + "@client.test",
                  .reference = "PO-" + n};
}

// A database file with a profile and its built-in types, and a documents
// root, in a temporary folder removed at the end.
class Bench {
 public:
  Bench() {
    db_ = open_database_file(dir_.file("quorvane.sqlite3")).value();
    Profile p;
    p.id = std::string(kProfile);
    p.display_name = "Acme Trading";
    p.legal_name = "Acme Trading GmbH";
    p.currency = "EUR";
    if (!create_profile_with_defaults(db_, p, "en")) std::abort();
    DbResult<std::vector<DocType>> types = select_doc_types_by_profile(db_, kProfile, false);
    if (!types) std::abort();
    for (const DocType& t : *types) types_.push_back(t.id);
  }

  Connection& db() { return db_; }
  const std::string& type(std::size_t i) const { return types_.at(i); }
  fs::path root() const { return dir_.path() / "docs"; }
  PdfStoreEnv env() { return PdfStoreEnv{.files = platform::real_files(), .world = *world_}; }

 private:
  // Declared first, so that the database closes before its folder goes.
  bench::ScratchDir dir_{"qv-batch-bench-"};
  Connection db_;
  std::vector<std::string> types_;
  std::shared_ptr<TypesettingWorld> world_ = new_typst_world();
};

struct Figures {
  double whole = 0;  // ms
  double base = 0;   // ms
  int count = 0;
};
Figures g_batch;
Figures g_sweep;

// Pins the process to the first four processors it may use; answers how
// many it runs on now.
int pin_to_four_processors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  cpu_set_t four;
  CPU_ZERO(&four);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < 4; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &four);
      ++taken;
    }
  }
  if (sched_setaffinity(0, sizeof four, &four) != 0) return CPU_COUNT(&allowed);
  return taken;
}

int g_processors = 0;
std::size_t g_pool = 0;

void BM_BatchAgainstOneByOne(benchmark::State& state) {
  g_processors = pin_to_four_processors();
  g_pool = engine_pool_size();
  Bench b;
  const int rows = g_settings.rows;
  std::vector<BatchRow> list;
  for (int i = 1; i <= rows; ++i) list.push_back(row_of(i));
  for (auto _ : state) {
    // Warm the engine and the statement caches on a type of its own.
    for (int i = 0; i < 3; ++i) {
      Document d = bench_draft(b.db(), kProfile, b.type(2)).value();
      if (!insert_document_row(b.db(), d, std::nullopt, 1) || !issue_draft_document(b.db(), b.env(), b.root(), d.id)) {
        state.SkipWithError("warm-up issue failed");
        return;
      }
    }
    auto run_batch = [&]() -> double {
      const auto t0 = std::chrono::steady_clock::now();
      PdfStoreResult<BatchOutcome> outcome =
          issue_batch_rows(b.db(), b.env(), b.root(), b.type(0), list, std::nullopt, bench_draft);
      const double ms = ms_since(t0);
      if (!outcome || outcome->kind != BatchOutcome::Kind::issued) {
        std::fprintf(stderr, "batch failed: %s\n", outcome ? outcome->error.c_str() : outcome.error().text().c_str());
        return -1;
      }
      return ms;
    };
    auto run_singles = [&]() -> double {
      const auto t0 = std::chrono::steady_clock::now();
      for (const BatchRow& row : list) {
        Document d = apply_batch_row(bench_draft(b.db(), kProfile, b.type(1)).value(), row);
        if (!insert_document_row(b.db(), d, std::nullopt, now_unix_secs(b.db()))) std::abort();
        PdfStoreResult<IssueResult> issued = issue_draft_document(b.db(), b.env(), b.root(), d.id);
        if (!issued) {
          std::fprintf(stderr, "issue failed: %s\n", issued.error().text().c_str());
          return -1;
        }
      }
      return ms_since(t0);
    };
    std::vector<double> batches, singles;
    for (int round = 0; round < g_settings.rounds; ++round) {
      const bool batch_first = round % 2 == 0;
      const double first = batch_first ? run_batch() : run_singles();
      const double second = batch_first ? run_singles() : run_batch();
      if (first < 0 || second < 0) {
        state.SkipWithError("a batch or an issue failed");
        return;
      }
      batches.push_back(batch_first ? first : second);
      singles.push_back(batch_first ? second : first);
    }
    const double batch = bench::median_of(batches);
    const double single = bench::median_of(singles);
    g_batch = {.whole = batch, .base = single, .count = rows};
    state.SetIterationTime(batch / 1000.0);
  }
}
BENCHMARK(BM_BatchAgainstOneByOne)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SweepAgainstBareInserts(benchmark::State& state) {
  Bench b;
  const int drafts = g_settings.drafts;
  // A weekly schedule exactly `drafts` periods behind today (2026-10-08).
  const std::chrono::year_month_day start{std::chrono::sys_days{std::chrono::year{2026} / 10 / 8} -
                                          std::chrono::days{7 * (drafts - 1)}};
  const std::string next = format_iso_date(CalendarDate{.year = static_cast<int>(start.year()),
                                                        .month = static_cast<unsigned>(start.month()),
                                                        .day = static_cast<unsigned>(start.day())});
  for (auto _ : state) {
    if (!b.db().execute("UPDATE doc_types SET recurring_interval = 'week', recurring_next = ?1, "
                        "recurring_anchor_day = 1 WHERE id = ?2",
                        next, b.type(0))) {
      std::abort();
    }
    auto t0 = std::chrono::steady_clock::now();
    DbResult<SweepResult> swept = run_recurring_sweep(b.db(), kToday);
    const double sweep = ms_since(t0);
    if (!swept || swept->created.size() != static_cast<std::size_t>(drafts)) {
      state.SkipWithError(swept ? "the sweep made another number of drafts" : swept.error().text().c_str());
      return;
    }
    t0 = std::chrono::steady_clock::now();
    {
      Transaction tx = Transaction::begin(b.db()).value();
      for (int i = 0; i < drafts; ++i) {
        Document d = bench_draft(b.db(), kProfile, b.type(1)).value();
        if (!insert_document_row(b.db(), d, std::nullopt, 1) ||
            !update_document_recurring_source(b.db(), d.id, b.type(1)) ||
            !b.db().execute("INSERT INTO recurring_log(id, source_kind, source_id, ran_at, created_document_id) "
                            "VALUES (?1, 'type', ?2, 1, ?3)",
                            new_uuid_string(), b.type(1), d.id)) {
          std::abort();
        }
      }
      if (!tx.commit()) std::abort();
    }
    const double bare = ms_since(t0);
    g_sweep = {.whole = sweep, .base = bare, .count = drafts};
    state.SetIterationTime(sweep / 1000.0);
  }
}
BENCHMARK(BM_SweepAgainstBareInserts)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  using quorvane::g_settings;
  if (quorvane::bench::smoke_run(argc, argv)) {
    // A smoke run: every part, with small counts.
    g_settings.rows = 20;
    g_settings.drafts = 50;
    g_settings.rounds = 1;
  }
  quorvane::bench::print_load("before");
  if (!quorvane::bench::run_benchmarks(argc, argv)) return 1;
  quorvane::bench::print_load("after");
  const auto& b = quorvane::g_batch;
  if (b.whole > 0 && b.base > 0) {
    std::printf(
        "batch of %d rows on %d processors (a pool of at most %zu helpers, one per ten rows, each replaced above "
        "%llu MiB): %.1f ms, "
        "%.1f rows/s; one by one: %.1f ms, %.1f rows/s; one by one over the batch %.3f (goal at least 2.5)\n",
        b.count, quorvane::g_processors, quorvane::g_pool,
        static_cast<unsigned long long>(quorvane::engine_config().recycle_above_bytes >> 20), b.whole,
        1000.0 * b.count / b.whole, b.base, 1000.0 * b.count / b.base, b.base / b.whole);
  }
  const auto& s = quorvane::g_sweep;
  if (s.whole > 0 && s.base > 0) {
    std::printf("sweep of %d drafts: %.1f ms (the longest hold of the database lock); bare inserts %.1f ms; "
                "ratio %.3f\n",
                s.count, s.whole, s.base, s.whole / s.base);
  }
  return 0;
}
