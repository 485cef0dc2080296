// The checks of issued documents on a real database file and a real file.
//
// check_document_file of a PDF of QV_BENCH_PDF_MIB MiB (default 100, the
// largest accepted) that matches nothing and carries no reference, the
// check's slowest road: the file is read whole, hashed, looked up, searched
// for a reference, copied without its zero bytes and searched again. Its
// time is printed beside the bare work of reading the same file into memory
// and hashing it once, and its peak memory beside the file's size.
//
// The two lookups among QV_BENCH_DOCUMENTS issued documents (default
// 10,000, spread evenly over five profiles that each use the same numbers):
// a typed number and code (five candidates, a code derived for each) and a
// file's digest (one row). Each is printed beside a lookup of one document
// by its id, the cheapest read there is. Their query plans come first.
//
// Run with --benchmark_min_time below 0.1 (as CI does), the sizes shrink to
// 200 documents and 1 MiB unless the variables say otherwise.

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"
#include "checkdoc/check_code.h"
#include "checkdoc/check_file.h"
#include "checkdoc/check_typed.h"
#include "db/database.h"
#include "db/queries.h"
#include "db/settings.h"
#include "util/sha256.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

struct Sizes {
  int documents = 10'000;
  std::size_t pdf_bytes = std::size_t{100} << 20;
};

constexpr const char* kProfiles[] = {"p1", "p2", "p3", "p4", "p5"};

struct Fixture {
  fs::path dir;
  fs::path pdf;
  std::string db_path;
  Connection db;
  std::string number;        // a number every profile issued
  std::string code;          // the code of that number in the last profile
  std::string digest_of;     // a document whose stored bytes are looked up
  std::vector<std::uint8_t> stored_pdf;
  std::size_t pdf_bytes = 0;
};

Fixture* g = nullptr;

[[noreturn]] void die(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "checks_bench: %s: %s\n", what.c_str(), why.c_str());
  std::exit(1);
}

std::string text_of(const SqliteError& e) { return e.message; }
template <class E>
std::string text_of(const E& e) {
  return e.text();
}

template <class R>
auto must(R r, const std::string& what) {
  if (!r) die(what, text_of(r.error()));
  if constexpr (!std::is_void_v<typename R::value_type>) return std::move(r).value();
}

std::string number_text(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "INV-%05d", i);
  return buf;
}

std::vector<std::uint8_t> pdf_of(const std::string& profile, int i) {
  const std::string text = "%PDF-1.7\n% " + profile + " " + number_text(i) + "\n/Keywords (" +
                           format_check_ref(profile, number_text(i)) + ")\n%%EOF\n";
  return {text.begin(), text.end()};
}

void prepare(const Sizes& sizes) {
  g = new Fixture();
  // A folder of its own each run: a run killed earlier leaves its database
  // behind, and filling that one again would meet its rows.
  std::string tmpl = (fs::temp_directory_path() / "qv-checks-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) die("scratch folder", std::strerror(errno));
  g->dir = tmpl;
  g->db_path = (g->dir / "quorvane.sqlite3").string();
  g->pdf_bytes = sizes.pdf_bytes;
  {
    Connection db = must(open_database_file(g->db_path), "open");
    must(db.execute_batch("BEGIN"), "begin");
    const std::string layout = R"({"v":1,"grid_mm":5.0,"dir":"ltr","blocks":[],"check_code":true})";
    const int per_profile = sizes.documents / 5;
    for (const char* p : kProfiles) {
      must(db.execute("INSERT INTO profiles(id, display_name, legal_name, is_company, currency, due_days, paper, "
                      "number_style, date_style, created_at, updated_at) VALUES (?1, ?1, ?1, 1, 'EUR', 30, 'A4', "
                      "'comma_thousands_period_decimal', 'ymd', 1, 1)",
                      std::string(p)),
           "profile");
      must(db.execute("INSERT INTO doc_types(id, profile_id, name, prefix, next_number, purpose, layout_json, "
                      "created_at, updated_at) VALUES ('t-' || ?1, ?1, 'Invoice', 'INV-', 1, 'sales', ?2, 1, 1)",
                      std::string(p), layout),
           "type");
      std::array<std::uint8_t, 32> secret{};
      randombytes_buf(secret.data(), secret.size());
      std::string hex;
      for (const std::uint8_t b : secret) {
        static constexpr char kHex[] = "0123456789abcdef";
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
      }
      must(upsert_setting(db, std::string("check_code_secret.") + p, hex), "secret");
      for (int i = 1; i <= per_profile; ++i) {
        const std::vector<std::uint8_t> pdf = pdf_of(p, i);
        const std::string id = std::string(p) + "-" + std::to_string(i);
        must(db.execute("INSERT INTO documents(id, profile_id, type_id, number_text, status, party_json, currency, "
                        "issue_date, lines_json, layout_snapshot_json, pdf_sha256, pdf_path, created_at, "
                        "updated_at) VALUES (?1, ?2, 't-' || ?2, ?3, 'issued', '{\"name\":\"Client\"}', 'EUR', "
                        "'2026-01-05', '[]', ?4, ?5, '/nowhere.pdf', ?6, ?6)",
                        id, std::string(p), number_text(i), layout, sha256_hex(pdf), i),
             "document");
        must(db.execute("INSERT INTO document_pdfs(document_id, pdf_blob) VALUES (?1, ?2)", id, SqlBlob{pdf}), "pdf");
      }
    }
    must(db.execute_batch("COMMIT"), "commit");
  }
  g->db = must(open_database_file(g->db_path), "reopen");
  const int middle = std::max(1, sizes.documents / 10);
  g->number = number_text(middle);
  const CheckSecret secret = *must(read_check_code_secret(g->db, "p5"), "secret");
  g->code = derive_check_code(secret, g->number, "2026-01-05", "Client");
  g->stored_pdf = pdf_of("p3", middle);

  // A PDF that matches nothing and carries no reference: unidentified.
  g->pdf = g->dir / "large.pdf";
  std::ofstream out(g->pdf, std::ios::binary);
  std::vector<char> block(1 << 20, 'x');
  std::memcpy(block.data(), "%PDF-1.7\n", 9);
  for (std::size_t done = 0; done < sizes.pdf_bytes; done += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), sizes.pdf_bytes - done)));
    block[0] = 'y';
  }
}

void print_plans() {
  const std::string select(kCheckCandidateSelect);
  const std::pair<const char*, std::string> lookups[] = {
      {"typed number", select + std::string(kCheckCandidatesByNumber)},
      {"file digest", select + std::string(row_sql::kCheckedByDigest)},
  };
  for (const auto& [name, sql] : lookups) {
    std::printf("query plan of the %s lookup:\n", name);
    Statement stmt = must(g->db.prepare("EXPLAIN QUERY PLAN " + sql), "plan");
    while (must(stmt.step(), "plan step")) std::printf("  %s\n", must(stmt.read_text(3), "plan text").c_str());
  }
}

// The bare lookup of one document by its primary key.
double id_lookup_ns() {
  Statement stmt = must(g->db.prepare(std::string(kCheckCandidateSelect) + " WHERE d.id = ?1"), "by id");
  constexpr int kRounds = 2000;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    auto row = query_one_row(stmt, map_check_candidate_row, "p3-1");
    if (!row || !*row) die("by id", "no row");
  }
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count() / kRounds;
}

void BM_CheckTypedCode(benchmark::State& state) {
  const double baseline = id_lookup_ns();
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto r = must(check_document_code_body(g->db, g->number, g->code), "code check");
    if (r.verdict != CodeCheckResult::Verdict::match) die("code check", "no match");
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count() /
                    static_cast<double>(state.iterations());
  state.counters["id_lookup_ns"] = baseline;
  state.counters["ratio_to_id_lookup"] = ns / baseline;
}
BENCHMARK(BM_CheckTypedCode)->Unit(benchmark::kMicrosecond);

void BM_CheckFileDigest(benchmark::State& state) {
  const double baseline = id_lookup_ns();
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto r = must(check_document_file_body(g->db, g->stored_pdf), "file check");
    if (r.verdict != FileCheckResult::Verdict::issued) die("file check", "not found");
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - started).count() /
                    static_cast<double>(state.iterations());
  state.counters["id_lookup_ns"] = baseline;
  state.counters["ratio_to_id_lookup"] = ns / baseline;
}
BENCHMARK(BM_CheckFileDigest)->Unit(benchmark::kMicrosecond);

// The process's resident high-water mark in bytes, reset by reset_peak.
std::uint64_t peak_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}
std::uint64_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10) * 1024;
  }
  return 0;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Reading the file into memory and hashing it once: the least any check of
// the whole file can do.
double bare_read_and_hash_ms() {
  const auto started = std::chrono::steady_clock::now();
  std::ifstream in(g->pdf, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Sha256Digest digest = sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  benchmark::DoNotOptimize(digest);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void BM_CheckDocumentFileLarge(benchmark::State& state) {
  const double baseline_ms = bare_read_and_hash_ms();
  std::uint64_t peak_growth = 0;
  double total_ms = 0;
  for (auto _ : state) {
    const std::uint64_t before = resident_bytes();
    reset_peak();
    const auto started = std::chrono::steady_clock::now();
    auto bytes = read_pdf_for_check(platform::real_files(), g->pdf);
    if (!bytes) die("read", bytes.error().text());
    auto r = must(check_document_file_body(g->db, std::move(bytes).value()), "file check");
    if (r.verdict != FileCheckResult::Verdict::unidentified) die("file check", "identified");
    total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    const std::uint64_t peak = peak_bytes();
    peak_growth = std::max(peak_growth, peak > before ? peak - before : 0);
  }
  const double ms = total_ms / static_cast<double>(state.iterations());
  state.counters["file_MiB"] = static_cast<double>(g->pdf_bytes) / (1 << 20);
  state.counters["bare_read_hash_ms"] = baseline_ms;
  state.counters["ratio_to_bare"] = baseline_ms > 0 ? ms / baseline_ms : 0;
  state.counters["peak_MiB"] = static_cast<double>(peak_growth) / (1 << 20);
  state.counters["peak_per_file_size"] = static_cast<double>(peak_growth) / static_cast<double>(g->pdf_bytes);
}
BENCHMARK(BM_CheckDocumentFileLarge)->Unit(benchmark::kMillisecond)->Iterations(3);

Sizes sizes_for(int argc, char** argv) {
  Sizes s;
  const bool ci = bench::smoke_run(argc, argv);
  s.documents = std::max(5, bench::env_int("QV_BENCH_DOCUMENTS", ci ? 200 : 10'000));
  s.pdf_bytes = static_cast<std::size_t>(bench::env_int("QV_BENCH_PDF_MIB", ci ? 1 : 100)) << 20;
  return s;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  quorvane::prepare(quorvane::sizes_for(argc, argv));
  quorvane::print_plans();
  if (!quorvane::bench::run_benchmarks(argc, argv)) return 1;
  std::error_code ec;
  std::filesystem::remove_all(quorvane::g->dir, ec);
  return 0;
}
