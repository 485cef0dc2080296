// Batch issue and the recurring sweep on a real database file and documents
// folder.
//
// Batch: 500 rows through issue_batch_rows (each row made a draft, stored
// and issued inside the batch's savepoint) beside the same 500 drafts stored
// and issued one at a time through issue_draft_document, as the page does
// with save_draft and issue_document. Rows per second of each, and the ratio
// of the batch's time to the one-by-one time (goal: at most 1.05).
//
// Sweep: one weekly schedule far enough behind that the sweep makes its cap
// of 1,000 drafts, beside the bare inserts of 1,000 equal drafts with their
// source and log rows in one transaction. The sweep holds the database lock
// for its whole call, so its time is also the longest hold of the lock.
//
// Full run: `batch_bench`. With a tiny --benchmark_min_time (as CI runs it)
// the batch shrinks to 20 rows and the sweep to 50 drafts.
#include <benchmark/benchmark.h>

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

void BM_BatchAgainstOneByOne(benchmark::State& state) {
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
    auto t0 = std::chrono::steady_clock::now();
    PdfStoreResult<BatchOutcome> outcome =
        issue_batch_rows(b.db(), b.env(), b.root(), b.type(0), list, std::nullopt, bench_draft);
    const double batch = ms_since(t0);
    if (!outcome || outcome->kind != BatchOutcome::Kind::issued) {
      state.SkipWithError(outcome ? outcome->error.c_str() : outcome.error().text().c_str());
      return;
    }
    t0 = std::chrono::steady_clock::now();
    for (const BatchRow& row : list) {
      Document d = apply_batch_row(bench_draft(b.db(), kProfile, b.type(1)).value(), row);
      if (!insert_document_row(b.db(), d, std::nullopt, now_unix_secs(b.db()))) std::abort();
      PdfStoreResult<IssueResult> issued = issue_draft_document(b.db(), b.env(), b.root(), d.id);
      if (!issued) {
        state.SkipWithError(issued.error().text().c_str());
        return;
      }
    }
    const double single = ms_since(t0);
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
  }
  if (!quorvane::bench::run_benchmarks(argc, argv)) return 1;
  const auto& b = quorvane::g_batch;
  if (b.whole > 0 && b.base > 0) {
    std::printf("batch of %d rows: %.1f rows/s; one by one: %.1f rows/s; ratio %.3f (goal at most 1.05)\n", b.count,
                1000.0 * b.count / b.whole, 1000.0 * b.count / b.base, b.whole / b.base);
  }
  const auto& s = quorvane::g_sweep;
  if (s.whole > 0 && s.base > 0) {
    std::printf("sweep of %d drafts: %.1f ms (the longest hold of the database lock); bare inserts %.1f ms; "
                "ratio %.3f\n",
                s.count, s.whole, s.base, s.whole / s.base);
  }
  return 0;
}
