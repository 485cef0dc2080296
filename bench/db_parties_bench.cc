// Lists and searches of the profile-owned tables on a real database file:
// 2,000 parties and 2,000 catalogue lines in the profile asked about, as
// many again in a second profile. Each benchmark runs without (argument 0)
// and with (argument 1) the access indexes of these tables, and the query
// plans of both are printed first, so a plan that scans a table shows beside
// its figure.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/catalog.h"
#include "db/database.h"
#include "db/indexes_setup.h"
#include "db/parties.h"
#include "db/profiles.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Builds two SQLite files with the same rows, drops the access indexes from one and creates them
// in the other, then times the same reads on both. One static Fixture owns the files and
// connections; the first call of fixture() fills them, which happens while main prints the query
// plans, ahead of the timed runs. A benchmark's argument is the position in the connection array:
// 0 reads the plain file, 1 the indexed one. A setup failure aborts the program, a failed read
// skips its benchmark.
constexpr int kRowsPerProfile = 2000;

// Name beginnings drawn from a small set, so a two-letter prefix selects a
// few percent of the names, as typing does.
constexpr const char* kSyllables[] = {"Ka", "Lo", "Mi", "Ne", "Ba", "Ro", "Su", "Ta", "Vi", "Ze",
                                      "Da", "Fe", "Go", "Hu", "Ja", "Pe", "Qu", "Wa", "Xe", "Yo"};

// The syllables come from i modulo 20 and from i / 20 modulo 20, so pairs repeat after 400 numbers
// and the trailing number keeps the names distinct. For i = 47 they are entries 7 and 2: "TaMi
// 47".
std::string name_of(int i) {
  std::string n = kSyllables[i % 20];
  n += kSyllables[(i / 20) % 20];
  n += " ";
  n += std::to_string(i);
  return n;
}

Profile bench_profile(std::string id) {
  Profile p;
  p.id = std::move(id);
  p.display_name = "Bench";
  p.legal_name = "Bench Ltd";
  p.currency = "EUR";
  p.due_in_days = 30;
  return p;
}

class Fixture {
 public:
  Fixture() {
    std::string tmpl = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs the string's own
    // buffer, and dir_ is set after it.
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    dir_ = tmpl;
    for (int indexed = 0; indexed < 2; ++indexed) {
      Connection& db = dbs_[indexed];
      db = must(
          open_database_file((dir_ / ("parties" + std::to_string(indexed) + ".sqlite3")).string()));
      auto tx = must(Savepoint::open(db));
      for (const char* profile : {"other", "p"}) {
        must(insert_profile_row(db, bench_profile(profile), 1));
        for (int i = 0; i < kRowsPerProfile; ++i) {
          const std::string id = std::string(profile) + "-" + std::to_string(i);
          // 7919 shares no factor with 2,000, so the product modulo 2,000 hits each number once,
          // in an order unlike the sorted one: i = 1 gives 1919, "YoPe 1919". The descriptions use
          // 104729 likewise, whose product would overflow int beyond about 20,500 rows.
          Party party{.id = id, .profile_id = profile, .name = name_of(i * 7919 % kRowsPerProfile)};
          party.address.city = "Lyon";
          party.email = "someone@example.test";
          party.archived = i % 10 == 3;
          must(insert_party_row(db, party, 1));
          must(save_catalog_line_row(
              db, CatalogLine{.id = id,
                              .profile_id = profile,
                              .description = name_of(i * 104729 % kRowsPerProfile),
                              .unit = "h",
                              .unit_price = 10000 + i,
                              .default_tax_rate = 20000}));
        }
      }
      must(tx.release());
      // Opening may already have made them; the plain variant drops them.
      for (const AccessIndex& index : profile_table_access_indexes()) {
        must(indexed == 1 ? db.execute(index.sql)
                          : db.execute("DROP INDEX IF EXISTS " + std::string(index.name)));
      }
      // ANALYZE stores the statistics SQLite's planner weighs indexes by, so it has to follow both
      // the inserts and the index changes.
      must(db.execute("ANALYZE"));
    }
  }
  // Assigning empty connections lets go of the files before their directory is deleted; the
  // members would otherwise outlive this body. The error_code overload reports a failed deletion
  // without throwing.
  ~Fixture() {
    dbs_[0] = Connection();
    dbs_[1] = Connection();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Connection& db(std::int64_t indexed) { return dbs_[indexed]; }

  // Unwraps a result, or prints its error and aborts. The requires test picks text() where the
  // error type has it and the message field otherwise; a void result returns nothing.
  template <class T, class E>
  static T must(Result<T, E> r) {
    if (!r) {
      if constexpr (requires { r.error().text(); }) {
        std::fprintf(stderr, "setup failed: %s\n", r.error().text().c_str());
      } else {
        std::fprintf(stderr, "setup failed: %s\n", r.error().message.c_str());
      }
      std::abort();
    }
    if constexpr (!std::is_void_v<T>) return std::move(r).value();
  }

 private:
  fs::path dir_;
  Connection dbs_[2];
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void print_plan(Connection& db, const std::string& sql) {
  auto stmt = Fixture::must(db.prepare("EXPLAIN QUERY PLAN " + sql));
  // EXPLAIN QUERY PLAN does not run the statement, so "p" can fill the LIKE pattern as well as the
  // profile. Its rows carry the readable plan step in column 3.
  for (int i = 1; i <= stmt.parameter_count(); ++i) Fixture::must(stmt.bind(i, "p"));
  while (Fixture::must(stmt.step()))
    std::printf("    %s\n", Fixture::must(stmt.read_text(3)).c_str());
}

// The statements as the access functions run them.
void print_plans() {
  const std::string parties =
      std::string("SELECT ") + std::string(kPartyColumns) + " FROM counterparties ";
  const std::vector<std::pair<const char*, std::string>> queries{
      {"search parties (active)",
       parties +
           "WHERE profile_id = ?1 AND archived = 0 AND name LIKE ?2 ESCAPE '\\' ORDER BY name"},
      {"search parties (all)",
       parties + "WHERE profile_id = ?1 AND name LIKE ?2 ESCAPE '\\' ORDER BY name"},
      {"list parties (active)", parties + "WHERE profile_id = ?1 AND archived = 0 ORDER BY name"},
      {"list catalogue lines",
       "SELECT id, profile_id, description, unit, unit_price, tax_rate FROM catalog_lines "
       "WHERE profile_id = ?1 ORDER BY sort_order, description"},
  };
  for (std::int64_t indexed = 0; indexed < 2; ++indexed) {
    std::printf("%s access indexes:\n", indexed ? "With" : "Without");
    for (const auto& [label, sql] : queries) {
      std::printf("  %s\n", label);
      print_plan(fixture().db(indexed), sql);
    }
  }
  std::fflush(stdout);
}

void BM_SearchPartiesByPrefix(benchmark::State& state) {
  Connection& db = fixture().db(state.range(0));
  std::size_t found = 0;
  for (auto _ : state) {
    // Of the profile's 2,000 names, 100 begin with "Ka". They fall on i divisible by 20, so none
    // of them is archived.
    auto r = search_parties_by_name(db, "p", "Ka", false);
    if (!r) return state.SkipWithError(r.error().text().c_str());
    found = r->size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchPartiesByPrefix)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ListActiveParties(benchmark::State& state) {
  Connection& db = fixture().db(state.range(0));
  for (auto _ : state) {
    auto r = select_parties_by_profile(db, "p", false);
    if (!r) return state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r->size());
  }
}
BENCHMARK(BM_ListActiveParties)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ListCatalogueLines(benchmark::State& state) {
  Connection& db = fixture().db(state.range(0));
  for (auto _ : state) {
    auto r = select_catalog_lines_by_profile(db, "p");
    if (!r) return state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r->size());
  }
}
BENCHMARK(BM_ListCatalogueLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
  // Initialize takes out the flags it knows; a leftover one ends the program here, before the
  // databases are built.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  quorvane::print_plans();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
