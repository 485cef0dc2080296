// The document and payment reads on a real database file of realistic size:
// listing a profile's documents with what the list needs (each document's
// stored totals, its payment sum and its credited total, from which its
// derived status comes), reading one document's payments, allocating the
// next number while many numbers exist, and opening the file.
//
// The fixture has QV_BENCH_DOCUMENTS documents (default 10,000), a fifth as
// many parties and twice as many payments, spread over five profiles: one
// holds half of the documents and one a twentieth, so the two list figures
// show whether the cost per listed document stays the same when the list
// grows tenfold. Run with --benchmark_min_time below 0.1 (as CI does), the
// fixture shrinks to 500 documents unless QV_BENCH_DOCUMENTS says otherwise.
//
// Before the figures, the query plans of these paths are printed twice:
// without the access indexes that opening adds, and with them.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/indexes.h"
#include "db/payments.h"
#include "db/queries.h"
#include "model/builtin_layouts.h"
#include "model/document.h"
#include "numbering/numbering.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

struct Sizes {
  int documents = 10'000;
  int parties() const { return documents / 5; }
  int payments() const { return documents * 2; }
};

// Profile i holds share[i] of the documents.
constexpr const char* kProfiles[] = {"big", "mid1", "mid2", "mid3", "small"};
constexpr double kShare[] = {0.50, 0.15, 0.15, 0.15, 0.05};

struct Fixture {
  fs::path dir;
  std::string path;
  std::vector<std::string> paid_documents;  // issued sales documents that have payments
  std::string draft_to_number;              // a draft of "big" for the allocation
  int big_count = 0;
  int small_count = 0;
};

Fixture* g_fixture = nullptr;

[[noreturn]] void die(const std::string& what, const DbError& e) {
  std::fprintf(stderr, "db_documents_bench: %s: %s\n", what.c_str(), e.text().c_str());
  std::exit(1);
}

template <class T>
T must(DbResult<T> r, const std::string& what) {
  if (!r) die(what, r.error());
  return std::move(r).value();
}

void must(DbResult<void> r, const std::string& what) {
  if (!r) die(what, r.error());
}

template <class T>
T must(SqlResult<T> r, const std::string& what) {
  if (!r) die(what, DbError(r.error()));
  return std::move(r).value();
}

void must(SqlResult<void> r, const std::string& what) {
  if (!r) die(what, DbError(r.error()));
}

std::int64_t int_of(Connection& db, const std::string& sql) {
  Statement stmt = must(db.prepare(sql), sql);
  if (!must(stmt.step(), sql)) die(sql, DbError::not_found());
  return must(stmt.read_i64(0), sql);
}

std::string id_of(const char* kind, int i) { return std::string(kind) + "-" + std::to_string(i); }

// A small deterministic generator, so every run builds the same file.
struct Lcg {
  std::uint64_t s = 0x9e3779b97f4a7c15ull;
  std::uint32_t next(std::uint32_t n) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>((s >> 33) % n);
  }
};

std::string date_of(int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "2025-%02d-%02d", 1 + (day / 28) % 12, 1 + day % 28);
  return buf;
}

void build(Fixture& f, const Sizes& sizes) {
  const auto started = std::chrono::steady_clock::now();
  Connection db = must(open_database_file(f.path), "open new file");
  Transaction tx = must(Transaction::begin(db), "begin");
  Lcg rng;

  for (const char* p : kProfiles) {
    must(db.execute("INSERT INTO profiles(id, display_name, legal_name, is_company, currency, "
                    "due_days, paper, created_at, updated_at) VALUES (?1, ?1, ?1, 1, 'EUR', 30, "
                    "'A4', 1, 1)",
                    p),
         "profile");
    for (const char* kind : {"inv", "cn"}) {
      must(db.execute("INSERT INTO doc_types(id, profile_id, name, prefix, next_number, pad, "
                      "purpose, layout_json, "
                      "created_at, updated_at) VALUES (?1, ?2, ?1, ?3, 1, 5, ?4, '{}', 1, 1)",
                      std::string(kind) + "-" + p, p, std::string(kind) == "inv" ? "INV-" : "CN-",
                      std::string(kind) == "inv" ? "sales" : "credit"),
           "type");
    }
  }

  // Parties, each profile with its share.
  std::vector<std::vector<std::string>> parties(std::size(kProfiles));
  for (int i = 0; i < sizes.parties(); ++i) {
    const std::size_t p = i % std::size(kProfiles);
    const std::string id = id_of("party", i);
    must(db.execute("INSERT INTO counterparties(id, profile_id, name, address, created_at, "
                    "updated_at) VALUES (?1, ?2, ?3, '{}', 1, 1)",
                    id, kProfiles[p], "Customer " + std::to_string(i)),
         "party");
    parties[p].push_back(id);
  }

  Document base{};
  base.issuer = IssuerSnap{.display_name = "Acme",
                           .legal_name = "Acme Ltd",
                           .address = "1 Quay\nPort",
                           .tax_id = "FR12",
                           .payment_note = "IBAN FR76 0000 0000"};
  base.layout = build_builtin_layout(BuiltinType::invoice, Paper::A4);
  base.currency = "EUR";
  for (int k = 0; k < 4; ++k) {
    base.lines.push_back(Line{.id = "l" + std::to_string(k),
                              .description = "Consulting, phase " + std::to_string(k),
                              .qty = 100 + k * 25,
                              .unit = "h",
                              .unit_price = 1'250'000,
                              .tax_rate = 20'000});
  }

  // Documents in creation order, profile by profile share.
  std::vector<std::vector<std::string>> sales(std::size(kProfiles));
  int number[std::size(kProfiles)] = {};
  int cn_number[std::size(kProfiles)] = {};
  for (int i = 0; i < sizes.documents; ++i) {
    const double u = (i + 0.5) / sizes.documents;
    std::size_t p = 0;
    for (double acc = kShare[0]; u > acc && p + 1 < std::size(kProfiles); acc += kShare[++p]) {
    }
    if (p == 0) ++f.big_count;
    if (p + 1 == std::size(kProfiles)) ++f.small_count;
    const std::string profile = kProfiles[p];
    Document d = base;
    d.id = id_of("doc", i);
    d.profile_id = profile;
    d.issue_date = date_of(i);
    d.due_date = date_of(i + 30);
    d.party.name = parties[p].empty() ? "Walk-in" : "Customer " + std::to_string(rng.next(1000));
    const std::optional<std::string> party =
        parties[p].empty() ? std::nullopt
                           : std::optional<std::string>(parties[p][rng.next(parties[p].size())]);
    const std::uint32_t roll = rng.next(100);
    std::optional<Totals> totals;
    if (roll < 10 && !sales[p].empty()) {  // an issued credit note against an earlier invoice
      d.doc_type_id = "cn-" + profile;
      d.status = Status::issued;
      d.number_text = "CN-" + std::to_string(++cn_number[p]);
      d.original_doc_id = sales[p][rng.next(sales[p].size())];
      totals = Totals{.net = 1000, .tax = 200, .gross = 1200};
    } else {
      d.doc_type_id = "inv-" + profile;
      if (roll < 25) {
        d.status = Status::draft;
      } else {
        d.status = roll < 30 ? Status::void_ : (roll < 60 ? Status::sent : Status::issued);
        char text[32];
        std::snprintf(text, sizeof text, "INV-%05d", ++number[p]);
        d.number_text = text;
        totals = Totals{.net = 50'000, .tax = 10'000, .gross = 60'000};
        if (d.status != Status::void_) sales[p].push_back(d.id);
      }
    }
    must(insert_document_row(db, d, party, 1'700'000'000 + i), "document");
    if (totals) must(update_document_totals_json(db, d.id, *totals), "totals");
  }
  // The counters continue after the numbers given.
  for (std::size_t p = 0; p < std::size(kProfiles); ++p) {
    must(db.execute("UPDATE doc_types SET next_number = ?1 WHERE id = ?2", number[p] + 1,
                    std::string("inv-") + kProfiles[p]),
         "counter");
  }

  int payments = 0;
  for (int i = 0; i < sizes.payments(); ++i) {
    const std::size_t p = rng.next(100) < 50 ? 0 : 1 + rng.next(std::size(kProfiles) - 1);
    if (sales[p].empty()) continue;
    ++payments;
    const std::string& doc = sales[p][rng.next(sales[p].size())];
    must(insert_payment_row(db,
                            Payment{.id = id_of("pay", i),
                                    .document_id = doc,
                                    .date = date_of(i % 300),
                                    .amount = 1000 + rng.next(20'000),
                                    .method = "bank",
                                    .reference = "ref"},
                            1'700'000'000),
         "payment");
  }
  for (const auto& doc : sales[0]) {
    if (f.paid_documents.size() < 256) f.paid_documents.push_back(doc);
  }
  Document draft = base;
  draft.id = "draft-to-number";
  draft.profile_id = "big";
  draft.doc_type_id = "inv-big";
  draft.issue_date = "2025-12-31";
  must(insert_document_row(db, draft, std::nullopt, 1'800'000'000), "draft");
  f.draft_to_number = draft.id;
  must(tx.commit(), "commit");

  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "fixture: %d documents (%d in \"big\", %d in \"small\"), %d parties, %d payments, built in "
      "%.2f s\n",
      sizes.documents, f.big_count, f.small_count, sizes.parties(), payments, secs);
}

// ---------------------------------------------------------------------------
// Query plans

struct PlanPath {
  const char* name;
  std::string sql;
};

std::vector<PlanPath> plan_paths() {
  return {
      {"documents of a profile",
       std::string(kDocumentSelect) + " WHERE d.profile_id = ?1 ORDER BY d.created_at, d.rowid"},
      {"totals of a document", "SELECT totals_json FROM documents WHERE id = ?1"},
      {"totals of a profile's documents", std::string(kBalanceDocumentsSelect)},
      {"payments of a profile's documents", std::string(kBalancePaymentsSelect)},
      {"credit notes of a profile's documents", std::string(kBalanceCreditNotesSelect)},
      {"payment amounts of a document", "SELECT amount_minor FROM payments WHERE document_id = ?1 ORDER BY paid_on, id"},
      {"credit notes of a document",
       "SELECT id FROM documents WHERE original_doc_id = ?1 AND status IN ('issued', 'sent')"},
      {"payments of a document", "SELECT " + std::string(kPaymentColumns) +
                                     " FROM payments WHERE document_id = ?1 ORDER BY paid_on"},
      {"allocation: document row", std::string(row_sql::kDocumentType)},
      {"allocation: type row", std::string(row_sql::kTypeNumbering)},
      {"allocation: number in use", std::string(row_sql::kNumberTaken)},
      {"allocation: document update",
       "UPDATE documents SET number = ?1, number_text = ?2, updated_at = ?3 WHERE id = ?4"},
      {"allocation: type update",
       "UPDATE doc_types SET next_number = ?1, last_alloc_year = ?2, updated_at = ?3 WHERE id = "
       "?4"},
      {"draft delete: payments pointing at it (foreign key)",
       "SELECT 1 FROM payments WHERE document_id = ?1"},
  };
}

void print_plans(Connection& db, const char* heading) {
  std::printf("\nquery plans %s:\n", heading);
  for (const auto& path : plan_paths()) {
    auto stmt = db.prepare("EXPLAIN QUERY PLAN " + path.sql);
    if (!stmt) die(path.name, DbError(stmt.error()));
    std::printf("  %s\n", path.name);
    for (;;) {
      auto row = stmt->step();
      if (!row) die(path.name, DbError(row.error()));
      if (!*row) break;
      auto text = stmt->read_text(3);
      const std::string detail = text ? *text : std::string("?");
      const bool scan = detail.starts_with("SCAN") && detail.find("USING") == std::string::npos;
      std::printf("    %s%s\n", detail.c_str(), scan ? "   <-- full scan" : "");
    }
  }
}

void prepare_fixture(const Sizes& sizes) {
  static Fixture f;
  std::string tmpl = (fs::temp_directory_path() / "qv-docs-bench-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  f.dir = tmpl;
  f.path = (f.dir / "quorvane.sqlite3").string();
  build(f, sizes);

  Connection db = must(open_database_file(f.path), "open");
  for (const auto& index : access_indexes()) {
    must(db.execute("DROP INDEX " + std::string(index.name)), "drop index");
  }
  must(db.execute("ANALYZE"), "analyze");
  print_plans(db, "without the access indexes");
  const auto started = std::chrono::steady_clock::now();
  must(ensure_access_indexes(db), "indexes");
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  must(db.execute("ANALYZE"), "analyze");
  print_plans(db, "with the access indexes");
  std::printf("\nmaking the access indexes on this file once: %.1f ms\n\n", ms);
  std::fflush(stdout);
  g_fixture = &f;
}

// ---------------------------------------------------------------------------
// Benchmarks

// What the document list reads: every document of the profile and, in one
// read for the whole profile, each one's stored totals, payment amounts and
// credits, from which its derived status and shown total come.
void list_documents(Connection& db, const char* profile, std::size_t& rows) {
  const std::vector<Document> docs = must(select_documents_by_profile(db, profile), "list");
  const auto amounts = must(select_balance_amounts_by_profile(db, profile), "amounts");
  rows = docs.size();
  for (const auto& doc : docs) {
    const BalanceFigures figures = balance_figures(amounts.at(doc.id)).value();
    auto derived = derive_document_status(doc, figures, "2025-06-30");
    benchmark::DoNotOptimize(derived);
  }
}

// The baseline: the same figures read one document at a time, three or
// more statements per document, as the list once did.
void list_documents_one_by_one(Connection& db, const char* profile, std::size_t& rows) {
  const std::vector<Document> docs = must(select_documents_by_profile(db, profile), "list");
  rows = docs.size();
  for (const auto& doc : docs) {
    const BalanceFigures figures = balance_figures(must(select_balance_amounts(db, doc.id), "amounts")).value();
    auto derived = derive_document_status(doc, figures, "2025-06-30");
    benchmark::DoNotOptimize(derived);
  }
}

using ListFn = void (*)(Connection&, const char*, std::size_t&);

// Each read runs on its own, as the access functions do when the caller
// holds no transaction.
void BM_ListDocumentsOfAProfile(benchmark::State& state, const char* profile, ListFn list) {
  Connection db = must(open_database_file(g_fixture->path), "open");
  std::size_t rows = 0;
  for (auto _ : state) list(db, profile, rows);
  state.counters["documents"] = static_cast<double>(rows);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}
BENCHMARK_CAPTURE(BM_ListDocumentsOfAProfile, big, "big", list_documents)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListDocumentsOfAProfile, small, "small", list_documents)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListDocumentsOfAProfile, big_one_by_one, "big", list_documents_one_by_one)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListDocumentsOfAProfile, small_one_by_one, "small", list_documents_one_by_one)
    ->Unit(benchmark::kMillisecond);

// The same reads inside one savepoint (one read transaction), as a caller
// that lists under the database lock can hold: the file's locks are taken
// once instead of once per statement.
void BM_ListDocumentsInOneTransaction(benchmark::State& state, const char* profile, ListFn list) {
  Connection db = must(open_database_file(g_fixture->path), "open");
  std::size_t rows = 0;
  for (auto _ : state) {
    Savepoint sp = must(Savepoint::open(db), "savepoint");
    list(db, profile, rows);
    must(sp.release(), "release");
  }
  state.counters["documents"] = static_cast<double>(rows);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows));
}
BENCHMARK_CAPTURE(BM_ListDocumentsInOneTransaction, big, "big", list_documents)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListDocumentsInOneTransaction, small, "small", list_documents)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListDocumentsInOneTransaction, big_one_by_one, "big", list_documents_one_by_one)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ListDocumentsInOneTransaction, small_one_by_one, "small", list_documents_one_by_one)
    ->Unit(benchmark::kMillisecond);

void BM_PaymentsOfADocument(benchmark::State& state) {
  Connection db = must(open_database_file(g_fixture->path), "open");
  std::size_t k = 0;
  std::size_t payments = 0;
  for (auto _ : state) {
    const auto& doc = g_fixture->paid_documents[k++ % g_fixture->paid_documents.size()];
    payments += must(select_payments_by_document(db, doc), "payments").size();
  }
  state.counters["payments_per_read"] =
      static_cast<double>(payments) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaymentsOfADocument)->Unit(benchmark::kMicrosecond);

// One allocation per iteration inside a transaction that is then rolled
// back, so that every iteration numbers the same draft against the same
// thousands of numbers in use. (Issuing commits instead, which adds one
// sync of the write-ahead log.)
void BM_AllocateNextNumber(benchmark::State& state) {
  Connection db = must(open_database_file(g_fixture->path), "open");
  for (auto _ : state) {
    Transaction tx = must(Transaction::begin(db), "begin");
    auto a =
        must(allocate_document_number(db, g_fixture->draft_to_number, "2025-12-31"), "allocate");
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_AllocateNextNumber)->Unit(benchmark::kMicrosecond);

// The same when the counter lags behind: the walk passes 100 numbers in use.
void BM_AllocateWalkingPastHundredNumbers(benchmark::State& state) {
  Connection db = must(open_database_file(g_fixture->path), "open");
  const std::int64_t next = int_of(db, "SELECT next_number FROM doc_types WHERE id = 'inv-big'");
  const std::int64_t lag = std::min<std::int64_t>(100, next - 1);
  for (auto _ : state) {
    Transaction tx = must(Transaction::begin(db), "begin");
    must(db.execute("UPDATE doc_types SET next_number = ?1 WHERE id = 'inv-big'", next - lag),
         "lag");
    auto a =
        must(allocate_document_number(db, g_fixture->draft_to_number, "2025-12-31"), "allocate");
    benchmark::DoNotOptimize(a);
  }
  state.counters["numbers_passed"] = static_cast<double>(lag);
}
BENCHMARK(BM_AllocateWalkingPastHundredNumbers)->Unit(benchmark::kMicrosecond);

void BM_OpenFile(benchmark::State& state) {
  for (auto _ : state) {
    auto db = open_database_file(g_fixture->path);
    if (!db) die("open", db.error());
  }
}
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond);

// Keeps each run's CPU time per iteration (in milliseconds, the unit of
// the list benchmarks) so that main can print the list's
// figures beside their one-by-one baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const std::string name = r.benchmark_name();
      const double t = r.GetAdjustedCPUTime();
      auto it = times.find(name);
      if (it == times.end() || t < it->second) times[name] = t;
    }
  }
  std::map<std::string, double> times;
};

void print_list_ratios(std::map<std::string, double>& t) {
  for (const char* group : {"BM_ListDocumentsOfAProfile", "BM_ListDocumentsInOneTransaction"}) {
    for (const char* profile : {"big", "small"}) {
      const std::string now = std::string(group) + "/" + profile;
      const std::string before = now + "_one_by_one";
      if (!t.count(now) || !t.count(before)) continue;
      std::printf("%s: %.3f ms vs %.3f ms one document at a time (CPU): ratio %.2f\n", now.c_str(),
                  t[now], t[before], t[now] / t[before]);
    }
  }
}

Sizes sizes_for(int argc, char** argv) {
  Sizes s;
  if (bench::smoke_run(argc, argv)) s.documents = 500;
  if (const char* env = std::getenv("QV_BENCH_DOCUMENTS")) {
    int n = 0;
    const auto r = std::from_chars(env, env + std::strlen(env), n);
    if (r.ec == std::errc() && n >= 50) s.documents = n;
  }
  return s;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  quorvane::prepare_fixture(quorvane::sizes_for(argc, argv));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quorvane::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  quorvane::print_list_ratios(reporter.times);
  std::error_code ec;
  std::filesystem::remove_all(quorvane::g_fixture->dir, ec);
  return 0;
}
