// The data pack on a real database file: a profile of QV_BENCH_DOCUMENTS
// realistic issued documents (default 10,000; run again with 100,000 so that
// the growth shows; 200 when run with --benchmark_min_time below 0.1, as CI
// does), each with twenty lines, the built-in invoice layout and a stored
// PDF of 30 KB (QV_BENCH_PDF_BYTES), two in three paid (some in two parts),
// seeded through storage. Export, inspection and
// import into an empty database each print their time and peak memory
// beside the baseline: the same rows and PDF files written through storage
// and the documents folder's crash-safe writes alone (goal: at most 1.5
// times the baseline), in wall and in CPU time (the process's, so that a shared machine's load weighs
// less), and the peak memory beside the baseline's. The size of documents.json is printed
// beside the peak memory: export makes it a document at a time and the
// reader takes it record by record, so it does not bound the peak (goal for
// both ways: within the largest PDF plus 64 MiB up to 200,000 documents, a
// whole book; QV_BENCH_DOCUMENTS=200000 measures it there, with some 40 GB
// of scratch space for the source, the pack and the restored book).
//
// After the import at full size, every table of the restored database is
// compared with the source's, as the tests compare a restored book
// (support/table_compare.h), outside the measured phases: the bench prints
// "tables equal" or the first difference, and fails on one.
//
// A pack whose directory declares an image over its cap (256 MiB and one
// byte of deflated zeros) is refused; its time is printed beside the time
// of reading the directory of a 10-document pack (goal: at most 2 times),
// since the refusal must come from the directory, before any inflating.
//
// A pack of one invoice whose PDF member is QV_BENCH_LARGE_PDF_MIB MiB
// (default 250; 16 in a smoke run) is imported into an empty database: its
// peak resident growth is printed beside the goal, the member's size plus
// 64 MiB (the member goes into its file and its stored copy a piece at a
// time; only the check that it is a whole PDF of its own reads it whole),
// and its time beside writing the same bytes through storage and the
// documents folder alone. The bench fails when the peak passes the goal.
//
// A profile whose pack would pass the entry cap (QV_BENCH_OVER_ENTRIES
// issued documents with their PDFs, default 300,000; 262,200 in a smoke run,
// just past it), its rows copied in SQL from one written through
// storage, is refused by export before anything is built; its time and
// peak memory are printed beside counting the profile's rows (goals: at
// most 2 times, under 300 MB), as medians of at least five warm runs (the
// ratio over turns that time both).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/payments.h"
#include "db/profiles.h"
#include "db/settings.h"
#include "db/types.h"
#include "import/apply.h"
#include "import/inspect.h"
#include "import/pack_export.h"
#include "locale/date.h"
#include "import/pack_format.h"
#include "import/pack_reader.h"
#include "json/json.h"
#include "model/builtin_layouts.h"
#include "money/line.h"
#include "pdfstore/docs_folder.h"
#include "pdfstore/issue_files.h"
#include "support/table_compare.h"
#include "util/sha256.h"
#include "zip/reader.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void die(const char* what, const std::string& why) {
  std::fprintf(stderr, "pack_bench: %s: %s\n", what, why.c_str());
  std::exit(1);
}

template <class R>
auto must(R r, const char* what) {
  if (!r) {
    if constexpr (requires { r.error().text(); }) {
      die(what, std::string(r.error().text()));
    } else if constexpr (requires { r.error().message; }) {
      die(what, r.error().message);
    } else {
      die(what, "failed");
    }
  }
  if constexpr (!std::is_void_v<typename R::value_type>) return std::move(r).value();
}

std::uint64_t status_field(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10) * 1024;
  }
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double process_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A one-page PDF of about the size an issued invoice has (QV_BENCH_PDF_BYTES
// makes them smaller, for the large runs whose figure is memory).
std::vector<std::uint8_t> one_page_pdf(int i) {
  static const int bytes = bench::env_int("QV_BENCH_PDF_BYTES", 30 * 1024);
  std::string text = "%PDF-1.7\n% invoice " + std::to_string(i) + "\n";
  text.resize(static_cast<std::size_t>(std::max(bytes, 64)), ' ');
  text += "\n%%EOF\n";
  return {text.begin(), text.end()};
}

struct Fixture {
  fs::path dir;
  std::string source;
  fs::path pack;
  int documents = 0;
  std::vector<std::string> ids;  // each document's; the records are made when written
  Layout layout;
  double baseline_ms = 0;
  double baseline_cpu_ms = 0;
  double baseline_peak_mib = 0;
  std::uint64_t documents_json = 0;
  std::uint64_t largest_member = 0;  // the largest image or PDF member, the goal's allowance
  fs::path small_pack;     // 10 documents
  fs::path over_cap_pack;  // one member declared over the cap
  double directory_ms = 0;
  bool imported = false;     // the import ran, into dir / "target.sqlite3"
  std::string over_entries;  // a database whose pack passes the entry cap
  int over_entries_documents = 0;
};
Fixture* g = nullptr;
bool g_large_over_goal = false;

Profile bench_profile() {
  return must(json::from_json_text<Profile>(
                  R"({"id":"p1","display_name":"Acme","legal_name":"Acme Ltd","is_company":true,"currency":"EUR",)"
                  R"("due_in_days":14,"paper_size":"A4","number_style":"comma_thousands_period_decimal","date_style":"ymd"})"),
              "profile");
}

DocType bench_type() {
  DocType t;
  t.id = "tinv";
  t.profile_id = "p1";
  t.name = "Invoice";
  t.number_prefix = "INV-";
  t.next_number = 1;
  t.purpose = Purpose::sales;
  t.layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  return t;
}

// The fixture's document `i`: an issued invoice of twenty lines.
Document bench_document(int i) {
  Document d;
  d.id = g->ids[static_cast<std::size_t>(i)];
  d.profile_id = "p1";
  d.doc_type_id = "tinv";
  d.status = Status::issued;
  d.number_text = "INV-" + std::to_string(i + 1);
  d.issuer.display_name = "Acme";
  d.party.name = "Client";
  for (int l = 0; l < 20; ++l) {
    Line line;
    line.id = "l" + std::to_string(l);
    line.description = "Line " + std::to_string(l);
    line.qty = 100 * (l + 1);
    line.unit_price = 1'250'000;
    line.tax_rate = 20'000;
    d.lines.push_back(line);
  }
  d.layout = g->layout;
  d.issue_date = "2026-03-14";
  d.currency = "EUR";
  return d;
}

// Writes every row and PDF of the fixture into `db` (and `docs`) through
// storage and the documents folder alone: the seed, and the baseline of the
// import, whose files are written as the import writes them (under hidden
// names, synced before the one commit, moved to their names after it).
void write_rows(Connection& db, const fs::path& docs, int documents,
                const std::function<std::vector<std::uint8_t>(int)>& pdf_of = one_page_pdf) {
  auto tx = must(Transaction::begin(db), "begin");
  must(insert_profile_row(db, bench_profile(), 1), "profile");
  // The built-in invoice, whose kind the pack carries.
  must(insert_doc_type_row(db, bench_type(), BuiltinType::invoice, 1), "type");
  const fs::path folder = must(ensure_profile_docs_folder(platform::real_files(), docs, "Acme (p1)"), "folder");
  HiddenPdfFiles files(platform::real_files());
  for (int i = 0; i < documents; ++i) {
    const Document d = bench_document(i);
    must(insert_document_row(db, d, std::nullopt, 1000 + i), "document");
    // The number its number text gives, as issuing stores it.
    must(db.execute("UPDATE documents SET number = ?2 WHERE id = ?1", d.id, std::int64_t{i + 1}), "number");
    const Totals totals = must(compute_totals(d.lines, PricesIncludeTax::No), "totals");
    must(update_document_totals_json(db, d.id, totals), "totals");
    // Two invoices in three are paid, one in ten of them in two parts.
    if (i % 3 != 0) {
      const std::int64_t first = i % 10 == 1 ? totals.gross / 2 : totals.gross;
      must(insert_payment_row(db, Payment{new_uuid_string(), d.id, "2026-03-28", first, "bank", *d.number_text}, 1000 + i),
           "payment");
      if (first != totals.gross) {
        must(insert_payment_row(db, Payment{new_uuid_string(), d.id, "2026-04-11", totals.gross - first, "bank",
                                            std::nullopt},
                                1000 + i),
             "payment");
      }
    }
    const auto pdf = pdf_of(i);
    const fs::path path = must(files.write(folder, d.id, *d.number_text, "Client", pdf), "pdf");
    // The digest the program stores, which the restore computes again.
    must(update_document_pdf_row(db, d.id, pdf, sha256_hex(pdf), path_to_text(path)), "pdf row");
    must(record_pdf_move(db, d.id), "record");
  }
  // The counter past the numbers given, as issuing leaves it.
  must(db.execute("UPDATE doc_types SET next_number = ?1", std::int64_t{documents + 1}), "counter");
  must(files.sync(), "sync");
  must(tx.commit(), "commit");
  if (std::optional<std::string> failed = files.move_into_place(db)) die("move", *failed);
}

// A database of `documents` issued documents with their PDFs, all copies
// of one written through storage but for their ids, numbers and PDFs (2 KB
// each, since only their count matters here).
void write_over_entries(const std::string& file, const fs::path& docs, int documents) {
  Connection db = must(open_database_file(file), "open over-entries");
  write_rows(db, docs, 1);
  must(db.execute_batch("BEGIN"), "begin");
  must(db.execute_batch("CREATE TEMP TABLE seed AS SELECT * FROM documents"), "seed");
  must(db.execute("CREATE TEMP TABLE copies AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                  "WHERE i + 1 < ?1) SELECT seed.* FROM seed JOIN n",
                  documents),
       "copies");
  must(db.execute_batch("UPDATE copies SET id = printf('copy-%08d', rowid), number_text = 'INV-C' || rowid, "
                        "lines_json = '[]', layout_snapshot_json = '{}'; "
                        "INSERT INTO documents SELECT * FROM copies; "
                        "INSERT INTO document_pdfs(document_id, pdf_blob) SELECT c.id, substr(p.pdf_blob, 1, 2048) "
                        "FROM copies c JOIN document_pdfs p ON p.document_id = (SELECT id FROM seed LIMIT 1); "
                        "DROP TABLE copies; DROP TABLE seed; COMMIT"),
       "insert copies");
}

void prepare(int documents, int over_entries) {
  g = new Fixture;
  std::string tmpl = (fs::temp_directory_path() / "qv-pack-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) die("scratch folder", std::strerror(errno));
  g->dir = tmpl;
  g->source = (g->dir / "source.sqlite3").string();
  g->pack = g->dir / "backup.cvpack";
  g->documents = documents;
  // QV_BENCH_BARE_LAYOUT=1 leaves the documents without a layout: the
  // built-in invoice's makes documents.json about 5.4 KB a document, over
  // the per-member cap beyond about 49,000 documents.
  if (bench::env_int("QV_BENCH_BARE_LAYOUT", 0) == 0) g->layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  for (int i = 0; i < documents; ++i) g->ids.push_back(new_uuid_string());
  g->largest_member = one_page_pdf(documents).size();
  Connection db = must(open_database_file(g->source), "open source");
  write_rows(db, g->dir / "source-docs", documents);

  Connection small = must(open_database_file((g->dir / "small.sqlite3").string()), "open small");
  write_rows(small, g->dir / "small-docs", std::min(documents, 10));
  g->small_pack = g->dir / "small.cvpack";
  must(write_atomic(platform::real_files(), small, g->small_pack,
                    must(build_pack_zip(small, std::vector<std::string>{"p1"}), "small pack").pack),
       "write small pack");

  g->over_cap_pack = g->dir / "over-cap.cvpack";
  int err = 0;
  zip_t* za = zip_open(g->over_cap_pack.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (za == nullptr) die("over-cap pack", std::to_string(err));
  static const std::string manifest =
      R"({"product":"com.corvellanstudio.quorvane","format":1,"kind":"pack","exported_at":0,"app_version":"1.0.0","scope":[]})";
  static std::vector<char> zeros;
  zeros.assign(static_cast<std::size_t>(pack::kLimits.file_bytes) + 1, 0);
  zip_source_t* m = zip_source_buffer(za, manifest.data(), manifest.size(), 0);
  zip_source_t* z = zip_source_buffer(za, zeros.data(), zeros.size(), 0);
  if (m == nullptr || z == nullptr || zip_file_add(za, "manifest.json", m, 0) < 0 ||
      zip_file_add(za, "assets/big.png", z, 0) < 0 || zip_close(za) != 0) {
    die("over-cap pack", zip_strerror(za));
  }
  zeros = {};

  g->over_entries = (g->dir / "over-entries.sqlite3").string();
  g->over_entries_documents = over_entries;
  write_over_entries(g->over_entries, g->dir / "over-entries-docs", over_entries);
}

using bench::ms_since;

// Runs `work` once per iteration on a fresh empty database file (in
// `where`, beside the documents folder "docs" it may fill) and reports its
// time and peak memory beside the baseline.
template <class Work>
void measure(benchmark::State& state, Work work, const fs::path& where = g->dir) {
  double total = 0;
  double cpu_total = 0;
  std::uint64_t peak_growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path target = where / "target.sqlite3";
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(target.string() + suffix);
    fs::remove_all(where / "docs");
    Connection db = must(open_database_file(target.string()), "open target");
    // Free heap pages go back first, so that the growth below is what the
    // work itself holds at its peak.
    ::malloc_trim(0);
    const std::uint64_t before = status_field("VmRSS:");
    reset_peak();
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    const double cpu_started = process_cpu_ms();
    work(db);
    total += ms_since(started);
    cpu_total += process_cpu_ms() - cpu_started;
    const std::uint64_t peak = status_field("VmHWM:");
    peak_growth = std::max(peak_growth, peak > before ? peak - before : 0);
  }
  const double ms = total / static_cast<double>(state.iterations());
  const double cpu_ms = cpu_total / static_cast<double>(state.iterations());
  state.counters["documents"] = g->documents;
  state.counters["ms"] = ms;
  state.counters["cpu_ms"] = cpu_ms;
  if (g->baseline_ms > 0) {
    state.counters["baseline_ms"] = g->baseline_ms;
    state.counters["ratio_to_baseline"] = ms / g->baseline_ms;
    state.counters["baseline_cpu_ms"] = g->baseline_cpu_ms;
    state.counters["cpu_ratio_to_baseline"] = cpu_ms / g->baseline_cpu_ms;
  }
  const double peak_mib = static_cast<double>(peak_growth) / (1 << 20);
  state.counters["peak_MiB"] = peak_mib;
  if (g->baseline_peak_mib > 0) {
    state.counters["baseline_peak_MiB"] = g->baseline_peak_mib;
    state.counters["peak_ratio_to_baseline"] = peak_mib / g->baseline_peak_mib;
  }
  if (g->documents_json > 0) state.counters["documents_json_MiB"] = static_cast<double>(g->documents_json) / (1 << 20);
}

// The goal of the pack's own work: a peak within the largest member plus
// 64 MiB, and (for the import) a time within 1.5 times the baseline's.
void print_goals(benchmark::State& state, bool timed_goal) {
  const double goal_mib = static_cast<double>(g->largest_member) / (1 << 20) + 64;
  state.counters["goal_peak_MiB"] = goal_mib;
  state.counters["peak_ratio_to_goal"] = state.counters["peak_MiB"] / goal_mib;
  if (timed_goal) state.counters["goal_ratio_to_baseline"] = 1.5;
}

void BM_Baseline_StorageAndFiles(benchmark::State& state) {
  measure(state, [](Connection& db) { write_rows(db, g->dir / "docs", g->documents); });
  g->baseline_ms = state.counters["ms"];
  g->baseline_cpu_ms = state.counters["cpu_ms"];
  g->baseline_peak_mib = state.counters["peak_MiB"];
  state.counters["ratio_to_baseline"] = 1;
  state.counters["cpu_ratio_to_baseline"] = 1;
}
BENCHMARK(BM_Baseline_StorageAndFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportPack(benchmark::State& state) {
  Connection source = must(open_database_file(g->source), "open source");
  measure(state, [&](Connection&) {
    auto built = must(build_pack_zip(source, std::vector<std::string>{"p1"}), "build");
    for (const PackMember& m : built.pack.members) {
      if (m.name == pack::kDocuments) g->documents_json = m.size;
    }
    must(write_atomic(platform::real_files(), source, g->pack, built.pack), "write");
  });
  // As export_pack records it; the restore records the pack's day too.
  must(upsert_setting(source, setting_keys::kLastExportAt, today_iso_at(static_cast<std::time_t>(now_unix_secs(source)))),
       "last export");
  print_goals(state, false);
}
BENCHMARK(BM_ExportPack)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_InspectPack(benchmark::State& state) {
  measure(state, [](Connection& db) {
    auto report = must(inspect_pack(db, platform::real_files(), g->pack), "inspect");
    benchmark::DoNotOptimize(report);
  });
  print_goals(state, false);
}
BENCHMARK(BM_InspectPack)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportPack(benchmark::State& state) {
  measure(state, [](Connection& db) {
    auto summary = must(apply_import(db, platform::real_files(), g->dir / "docs", g->pack, {}), "import");
    if (summary.pdfs_written != static_cast<std::uint64_t>(g->documents)) die("import", "PDFs missing");
  });
  g->imported = true;
  print_goals(state, true);
}
BENCHMARK(BM_ImportPack)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening a 10-document pack and reading every entry of its directory: the
// least any reading of a pack costs.
void BM_Baseline_DirectoryOfTenDocuments(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto file = must(platform::real_files().open_reader(g->small_pack), "small pack");
    if (file == nullptr) die("small pack", "not a regular file");
    auto reader = must(zip::Reader::open(std::move(file), pack::kLimits.entries), "small pack");
    std::uint64_t declared = 0;
    for (std::uint64_t i = 0; i < reader->count(); ++i) declared += reader->entry(i).size;
    benchmark::DoNotOptimize(declared);
    total += ms_since(started);
  }
  g->directory_ms = total / static_cast<double>(state.iterations());
  state.counters["ms"] = g->directory_ms;
  state.counters["ratio_to_baseline"] = 1;
}
BENCHMARK(BM_Baseline_DirectoryOfTenDocuments)->Unit(benchmark::kMicrosecond);

void BM_RefuseOverCapPack(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    auto read = read_pack(platform::real_files(), g->over_cap_pack);
    total += ms_since(started);
    if (read) die("over-cap pack", "was read");
  }
  const double ms = total / static_cast<double>(state.iterations());
  state.counters["ms"] = ms;
  state.counters["baseline_ms"] = g->directory_ms;
  if (g->directory_ms > 0) state.counters["ratio_to_baseline"] = ms / g->directory_ms;
}
BENCHMARK(BM_RefuseOverCapPack)->Unit(benchmark::kMicrosecond);

// The entry-cap refusal and its baseline are each run once untimed on
// their connection, then timed at least five times, and the median is
// printed: a smoke run gives each benchmark a single iteration, and a
// single cold one measures the first statement's preparation and the file's
// pages coming in rather than the work. The refusal's ratio is the median
// of the ratios of turns that time the count and the refusal one after the
// other, so that a burst of the machine's load weighs on both alike.
constexpr std::size_t kFewestTimedRuns = 5;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Calls `turn` once for warming, then for each of the state's iterations
// and, should those be fewer than kFewestTimedRuns, again until there are
// as many.
template <class F>
void warm_turns(benchmark::State& state, F&& turn) {
  turn(false);
  std::size_t turns = 0;
  for (auto _ : state) {
    turn(true);
    ++turns;
  }
  for (; turns < kFewestTimedRuns; ++turns) turn(true);
}

// Counting the rows of the profile whose pack passes the entry cap: what
// its refusal may cost at most twice.
double time_count_rows(Connection& db) {
  const auto started = std::chrono::steady_clock::now();
  Statement count = must(db.prepare("SELECT COUNT(*) FROM documents WHERE profile_id = ?1"), "prepare count");
  must(count.bind_all(std::string_view("p1")), "bind");
  must(count.step(), "count");
  if (must(count.read_i64(0), "read count") != g->over_entries_documents) die("count", "rows missing");
  return ms_since(started);
}

void BM_Baseline_CountRows(benchmark::State& state) {
  Connection db = must(open_database_file(g->over_entries), "open over-entries");
  std::vector<double> runs;
  warm_turns(state, [&](bool timed) {
    const double ms = time_count_rows(db);
    if (timed) runs.push_back(ms);
  });
  state.counters["documents"] = g->over_entries_documents;
  state.counters["ms"] = median(runs);
  state.counters["ratio_to_baseline"] = 1;
}
BENCHMARK(BM_Baseline_CountRows)->Unit(benchmark::kMillisecond);

void BM_RefuseOverEntryCapExport(benchmark::State& state) {
  Connection db = must(open_database_file(g->over_entries), "open over-entries");
  std::uint64_t peak_growth = 0;
  const auto refuse = [&] {
    ::malloc_trim(0);
    const std::uint64_t before = status_field("VmRSS:");
    reset_peak();
    const auto started = std::chrono::steady_clock::now();
    auto built = build_pack_zip(db, std::vector<std::string>{"p1"});
    const double took = ms_since(started);
    const std::uint64_t peak = status_field("VmHWM:");
    peak_growth = std::max(peak_growth, peak > before ? peak - before : 0);
    if (built || !std::string(built.error().text()).ends_with("back up the data folder instead")) {
      die("over-entries export", "not refused");
    }
    return took;
  };
  std::vector<double> refusals, counts, ratios;
  bool count_first = true;
  warm_turns(state, [&](bool timed) {
    double count = 0;
    double refusal = 0;
    if (count_first) {
      count = time_count_rows(db);
      refusal = refuse();
    } else {
      refusal = refuse();
      count = time_count_rows(db);
    }
    count_first = !count_first;
    if (!timed) return;
    refusals.push_back(refusal);
    counts.push_back(count);
    if (count > 0) ratios.push_back(refusal / count);
  });
  state.counters["documents"] = g->over_entries_documents;
  state.counters["ms"] = median(refusals);
  state.counters["baseline_ms"] = median(counts);
  if (!ratios.empty()) state.counters["ratio_to_baseline"] = median(ratios);
  state.counters["peak_MiB"] = static_cast<double>(peak_growth) / (1 << 20);
}
BENCHMARK(BM_RefuseOverEntryCapExport)->Unit(benchmark::kMillisecond);

// The large PDF member's pack, made once in a folder of its own, and the
// baseline's time.
struct LargePdf {
  fs::path pack;
  std::uint64_t bytes = 0;
  double baseline_ms = 0;
};
LargePdf* g_large = nullptr;
int g_large_mib = 250;

std::vector<std::uint8_t> large_pdf_bytes(std::uint64_t size) {
  // Text that does not repeat, as a scanned page's data does not.
  std::string text = "%PDF-1.7\n";
  text.reserve(static_cast<std::size_t>(size));
  std::uint64_t x = 88172645463325252ull;
  while (text.size() + 16 < size) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    text += std::to_string(x % 1'000'000'000'000'000ull);
    text += '\n';
  }
  text.resize(static_cast<std::size_t>(size) - 7, ' ');
  text += "\n%%EOF\n";
  return {text.begin(), text.end()};
}

LargePdf& large_pdf() {
  if (g_large != nullptr) return *g_large;
  g_large = new LargePdf;
  g_large->bytes = static_cast<std::uint64_t>(g_large_mib) << 20;
  const fs::path dir = g->dir / "large";
  fs::create_directories(dir);
  {
    const std::vector<std::uint8_t> pdf = large_pdf_bytes(g_large->bytes);
    Connection db = must(open_database_file((dir / "source.sqlite3").string()), "open large");
    const auto started = std::chrono::steady_clock::now();
    write_rows(db, dir / "source-docs", 1, [&](int) { return pdf; });
    g_large->baseline_ms = ms_since(started);
    g_large->pack = dir / "large.cvpack";
    must(write_atomic(platform::real_files(), db, g_large->pack,
                      must(build_pack_zip(db, std::vector<std::string>{"p1"}), "large pack").pack),
         "write large pack");
  }
  fs::remove_all(dir / "source-docs");
  fs::remove(dir / "source.sqlite3");
  return *g_large;
}

void BM_ImportLargePdfMember(benchmark::State& state) {
  LargePdf& large = large_pdf();
  const fs::path where = g->dir / "large";
  measure(
      state,
      [&](Connection& db) {
        auto summary = must(apply_import(db, platform::real_files(), where / "docs", large.pack, {}), "import");
        if (summary.pdfs_written != 1) die("large import", "the PDF is missing");
      },
      where);
  // Beside its own goal and baseline, not the book's.
  for (const char* key : {"documents", "baseline_cpu_ms", "cpu_ratio_to_baseline", "baseline_peak_MiB",
                          "peak_ratio_to_baseline", "documents_json_MiB"}) {
    state.counters.erase(key);
  }
  const double member_mib = static_cast<double>(large.bytes) / (1 << 20);
  const double peak_mib = state.counters["peak_MiB"];
  const double goal_mib = member_mib + 64;
  state.counters["member_MiB"] = member_mib;
  state.counters["goal_peak_MiB"] = goal_mib;
  state.counters["peak_ratio_to_goal"] = peak_mib / goal_mib;
  state.counters["baseline_ms"] = large.baseline_ms;
  state.counters["ratio_to_baseline"] = large.baseline_ms > 0 ? state.counters["ms"] / large.baseline_ms : 0;
  if (peak_mib > goal_mib) {
    std::fprintf(stderr, "pack_bench: a %.0f MiB PDF member took %.0f MiB to import, over its goal of %.0f MiB\n",
                 member_mib, peak_mib, goal_mib);
    g_large_over_goal = true;
  }
}
BENCHMARK(BM_ImportLargePdfMember)->Unit(benchmark::kMillisecond)->Iterations(1);

int documents_for(int argc, char** argv) {
  return bench::env_int("QV_BENCH_DOCUMENTS", bench::smoke_run(argc, argv) ? 200 : 10'000);
}

int large_pdf_mib_for(int argc, char** argv) {
  return bench::env_int("QV_BENCH_LARGE_PDF_MIB", bench::smoke_run(argc, argv) ? 16 : 250);
}

int over_entries_for(int argc, char** argv) {
  return bench::env_int("QV_BENCH_OVER_ENTRIES", bench::smoke_run(argc, argv) ? 262'200 : 300'000);
}

// The restored book against its source, every table: false on a
// difference, which is printed.
bool restored_tables_equal() {
  Connection source = must(open_database_file(g->source), "open source");
  Connection restored = must(open_database_file((g->dir / "target.sqlite3").string()), "open restored");
  const auto started = std::chrono::steady_clock::now();
  const std::optional<std::string> difference = testing::first_table_difference(source, restored);
  const double ms = ms_since(started);
  if (difference) {
    std::printf("pack_bench: the restored book differs from its source: %s\n", difference->c_str());
    return false;
  }
  std::printf("pack_bench: %d documents restored, tables equal (compared in %.0f ms)\n", g->documents, ms);
  return true;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  quorvane::prepare(quorvane::documents_for(argc, argv), quorvane::over_entries_for(argc, argv));
  quorvane::g_large_mib = quorvane::large_pdf_mib_for(argc, argv);
  const bool ran = quorvane::bench::run_benchmarks(argc, argv);
  const bool equal = !ran || !quorvane::g->imported || quorvane::restored_tables_equal();
  std::error_code ec;
  std::filesystem::remove_all(quorvane::g->dir, ec);
  return ran && equal && !quorvane::g_large_over_goal ? 0 : 1;
}
