// The reports, warm, on a real database file and documents folder:
//   - range_summary (compute_range_summary) over a profile of 10,000 issued
//     documents;
//   - write_register_pdf over 2,000 numbered documents against the bare
//     compile and export of the same markup (goal: at most 1.2 times);
//   - the statement of a party with 500 open items (write_party_statement_pdf)
//     against the same (goal: at most 1.2 times);
//   - build_register_rows from 12,500 to 100,000 entries, whose growth should
//     be no faster than n log n (Google Benchmark fits it).
// Whole and bare runs alternate, so both sides meet the engine's caches in
// the same state.
//
// Full run: `reports_bench`. With a tiny --benchmark_min_time (as CI runs
// it): 300 documents, 50 open items, a register of 100, 5,000 entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/report_commands.h"
#include "db/database.h"
#include "db/profiles.h"
#include "pdfstore/reports.h"
#include "render/reports/register.h"
#include "render/reports/statement.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

struct Settings {
  int documents = 10000;
  int open_items = 500;
  int register_documents = 2000;
  int entries = 100000;
  int runs = 10;
  int warmup = 2;
};
Settings g_settings;

using bench::median_of;
using bench::ms_since;

constexpr std::string_view kLayout = R"({"v":1,"grid_mm":5,"dir":"ltr","blocks":[]})";

// Two profiles in a temporary folder: "big" with `documents` issued
// invoices (the first `open_items` open for party c1), "reg" with
// `register_documents` numbered ones with gaps and a few void.
class Bench {
 public:
  Bench() {
    db_ = open_database_file(dir_.file("quorvane.sqlite3")).value();
    must(db_.execute_batch("BEGIN"));
    for (const char* p : {"big", "reg"}) {
      must(db_.execute("INSERT INTO profiles(id,display_name,legal_name,is_company,currency,due_days,paper,"
                       "number_style,date_style,created_at,updated_at) VALUES(?1,?1,?1,1,'EUR',14,'A4',"
                       "'comma_thousands_period_decimal','ymd',1,1)",
                       std::string(p)));
      must(db_.execute("INSERT INTO doc_types(id,profile_id,name,prefix,pad,purpose,layout_json,created_at,"
                       "updated_at) VALUES(?1,?2,'Invoice','INV-',4,'sales',?3,1,1)",
                       std::string(p) + "-inv", std::string(p), std::string(kLayout)));
    }
    must(db_.execute_batch("INSERT INTO counterparties(id,profile_id,name,address,created_at,updated_at) "
                           "VALUES('c1','big','Globex','{}',1,1)"));
    add_documents("big", g_settings.documents, g_settings.open_items);
    add_documents("reg", g_settings.register_documents, 0);
    must(db_.execute_batch("COMMIT"));
  }

  Connection& db() { return db_; }
  TypesettingWorld& world() { return *world_; }
  fs::path docs() const { return dir_.path() / "docs"; }
  ReportEnv env() { return ReportEnv{.files = platform::real_files(), .world = *world_, .today = "2024-12-31"}; }

 private:
  template <class R>
  static void must(const R& r) {
    if (!r) {
      std::fprintf(stderr, "bench set-up failed\n");
      std::abort();
    }
  }
  // Every seventh number is missing and every thirteenth document void.
  void add_documents(const std::string& profile, int count, int open_for_party) {
    int number = 0;
    for (int i = 0; i < count; ++i) {
      number += i % 7 == 6 ? 2 : 1;
      const std::int64_t gross = 1000 + i;
      const std::string totals = R"({"net":)" + std::to_string(gross) + R"(,"discount":0,"tax":0,"gross":)" +
                                 std::to_string(gross) + R"(,"breakdown":[]})";
      char date[32], number_text[32], party[64];
      std::snprintf(date, sizeof date, "2024-%02d-%02d", 1 + (i * 12 / std::max(count, 1)) % 12, 1 + i % 28);
      std::snprintf(number_text, sizeof number_text, "INV-%04d", number);
      std::snprintf(party, sizeof party, "{\"name\":\"Party %d\"}", i % 50);
      const bool open = i < open_for_party;
      must(db_.execute("INSERT INTO documents(id,profile_id,type_id,number_text,status,party_id,party_json,"
                       "issuer_json,currency,issue_date,due_date,lines_json,totals_json,layout_snapshot_json,"
                       "created_at,updated_at) VALUES(?1,?2,?3,?4,?5,?6,?7,'{\"display_name\":\"B\"}',?8,?9,?10,"
                       "'[]',?11,?12,?13,?13)",
                       profile + "-" + std::to_string(i), profile, profile + "-inv",
                       std::string(number_text),
                       std::string(!open && i % 13 == 12 ? "void" : "issued"),
                       open ? std::optional<std::string>("c1") : std::nullopt,
                       std::string(party),
                       std::string(i % 3 == 0 ? "USD" : "EUR"), std::string(date),
                       open ? std::optional<std::string>("2024-06-30") : std::nullopt, totals, std::string(kLayout),
                       static_cast<std::int64_t>(10 + i)));
    }
  }

  // Declared first, so that the database closes before its folder goes.
  bench::ScratchDir dir_{"qv-reports-bench-"};
  Connection db_;
  std::shared_ptr<TypesettingWorld> world_ = new_typst_world();
};

struct Figures {
  double whole = 0, bare = 0;
};
double g_summary_ms = 0;
Figures g_register, g_statement;
double g_statement_reads = 0;  // the median time of the statement's reads alone

// The bare engine work of a report: compile and the export a report asks for.
double bare_ms(TypesettingWorld& world, std::string markup) {
  const auto t0 = std::chrono::steady_clock::now();
  auto compiled = compile_typst_markup(world, std::move(markup));
  if (!compiled) return -1;
  auto pdf = export_pdf_prefer_archival(compiled.value(), "bench", PdfTimestamp{1700000000});
  if (!pdf) return -1;
  return ms_since(t0);
}

template <class Whole, class Bare>
bool compare(benchmark::State& state, Whole whole, Bare bare, Figures& out) {
  std::vector<double> w, b;
  for (int i = 0; i < g_settings.warmup + g_settings.runs; ++i) {
    const double first = i % 2 == 0 ? whole(i) : bare(i);
    const double second = i % 2 == 0 ? bare(i) : whole(i);
    if (first < 0 || second < 0) {
      state.SkipWithError("a report or the bare engine operations failed");
      return false;
    }
    if (i < g_settings.warmup) continue;
    w.push_back(i % 2 == 0 ? first : second);
    b.push_back(i % 2 == 0 ? second : first);
  }
  out = {median_of(w), median_of(b)};
  state.counters["ratio"] = out.bare > 0 ? out.whole / out.bare : 0;
  state.counters["whole_ms"] = out.whole;
  state.counters["bare_ms"] = out.bare;
  return true;
}

// Each run asks for another range end (all after the last document), so
// each markup is new to the engine.
std::string range_end(int i) { return "2024-12-31 run " + std::to_string(i); }

void BM_RangeSummary(benchmark::State& state) {
  Bench b;
  std::vector<double> times;
  for (auto _ : state) {
    for (int i = 0; i < g_settings.warmup + g_settings.runs; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      auto summary = compute_range_summary(b.db(), "big", "2024-01-01", range_end(i));
      const double ms = ms_since(t0);
      if (!summary || summary->currencies.empty()) {
        state.SkipWithError("the range summary failed");
        return;
      }
      if (i >= g_settings.warmup) times.push_back(ms);
    }
    g_summary_ms = median_of(times);
    state.SetIterationTime(g_summary_ms / 1000.0);
  }
  state.counters["documents"] = g_settings.documents;
}

void BM_RegisterAgainstBareEngine(benchmark::State& state) {
  Bench b;
  auto whole = [&](int i) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = write_register_pdf(b.db(), b.env(), b.docs(), "reg", "2024-01-01", range_end(2 * i), std::nullopt);
    const double ms = ms_since(t0);
    if (!r) std::fprintf(stderr, "register failed: %s\n", r.error().text().c_str());
    return r ? ms : -1.0;
  };
  auto bare = [&](int i) {
    auto data = collect_register_rows(b.db(), "reg", "2024-01-01", range_end(2 * i + 1), std::nullopt);
    auto profile = select_profile_by_id(b.db(), "reg");
    if (!data || !profile) return -1.0;
    return bare_ms(b.world(), register_markup(*profile, *data, std::nullopt));
  };
  for (auto _ : state) {
    if (!compare(state, whole, bare, g_register)) return;
    state.SetIterationTime(g_register.whole / 1000.0);
  }
}

void BM_StatementAgainstBareEngine(benchmark::State& state) {
  Bench b;
  // Each run names the party anew, so each markup is new to the engine.
  auto rename = [&](const std::string& name) {
    if (!b.db().execute("UPDATE counterparties SET name = ?1 WHERE id = 'c1'", name)) std::abort();
  };
  auto whole = [&](int i) {
    rename("Globex whole " + std::to_string(i));
    const auto t0 = std::chrono::steady_clock::now();
    auto r = write_party_statement_pdf(b.db(), b.env(), b.docs(), "big", "c1");
    const double ms = ms_since(t0);
    if (!r) std::fprintf(stderr, "statement failed: %s\n", r.error().text().c_str());
    return r ? ms : -1.0;
  };
  std::vector<double> reads;
  auto bare = [&](int i) {
    rename("Globex bare " + std::to_string(i));
    const auto t0 = std::chrono::steady_clock::now();
    auto statement = collect_party_statement(b.db(), "big", "c1", "2024-12-31");
    reads.push_back(ms_since(t0));
    auto profile = select_profile_by_id(b.db(), "big");
    if (!statement || !profile || statement->groups.empty()) return -1.0;
    return bare_ms(b.world(), statement_markup(*profile, *statement));
  };
  for (auto _ : state) {
    if (!compare(state, whole, bare, g_statement)) return;
    g_statement_reads = median_of(reads);
    state.SetIterationTime(g_statement.whole / 1000.0);
  }
}

// Three types, each numbering its own series with gaps of every width (one
// of 2^40 now and then), every hundredth document of the third type taking
// a number of the first type's series (a shared prefix), dates over two
// years.
std::vector<RegisterEntry> synthetic_entries(std::int64_t n) {
  std::vector<RegisterEntry> out;
  out.reserve(static_cast<std::size_t>(n));
  std::uint64_t value[3] = {1, 1, 1};
  std::uint64_t seed = 12345;
  for (std::int64_t i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const int type = static_cast<int>((seed >> 20) % 3);
    const int series = type == 2 && i % 100 == 0 ? 0 : type;
    value[series] += 1 + ((seed >> 33) % 5 == 0 ? (seed >> 40) % 50 : 0) + (i % 10007 == 0 ? (1ull << 40) : 0);
    char date[32], type_id[16], type_name[32], prefix[16], number_text[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", 2023 + static_cast<int>(i % 2), 1 + static_cast<int>(i % 12),
                  1 + static_cast<int>(i % 28));
    std::snprintf(type_id, sizeof type_id, "t%d", type);
    std::snprintf(type_name, sizeof type_name, "Type %d", type);
    std::snprintf(prefix, sizeof prefix, "T%d-", series);
    std::snprintf(number_text, sizeof number_text, "%s%06llu", prefix, static_cast<unsigned long long>(value[series]));
    out.push_back(RegisterEntry{.type_id = type_id,
                                .type_name = type_name,
                                .resolved_prefix = prefix,
                                .number_text = number_text,
                                .issue_date = date,
                                .recipient = "Party",
                                .type_order = static_cast<std::uint64_t>(type)});
  }
  return out;
}

void BM_BuildRegisterRows(benchmark::State& state) {
  const std::vector<RegisterEntry> entries = synthetic_entries(state.range(0));
  for (auto _ : state) {
    auto data = build_register_rows(entries, "2023-03-01", "2024-10-31", std::nullopt);
    benchmark::DoNotOptimize(data);
  }
  state.SetComplexityN(state.range(0));
}

void print_ratio(const char* what, const Figures& f) {
  std::printf("%-58s %9.1f ms, bare engine %9.1f ms, ratio %.2f (goal <= 1.20)\n", what, f.whole, f.bare,
              f.bare > 0 ? f.whole / f.bare : 0.0);
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  using quorvane::g_settings;
  if (quorvane::bench::smoke_run(argc, argv)) {
    // A smoke run: every part, on the small scale.
    g_settings = {.documents = 300, .open_items = 50, .register_documents = 100, .entries = 5000, .runs = 2,
                  .warmup = 1};
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  using namespace quorvane;
  benchmark::RegisterBenchmark("BM_RangeSummary", BM_RangeSummary)
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_RegisterAgainstBareEngine", BM_RegisterAgainstBareEngine)
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_StatementAgainstBareEngine", BM_StatementAgainstBareEngine)
      ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BuildRegisterRows", BM_BuildRegisterRows)
      ->RangeMultiplier(2)->Range(g_settings.entries / 8, g_settings.entries)
      ->Complexity(benchmark::oNLogN)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("range_summary over %d documents: %.1f ms\n", g_settings.documents, g_summary_ms);
  const std::string reg = "register of " + std::to_string(g_settings.register_documents) + " numbered documents";
  print_ratio(reg.c_str(), g_register);
  const std::string st = "statement of " + std::to_string(g_settings.open_items) + " open items";
  print_ratio(st.c_str(), g_statement);
  std::printf("  of which reading the documents and their balances: %.1f ms\n", g_statement_reads);
  std::printf("build_register_rows: growth fitted above (BM_BuildRegisterRows_BigO, goal N*lgN)\n");
  return 0;
}
