// Lists, summaries and reports of a profile as it grows: 1,000, 10,000 and
// 100,000 documents, each figure printed beside a bare SQL baseline over
// the same rows, taken in the same run.
//
// A profile is seeded from three documents issued for real (two invoices
// and a credit note, with their lines, layouts, snapshots and PDFs): their
// rows are copied in SQL with new ids, numbers and dates, a small PDF each,
// a hundred documents a month from January 2000 on, so that a month holds
// the same documents at every size. Almost every invoice is paid in full;
// the open ones are fifty of the party whose statement is measured and one
// in a thousand of the others; one in 53 is void, one in 97 a credit note.
//
// Printed per size: home_summary against the bare aggregate of the same
// rows (goal at 100,000: at most 5 times), and home_overview's figures and
// first page beside the same; a search's first page against a bare read
// of its rows; list_document_rows and, up to
// 10,000, list_documents against a bare read of their columns; a month's
// range summary, register and a 50-document statement against a bare read
// of their rows; a payment recorded and deleted against the same rows
// written in bare SQL (both keep the balances and the home figures). At the
// end, a payment at the largest size against the same at 1,000 (tracked,
// not a goal), each month's report at 100,000 against the same at 10,000
// (goal: at most 3 times); home_overview's first page at the
// largest size against the same at 1,000 (goal at 100,000: at most twice),
// its figures (goal: 300 ms) and the search's first page (goal: 100 ms);
// home's open list, with every payment taken away so that nearly the whole
// book is open, its first and its last page at the largest size against
// the same at 1,000 (goal at 100,000: at most 3 times).
//
// The list's indexes ordered anew for a new system locale (tracked, not a
// goal).
//
// The records screen sorted by each column each way, its first and its
// last page (the slowest of them), beside a bare read of a first page, and
// at the end the largest size against 1,000 (goal at 100,000: at most 3
// times, and 200 ms).
//
// The records screen searched for two letters (a pair one document in ten
// holds in its reference, and one no document holds) and filtered by a
// status no document has, each its first page with its count beside a
// bare read of a first page, and at the end the largest size against
// 1,000 (goal at 100,000: at most 3 times), printed with the load; the
// index of short searches brought up to date for the whole book once
// (tracked, not a goal).
//
// Full run: `profile_scale_bench` (sizes from QV_SCALE_SIZES, default
// "1000,10000,100000"). With a tiny --benchmark_min_time (as CI runs it):
// 1,000 documents, one run each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "commands/command_dates.h"
#include "commands/draft_commands.h"
#include "commands/home_summary.h"
#include "commands/list_page_commands.h"
#include "commands/payment_commands.h"
#include "commands/report_commands.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/list_sql.h"
#include "db/profiles.h"
#include "db/short_search.h"
#include "db/types.h"
#include "pdfstore/issue.h"
#include "pdfstore/reports.h"
#include "render/world.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProfile = "scale000-0000-4000-8000-000000000000";
constexpr std::string_view kMonthFrom = "2000-06-01";
constexpr std::string_view kMonthTo = "2000-06-30";

struct Settings {
  std::vector<int> sizes{1000, 10000, 100000};
  int runs = 5;
  int full_list_limit = 10000;  // list_documents decodes every whole document
};
Settings g_settings;

using bench::median_of;
using bench::ms_since;

template <class R>
void must(const R& r, const char* what) {
  if (!r) {
    std::string why;
    if constexpr (requires { r.error().text(); }) why = r.error().text();
    std::fprintf(stderr, "bench set-up failed: %s: %s\n", what, why.c_str());
    std::abort();
  }
}

// A profile of `size` documents in a database of its own.
class ScaleProfile {
 public:
  explicit ScaleProfile(int size) {
    db_ = open_database_file(dir_.file("quorvane.sqlite3")).value();
    Profile p;
    p.id = std::string(kProfile);
    p.display_name = "Acme Trading";
    p.legal_name = "Acme Trading GmbH";
    p.currency = "EUR";
    p.address.line1 = "Hauptstrasse 1";
    p.address.city = "Berlin";
    must(create_profile_with_defaults(db_, p, "en"), "profile");
    must(db_.execute_batch("INSERT INTO counterparties(id,profile_id,name,address,created_at,updated_at) VALUES"
                           "('c1','" + std::string(kProfile) + "','Globex','{}',1,1),"
                           "('c2','" + std::string(kProfile) + "','Initech','{}',1,1)"),
         "parties");
    auto types = select_doc_types_by_profile(db_, kProfile, false);
    must(types, "types");
    for (const DocType& t : types.value()) {
      if (t.purpose == Purpose::sales && t.number_prefix.starts_with("INV") && invoice_.id.empty()) invoice_ = t;
      if (t.purpose == Purpose::credit && credit_.id.empty()) credit_ = t;
    }
    issue_seed("seed-inv", invoice_, "c2", "Initech", 6);
    issue_seed("seed-inv-c1", invoice_, "c1", "Globex", 3);
    issue_seed("seed-cn", credit_, "c2", "Initech", 1);
    copy_seeds(size);
  }

  Connection& db() { return db_; }
  ReportEnv env() { return ReportEnv{.files = platform::real_files(), .world = *world_, .today = "2100-01-01"}; }
  fs::path docs() const { return dir_.path() / "docs"; }

 private:
  void issue_seed(const std::string& id, const DocType& type, const std::string& party, const std::string& name,
                  int lines) {
    Document d;
    d.id = id;
    d.profile_id = std::string(kProfile);
    d.doc_type_id = type.id;
    d.party.name = name;
    d.party.address = "5 Side Road\nSpringfield";
    d.issue_date = "2000-01-01";
    d.due_date = "2000-01-15";
    d.currency = "EUR";
    d.layout = type.layout;
    d.notes = "Thank you for your business.";
    for (int r = 1; r <= lines; ++r) {
      Line l;
      l.id = std::to_string(r);
      l.description = "Consulting service line " + l.id;
      l.qty = 100 * r;
      l.unit_price = 12500 + r;
      l.tax_rate = 19000;
      d.lines.push_back(l);
    }
    must(save_draft_row(db_, d, party), "draft");
    PdfStoreEnv env{.files = platform::real_files(), .world = *world_};
    must(issue_draft_document(db_, env, docs(), id), "issue");
  }

  // The copies: one statement for the documents, one for the payments.
  void copy_seeds(int size) {
    must(db_.execute_batch("BEGIN"), "begin");
    must(db_.execute(
             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1), "
             "k AS (SELECT i, CASE WHEN i % 97 = 96 THEN 'seed-cn' WHEN i % (?1 / 50) = 0 THEN 'seed-inv-c1' "
             "ELSE 'seed-inv' END AS seed, date('2000-01-01', '+' || (i / 100) || ' months', "
             "'+' || (i % 28) || ' days') AS day FROM n) "
             "INSERT INTO documents(id, profile_id, type_id, number, number_text, status, imported_duplicate, "
             "party_id, party_json, issuer_json, currency, issue_date, supply_date, due_date, reference, notes, "
             "lines_json, totals_json, layout_snapshot_json, original_doc_id, pdf_sha256, pdf_path, "
             "issued_at, recurring_source_id, created_at, updated_at) "
             "SELECT printf('doc-%07d', k.i), s.profile_id, s.type_id, k.i + 1, "
             "CASE WHEN k.seed = 'seed-cn' THEN 'CN-' ELSE 'INV-' END || printf('%07d', k.i + 1), "
             "CASE WHEN k.i % 53 = 52 AND k.seed = 'seed-inv' THEN 'void' ELSE 'issued' END, 0, s.party_id, "
             "s.party_json, s.issuer_json, s.currency, k.day, NULL, date(k.day, '+14 days'), "
             "CASE WHEN k.i % 10 = 3 THEN 'Order QZ ' || k.i ELSE s.reference END, s.notes, "
             "s.lines_json, s.totals_json, s.layout_snapshot_json, NULL, "
             "lower(hex(randomblob(32))), '/nowhere/' || printf('doc-%07d', k.i) || '.pdf', 1700000000 + k.i, NULL, "
             "1700000000 + k.i, 1700000000 + k.i FROM k JOIN documents s ON s.id = k.seed",
             size),
         "copies");
    must(db_.execute(
             "INSERT INTO payments(id, document_id, paid_on, amount_minor, method, reference, created_at) "
             "SELECT 'pay-' || d.id, d.id, d.issue_date, json_extract(d.totals_json, '$.gross'), 'bank', NULL, "
             "d.created_at FROM documents d WHERE d.id LIKE 'doc-%' AND d.party_id = 'c2' "
             "AND d.type_id = ?1 AND d.number % 1000 <> 500",
             invoice_.id),
         "payments");
    must(db_.execute_batch("INSERT INTO document_pdfs(document_id, pdf_blob) SELECT id, randomblob(2048) FROM "
                           "documents WHERE id LIKE 'doc-%'; DELETE FROM documents WHERE id LIKE 'seed-%'; COMMIT"),
         "commit");
  }

  // Declared first, so that the database closes before its folder goes.
  bench::ScratchDir dir_{"qv-scale-bench-"};
  Connection db_;
  DocType invoice_, credit_;
  std::shared_ptr<TypesettingWorld> world_ = new_typst_world();
};

// Steps every row of `sql` (bound to the profile and the given texts),
// reading each column, and answers the rows seen.
std::int64_t bare_read(Connection& db, const std::string& sql, const std::vector<std::string>& texts) {
  auto stmt = db.prepare(sql);
  must(stmt, "bare prepare");
  for (std::size_t i = 0; i < texts.size(); ++i) must(stmt->bind(static_cast<int>(i) + 1, texts[i]), "bind");
  std::int64_t rows = 0;
  for (;;) {
    auto row = stmt->step();
    must(row, "bare step");
    if (!*row) return rows;
    ++rows;
    for (int c = 0; c < stmt->column_count(); ++c) {
      if (stmt->column_kind(c) == ValueKind::Text) benchmark::DoNotOptimize(stmt->read_text(c));
      if (stmt->column_kind(c) == ValueKind::Integer) benchmark::DoNotOptimize(stmt->read_i64(c));
    }
  }
}

double median_ms(const std::function<void()>& work) {
  std::vector<double> times;
  for (int r = 0; r < g_settings.runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    times.push_back(ms_since(t0));
  }
  return median_of(times);
}

struct Figure {
  double whole = 0, bare = 0;
};
// Per size, per measure.
std::map<int, std::map<std::string, Figure>> g_figures;

const std::string kP(kProfile);
// The rows a screen's first page shows.
constexpr std::uint32_t kFirstPage = 50;
const std::string kFromText(kMonthFrom), kToText(kMonthTo);

void measure(int size) {
  ScaleProfile p(size);
  Connection& db = p.db();
  auto& f = g_figures[size];
  const CommandDay day{.date = "2100-01-01", .month = "2100-01"};

  f["home_summary"].whole = median_ms([&] { must(home_summary_body(db, kP, day), "home"); });
  f["home_summary"].bare = median_ms([&] {
    bare_read(db,
              "SELECT d.currency, SUM(json_extract(d.totals_json, '$.gross')) FROM documents d "
              "JOIN doc_types t ON t.id = d.type_id WHERE d.profile_id = ?1 AND d.status IN ('issued', 'sent') "
              "AND t.purpose IN ('sales', 'credit') GROUP BY d.currency",
              {kP});
    bare_read(db,
              "SELECT d.currency, SUM(p.amount_minor) FROM documents d JOIN payments p ON p.document_id = d.id "
              "WHERE d.profile_id = ?1 GROUP BY d.currency",
              {kP});
  });

  // What the home screen waits for: its figures alone, and with its first
  // page of open documents; and a search's first page, a party fifty
  // documents hold at every size. Their goals are printed at the end.
  f["home_overview (figures)"].whole = median_ms([&] { must(home_overview_body(db, kP, day, 0), "home figures"); });
  f["home_overview (figures)"].bare = f["home_summary"].bare;
  f["home_overview (first page)"].whole = median_ms([&] {
    auto home = home_overview_body(db, kP, day, kFirstPage);
    must(home, "home page");
    benchmark::DoNotOptimize(json::to_json(*home));
  });
  f["home_overview (first page)"].bare = f["home_summary"].bare;
  f["search (first page)"].whole = median_ms([&] {
    auto rows = list_document_rows_body(db, kP, DocumentFilter{.query = "lobe"}, kFirstPage);
    must(rows, "search");
    benchmark::DoNotOptimize(json::to_json(*rows));
  });
  // The whole list of the same search: what sorting its answer waits for
  // on the screen, which reads only the documents found and their
  // payments.
  f["search (whole list)"].whole = median_ms([&] {
    auto rows = list_document_rows_body(db, kP, DocumentFilter{.query = "lobe"});
    must(rows, "search");
    benchmark::DoNotOptimize(json::to_json(*rows));
  });
  f["search (first page)"].bare = median_ms([&] {
    bare_read(db,
              "SELECT d.id, d.number_text, d.party_json, d.reference FROM documents d WHERE d.profile_id = ?1 AND "
              "d.party_id = 'c1' ORDER BY d.created_at DESC LIMIT 50",
              {kP});
  });
  f["search (whole list)"].bare = f["search (first page)"].bare;

  // A payment recorded and deleted on an open invoice, in one transaction:
  // what each write adds to keep the balances and the home figures, which
  // should not grow with the profile (compared at the end).
  const Payment payment{.id = "bench-pay", .document_id = "doc-0000499", .date = "2000-06-15", .amount = 100,
                        .method = "bank"};
  f["payment added and deleted"].whole = median_ms([&] {
    must(db.execute_batch("BEGIN"), "begin");
    must(add_payment_body(db, payment), "payment");
    must(delete_payment_body(db, payment.id), "payment deleted");
    must(db.execute_batch("COMMIT"), "commit");
  });
  f["payment added and deleted"].bare = median_ms([&] {
    must(db.execute_batch("BEGIN; INSERT INTO payments(id, document_id, paid_on, amount_minor, method, created_at) "
                          "VALUES ('bench-pay', 'doc-0000499', '2000-06-15', 100, 'bank', 0); "
                          "DELETE FROM payments WHERE id = 'bench-pay'; COMMIT"),
         "bare payment");
  });

  // The records screen sorted by each column each way, its first page and
  // its last: the slowest of them is the figure, beside a bare read of a
  // first page in list order.
  const auto records_page = [&](bool last) {
    double worst = 0;
    for (const auto& [column, name] : EnumTraits<ListColumn>::names) {
      for (const ListDirection direction : {ListDirection::asc, ListDirection::desc}) {
        const DocumentPageRequest request{.sort = column,
                                          .direction = direction,
                                          .draft_number = "Draft",
                                          .limit = kFirstPage,
                                          .from_end = last};
        worst = std::max(worst, median_ms([&] {
                           auto page = list_document_page_body(db, kP, request);
                           must(page, "records page");
                           benchmark::DoNotOptimize(json::to_json(*page));
                         }));
      }
    }
    return worst;
  };
  const double first_page_bare = median_ms([&] {
    bare_read(db,
              "SELECT d.id, d.type_id, d.number_text, d.status, d.party_json, d.currency, d.issue_date, d.due_date, "
              "d.valid_until, d.totals_json FROM documents d WHERE d.profile_id = ?1 ORDER BY d.created_at DESC "
              "LIMIT 50",
              {kP});
  });
  // The records screen searched for two letters, a pair a tenth of the
  // book holds and one none does, and filtered by a status none has, each
  // its first page with its count; the index of short searches is brought
  // up to date once beforehand, as a start does (tracked, not a goal).
  {
    const auto t0 = std::chrono::steady_clock::now();
    if (!bring_short_search_up_to_date(db)) std::abort();
    f["short search indexed (whole book)"] = Figure{.whole = ms_since(t0), .bare = f["home_summary"].bare};
  }
  const auto filtered_page = [&](DocumentPageRequest request) {
    request.draft_number = "Draft";
    request.limit = kFirstPage;
    return median_ms([&] {
      auto page = list_document_page_body(db, kP, request);
      must(page, "filtered page");
      benchmark::DoNotOptimize(json::to_json(*page));
    });
  };
  f["search two letters (a tenth)"] = Figure{.whole = filtered_page({.query = "qz"}), .bare = first_page_bare};
  f["search two letters (none)"] = Figure{.whole = filtered_page({.query = "jx"}), .bare = first_page_bare};
  f["status filter (none)"] = Figure{.whole = filtered_page({.status = DerivedStatus::draft}), .bare = first_page_bare};
  f["records sorted (first page)"] = Figure{.whole = records_page(false), .bare = first_page_bare};
  f["records sorted (last page)"] = Figure{.whole = records_page(true), .bare = first_page_bare};

  const std::string list_columns =
      "SELECT d.id, d.type_id, d.number_text, d.status, d.party_json, d.currency, d.issue_date, d.due_date, "
      "d.valid_until, d.totals_json FROM documents d WHERE d.profile_id = ?1 ORDER BY d.created_at";
  f["list_document_rows"].whole = median_ms([&] {
    auto rows = list_document_rows_body(db, kP, DocumentFilter{});
    must(rows, "rows");
    benchmark::DoNotOptimize(json::to_json(*rows));
  });
  f["list_document_rows"].bare = median_ms([&] { bare_read(db, list_columns, {kP}); });
  if (size <= g_settings.full_list_limit) {
    f["list_documents"].whole = median_ms([&] {
      auto rows = list_documents_body(db, kP, DocumentFilter{});
      must(rows, "list");
      benchmark::DoNotOptimize(json::to_json(*rows));
    });
    f["list_documents"].bare = median_ms(
        [&] { bare_read(db, std::string(kDocumentSelect) + " WHERE d.profile_id = ?1 ORDER BY d.created_at", {kP}); });
  }

  f["range_summary (a month)"].whole =
      median_ms([&] { must(compute_range_summary(db, kP, kMonthFrom, kMonthTo), "range"); });
  f["range_summary (a month)"].bare = median_ms([&] {
    bare_read(db,
              "SELECT d.currency, t.purpose, COUNT(*), SUM(json_extract(d.totals_json, '$.net')), "
              "SUM(json_extract(d.totals_json, '$.tax')), SUM(json_extract(d.totals_json, '$.gross')) "
              "FROM documents d JOIN doc_types t ON t.id = d.type_id WHERE d.profile_id = ?1 "
              "AND d.issue_date BETWEEN ?2 AND ?3 AND d.status <> 'void' GROUP BY 1, 2",
              {kP, kFromText, kToText});
  });

  const ReportEnv env = p.env();
  f["register (a month)"].whole = median_ms(
      [&] { must(write_register_pdf(db, env, p.docs(), kP, kMonthFrom, kMonthTo, std::nullopt), "register"); });
  f["register (a month)"].bare = median_ms([&] {
    bare_read(db,
              "SELECT d.number_text, d.issue_date, d.status, d.party_json, d.valid_until, d.void_reason "
              "FROM documents d WHERE d.profile_id = ?1 AND d.issue_date BETWEEN ?2 AND ?3 "
              "AND d.number_text IS NOT NULL ORDER BY d.number_text",
              {kP, kFromText, kToText});
  });

  f["statement (50 documents)"].whole =
      median_ms([&] { must(write_party_statement_pdf(db, env, p.docs(), kP, "c1"), "statement"); });
  f["statement (50 documents)"].bare = median_ms([&] {
    bare_read(db,
              "SELECT d.number_text, d.issue_date, d.due_date, d.currency, d.totals_json FROM documents d "
              "WHERE d.profile_id = ?1 AND d.party_id = ?2 AND d.status IN ('issued', 'sent')",
              {kP, "c1"});
  });

  // What a start in a new system locale waits for once: the list's
  // indexes ordered anew (tracked, not a goal), beside a bare read of the
  // list's columns.
  {
    const auto t0 = std::chrono::steady_clock::now();
    must(use_list_collation(db, "fr_FR"), "reordered");
    f["list reordered (new locale)"] = Figure{.whole = ms_since(t0), .bare = f["list_document_rows"].bare};
  }

  // Home's open list when nearly the whole book is open (every payment
  // taken away: only the void documents and the credit notes stay out):
  // its first page and its last, each what the screen waits for as it is
  // drawn or scrolled to the end, beside a bare read of a first page.
  {
    must(db.execute_batch("BEGIN; DELETE FROM payments; COMMIT"), "payments taken away");
    const std::string open_where =
        "FROM documents d WHERE d.profile_id = ?1 AND d.status IN ('issued', 'sent') AND d.balance_minor >= 1 AND "
        "d.type_id IN (SELECT t.id FROM doc_types t WHERE t.purpose = 'sales')";
    // The row the last page goes on from, found once, untimed.
    std::optional<std::string> before_last;
    {
      auto stmt = db.prepare("SELECT d.id " + open_where +
                             " ORDER BY d.due_date IS NULL, d.due_date, d.created_at, d.rowid LIMIT 1 OFFSET "
                             "max((SELECT count(*) " + open_where + ") - ?2 - 1, 0)");
      must(stmt, "last page's key");
      must(stmt->bind_all(kP, static_cast<std::int64_t>(kFirstPage)), "last page's key");
      auto row = stmt->step();
      must(row, "last page's key");
      if (*row) {
        auto id = stmt->read_text(0);
        must(id, "last page's key");
        before_last = *id;
      }
    }
    const auto open_page = [&](const std::optional<std::string>& after) {
      return median_ms([&] {
        auto page = home_open_page_body(db, kP, day, after, kFirstPage);
        must(page, "home open page");
        benchmark::DoNotOptimize(json::to_json(*page));
      });
    };
    const double bare = median_ms([&] {
      bare_read(db,
                "SELECT l.doc_rowid, l.number_text, l.party_name, l.due_date, l.currency FROM document_list l "
                "WHERE l.profile_id = ?1 AND l.list_state IN (4, 5, 6) ORDER BY l.due_date IS NULL, l.due_date, "
                "l.created_at LIMIT 50",
                {kP});
    });
    f["home open (first page)"] = Figure{.whole = open_page(std::nullopt), .bare = bare};
    f["home open (last page)"] = Figure{.whole = open_page(before_last), .bare = bare};
  }

  for (const auto& [what, figure] : f) {
    std::printf("%-26s %7d documents: %9.2f ms; bare SQL %9.2f ms; ratio %6.2f%s\n", what.c_str(), size,
                figure.whole, figure.bare, figure.bare > 0 ? figure.whole / figure.bare : 0.0,
                what == "home_summary" ? " (goal at 100000: <= 5)" : "");
  }
}

void BM_ProfileScale(benchmark::State& state) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    measure(static_cast<int>(state.range(0)));
    state.SetIterationTime(ms_since(t0) / 1000.0);
  }
}

int largest_of(const std::map<int, std::map<std::string, Figure>>& figures) { return figures.rbegin()->first; }

std::vector<int> sizes_from_env(std::vector<int> fallback) {
  const char* env = std::getenv("QV_SCALE_SIZES");
  if (env == nullptr) return fallback;
  std::vector<int> sizes;
  std::string text(env);
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const int n = std::atoi(text.substr(at, comma - at).c_str());
    if (n >= 50) sizes.push_back(n);
    at = comma + 1;
  }
  return sizes.empty() ? fallback : sizes;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  using quorvane::g_settings;
  g_settings.sizes = quorvane::sizes_from_env(g_settings.sizes);
  if (quorvane::bench::smoke_run(argc, argv)) g_settings = {.sizes = {1000}, .runs = 1};
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  using namespace quorvane;
  for (const int size : g_settings.sizes) {
    benchmark::RegisterBenchmark("BM_ProfileScale", BM_ProfileScale)
        ->Arg(size)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The home screen and a search at the largest size run, beside their
  // goals: the first page within twice the same at 1,000 documents, the
  // figures within 300 ms and a search's first page within 100 ms.
  if (!g_figures.empty()) {
    const int largest = g_figures.rbegin()->first;
    auto& at = g_figures[largest];
    if (g_figures.count(1000) && largest > 1000) {
      const double small = g_figures[1000]["home_overview (first page)"].whole;
      const double big = at["home_overview (first page)"].whole;
      std::printf("%-26s at %d: %9.2f ms; at 1000 %9.2f ms; ratio %6.2f (goal at 100000: <= 2)\n",
                  "home_overview (first page)", largest, big, small, small > 0 ? big / small : 0.0);
    }
    if (g_figures.count(1000) && largest > 1000) {
      for (const char* what : {"home open (first page)", "home open (last page)"}) {
        const double small = g_figures[1000][what].whole;
        const double big = at[what].whole;
        std::printf("%-26s at %d: %9.2f ms; at 1000 %9.2f ms; ratio %6.2f (goal at 100000: <= 3)\n", what, largest,
                    big, small, small > 0 ? big / small : 0.0);
      }
    }
    std::printf("%-26s at %d: %9.2f ms (goal at 100000: <= 300 ms)\n", "home_overview (figures)", largest,
                at["home_overview (figures)"].whole);
    std::printf("%-26s at %d: %9.2f ms (goal at 100000: <= 100 ms)\n", "search (first page)", largest,
                at["search (first page)"].whole);
  }
  // Two-letter searches and a status filter that matches nothing: at the
  // largest size within 3 times the same at 1,000 documents.
  if (g_figures.count(1000) && largest_of(g_figures) > 1000) {
    const int largest = largest_of(g_figures);
    // The three load averages, the first fields of the kernel's line.
    std::string load = "unknown";
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
      char one[16] = {}, five[16] = {}, fifteen[16] = {};
      if (std::fscanf(f, "%15s %15s %15s", one, five, fifteen) == 3) {
        load = std::string(one) + " " + five + " " + fifteen;
      }
      std::fclose(f);
    }
    for (const char* what : {"search two letters (a tenth)", "search two letters (none)", "status filter (none)"}) {
      const double small = g_figures[1000][what].whole;
      const double big = g_figures[largest][what].whole;
      std::printf("%-26s at %d: %9.2f ms; at 1000 %9.2f ms; ratio %6.2f (goal at 100000: <= 3) load %s\n", what,
                  largest, big, small, small > 0 ? big / small : 0.0, load.c_str());
    }
  }
  // The records screen's sorted pages: at the largest size within 3 times
  // the same at 1,000 documents, and within 200 ms.
  if (g_figures.count(1000) && largest_of(g_figures) > 1000) {
    const int largest = largest_of(g_figures);
    for (const char* what : {"records sorted (first page)", "records sorted (last page)"}) {
      const double small = g_figures[1000][what].whole;
      const double big = g_figures[largest][what].whole;
      std::printf("%-26s at %d: %9.2f ms; at 1000 %9.2f ms; ratio %6.2f (goal at 100000: <= 3, <= 200 ms)\n", what,
                  largest, big, small, small > 0 ? big / small : 0.0);
    }
  }
  // A payment's write should cost the same whatever the profile holds.
  if (g_figures.count(1000) && largest_of(g_figures) > 1000) {
    const int largest = largest_of(g_figures);
    const double small = g_figures[1000]["payment added and deleted"].whole;
    const double big = g_figures[largest]["payment added and deleted"].whole;
    std::printf("%-26s at %d: %9.2f ms; at 1000 %9.2f ms; ratio %6.2f\n", "payment added and deleted", largest, big,
                small, small > 0 ? big / small : 0.0);
  }
  // A month's reports should cost a month's documents, whatever the profile
  // holds besides.
  if (g_figures.count(10000) && g_figures.count(100000)) {
    for (const char* what : {"range_summary (a month)", "register (a month)", "statement (50 documents)"}) {
      const double small = g_figures[10000][what].whole, big = g_figures[100000][what].whole;
      std::printf("%-26s at 100000: %9.2f ms; at 10000 %9.2f ms; ratio %6.2f (goal <= 3)\n", what, big, small,
                  small > 0 ? big / small : 0.0);
    }
  }
  return 0;
}
