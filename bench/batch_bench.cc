// Batch issue and the recurring sweep on a real database file and documents
// folder.
//
// Batch: 500 rows through issue_batch_rows (each row made a draft, stored
// and numbered in list order, the documents typeset side by side on the
// engine pool's helpers, their files and rows written in list order inside
// the batch's savepoint) beside the same 500 drafts stored and issued one at
// a time through issue_draft_document, as the page does with save_draft and
// issue_document, and beside the same batch on one processor. Every thread
// of the process (and so every helper it starts) is pinned to four
// processors first, as `taskset -c` would, when it may use more, and to one
// for the one-processor batch, whose database and helper are its own. Rows
// per second of each; the one-by-one time over the batch's (goal: at least
// 2.5) and the one-processor batch's time over the four-processor batch's
// (goal: at least 3), from rounds that alternate which goes first. Beside
// them, the CPU the writer thread (the caller's, which makes, numbers and
// writes every row) spent over the CPU the four-processor batch spent in
// all, its helpers included (goal: under 15 %), and the load.
//
// Sweep: one weekly schedule far enough behind that the sweep makes its cap
// of 1,000 drafts, beside the bare inserts of 1,000 equal drafts with their
// source and log rows in one transaction. The sweep holds the database lock
// for its whole call, so its time is also the longest hold of the lock.
//
// Full run: `batch_bench`. With a tiny --benchmark_min_time (as CI runs it)
// the batch shrinks to 20 rows and the sweep to 50 drafts.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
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
Figures g_sweep;

struct BatchFigures {
  double four = 0;        // ms, the batch on four processors
  double singles = 0;     // ms, the same rows one by one
  double one = 0;         // ms, the batch on one processor
  double writer_cpu = 0;  // ms, the four-processor batch's writer thread
  double batch_cpu = 0;   // ms, the four-processor batch, its helpers included
  int count = 0;
};
BatchFigures g_batch;

double cpu_ms_of(const rusage& r) {
  auto ms = [](const timeval& t) { return 1000.0 * static_cast<double>(t.tv_sec) + t.tv_usec / 1000.0; };
  return ms(r.ru_utime) + ms(r.ru_stime);
}

double thread_cpu_ms() {
  rusage r{};
  getrusage(RUSAGE_THREAD, &r);
  return cpu_ms_of(r);
}

// The CPU of the children of this process still there (the helpers), as
// /proc gives it; a child reaped since is in RUSAGE_CHILDREN instead, with
// the whole of its time.
double live_children_cpu_ms() {
  const long ticks = sysconf(_SC_CLK_TCK);
  const pid_t self = getpid();
  double total = 0;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  while (const dirent* e = readdir(proc)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    std::FILE* f = std::fopen((std::string("/proc/") + e->d_name + "/stat").c_str(), "re");
    if (f == nullptr) continue;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The fields after the command's closing parenthesis: state, ppid,
    // then utime and stime as the 12th and 13th.
    const char* rest = read ? std::strrchr(line, ')') : nullptr;
    if (rest == nullptr) continue;
    char state = 0;
    int ppid = 0;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(rest + 1, " %c %d %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu %llu", &state, &ppid, &utime,
                    &stime) != 4 ||
        ppid != self) {
      continue;
    }
    total += 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(ticks);
  }
  closedir(proc);
  return total;
}

// Every CPU the process has spent: its own threads', and its helpers'.
double process_cpu_ms() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  return cpu_ms_of(self) + cpu_ms_of(children) + live_children_cpu_ms();
}

// The first `n` processors of those the process could use when it began.
cpu_set_t first_processors(int n) {
  static const cpu_set_t allowed = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) CPU_SET(0, &set);
    return set;
  }();
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < n; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  }
  return chosen;
}

// Pins every thread of the process to the first `n` processors it may use
// (threads and helpers started later keep the pin of their starter);
// answers how many it runs on now.
int pin_to_processors(int n) {
  const cpu_set_t chosen = first_processors(n);
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(tasks)) {
      if (e->d_name[0] == '.') continue;
      (void)sched_setaffinity(static_cast<pid_t>(std::atoi(e->d_name)), sizeof chosen, &chosen);
    }
    closedir(tasks);
  }
  (void)sched_setaffinity(0, sizeof chosen, &chosen);
  cpu_set_t now;
  CPU_ZERO(&now);
  if (sched_getaffinity(0, sizeof now, &now) != 0) return 0;
  return CPU_COUNT(&now);
}

// The machine's load averages now, as `load 1.00 2.00 3.00`.
std::string load_now() {
  std::FILE* f = std::fopen("/proc/loadavg", "re");
  double one = 0, five = 0, fifteen = 0;
  const bool read = f != nullptr && std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) == 3;
  if (f != nullptr) std::fclose(f);
  if (!read) return "load unknown";
  char text[64];
  std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", one, five, fifteen);
  return text;
}

int g_processors = 0;
int g_one_processor = 0;
std::size_t g_pool = 0;

// Warms the engine and the statement caches on a type of its own.
bool warm_up(Bench& b) {
  for (int i = 0; i < 3; ++i) {
    Document d = bench_draft(b.db(), kProfile, b.type(2)).value();
    if (!insert_document_row(b.db(), d, std::nullopt, 1) || !issue_draft_document(b.db(), b.env(), b.root(), d.id)) {
      return false;
    }
  }
  return true;
}

struct BatchRun {
  double ms = -1;
  double writer_cpu = 0;  // ms
  double batch_cpu = 0;   // ms
};

BatchRun run_batch(Bench& b, const std::vector<BatchRow>& list) {
  const double cpu0 = process_cpu_ms();
  const double writer0 = thread_cpu_ms();
  const auto t0 = std::chrono::steady_clock::now();
  PdfStoreResult<BatchOutcome> outcome =
      issue_batch_rows(b.db(), b.env(), b.root(), b.type(0), list, std::nullopt, bench_draft);
  BatchRun run{.ms = ms_since(t0), .writer_cpu = thread_cpu_ms() - writer0, .batch_cpu = 0};
  run.batch_cpu = process_cpu_ms() - cpu0;
  if (!outcome || outcome->kind != BatchOutcome::Kind::issued) {
    std::fprintf(stderr, "batch failed: %s\n", outcome ? outcome->error.c_str() : outcome.error().text().c_str());
    run.ms = -1;
  }
  return run;
}

double run_singles(Bench& b, const std::vector<BatchRow>& list) {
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
}

void BM_BatchAgainstOneByOne(benchmark::State& state) {
  g_processors = pin_to_processors(4);
  g_pool = engine_pool_size();
  Bench b;
  // The one-processor batch's own database and world, whose helper starts
  // on its first compile, pinned to the one processor.
  std::unique_ptr<Bench> alone;
  const int rows = g_settings.rows;
  std::vector<BatchRow> list;
  for (int i = 1; i <= rows; ++i) list.push_back(row_of(i));
  for (auto _ : state) {
    if (!warm_up(b)) {
      state.SkipWithError("warm-up issue failed");
      return;
    }
    auto run_alone = [&]() -> double {
      g_one_processor = pin_to_processors(1);
      if (!alone) {
        alone = std::make_unique<Bench>();
        if (!warm_up(*alone)) return -1;
      }
      const BatchRun run = run_batch(*alone, list);
      pin_to_processors(4);
      return run.ms;
    };
    std::vector<double> singles, ones;
    std::vector<BatchRun> fours;
    for (int round = 0; round < g_settings.rounds; ++round) {
      // The batches take turns going first, so that a change in load falls
      // on each.
      BatchRun four;
      double single = 0, one = 0;
      if (round % 2 == 0) {
        four = run_batch(b, list);
        single = run_singles(b, list);
        one = run_alone();
      } else {
        one = run_alone();
        single = run_singles(b, list);
        four = run_batch(b, list);
      }
      if (four.ms < 0 || single < 0 || one < 0) {
        state.SkipWithError("a batch or an issue failed");
        return;
      }
      fours.push_back(four);
      singles.push_back(single);
      ones.push_back(one);
    }
    std::vector<double> four_ms;
    for (const BatchRun& run : fours) four_ms.push_back(run.ms);
    // The writer's share is that of the round whose share is the median.
    std::sort(fours.begin(), fours.end(), [](const BatchRun& x, const BatchRun& y) {
      return x.writer_cpu * y.batch_cpu < y.writer_cpu * x.batch_cpu;
    });
    const BatchRun& middle = fours[fours.size() / 2];
    g_batch = {.four = bench::median_of(four_ms),
               .singles = bench::median_of(singles),
               .one = bench::median_of(ones),
               .writer_cpu = middle.writer_cpu,
               .batch_cpu = middle.batch_cpu,
               .count = rows};
    state.SetIterationTime(g_batch.four / 1000.0);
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
  if (b.four > 0 && b.singles > 0 && b.one > 0) {
    const std::string load = quorvane::load_now();
    std::printf(
        "batch of %d rows on %d processors (a pool of at most %zu helpers, one per ten rows, each replaced above "
        "%llu MiB): %.1f ms, "
        "%.1f rows/s; one by one: %.1f ms, %.1f rows/s; one by one over the batch %.3f (goal at least 2.5; %s)\n",
        b.count, quorvane::g_processors, quorvane::g_pool,
        static_cast<unsigned long long>(quorvane::engine_config().recycle_above_bytes >> 20), b.four,
        1000.0 * b.count / b.four, b.singles, 1000.0 * b.count / b.singles, b.singles / b.four, load.c_str());
    std::printf("batch of %d rows on %d processor: %.1f ms, %.1f rows/s; on one over on %d %.3f (goal at least 3; "
                "%s)\n",
                b.count, quorvane::g_one_processor, b.one, 1000.0 * b.count / b.one, quorvane::g_processors,
                b.one / b.four, load.c_str());
    if (b.batch_cpu > 0) {
      std::printf("batch of %d rows on %d processors: writer thread %.1f ms of the batch's %.1f ms of CPU, %.1f %% "
                  "(goal under 15 %%; %s)\n",
                  b.count, quorvane::g_processors, b.writer_cpu, b.batch_cpu, 100.0 * b.writer_cpu / b.batch_cpu,
                  load.c_str());
    }
  }
  const auto& s = quorvane::g_sweep;
  if (s.whole > 0 && s.base > 0) {
    std::printf("sweep of %d drafts: %.1f ms (the longest hold of the database lock); bare inserts %.1f ms; "
                "ratio %.3f\n",
                s.count, s.whole, s.base, s.whole / s.base);
  }
  return 0;
}
