// Storage benchmarks on real database files in a temporary folder.
//
// Opening is on the start-up path: a new file is created and brought to the
// current schema, an existing current file is only checked, and a file of
// the first version is migrated forward. Row-level benchmarks come with the
// access functions of each table.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "db/database.h"
#include "db/migrations.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Removes a database file with its journal files.
void remove_db(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
}

void fail(benchmark::State& state, const DbError& e) { state.SkipWithError(e.text().c_str()); }

void BM_OpenNewFile(benchmark::State& state) {
  bench::ScratchDir scratch;
  const std::string path = scratch.file("new.sqlite3");
  for (auto _ : state) {
    state.PauseTiming();
    remove_db(path);
    state.ResumeTiming();
    auto db = open_database_file(path);
    if (!db) return fail(state, db.error());
  }
}
BENCHMARK(BM_OpenNewFile)->Unit(benchmark::kMillisecond);

void BM_OpenCurrentFile(benchmark::State& state) {
  bench::ScratchDir scratch;
  const std::string path = scratch.file("current.sqlite3");
  if (auto db = open_database_file(path); !db) return fail(state, db.error());
  for (auto _ : state) {
    auto db = open_database_file(path);
    if (!db) return fail(state, db.error());
  }
}
BENCHMARK(BM_OpenCurrentFile)->Unit(benchmark::kMillisecond);

void BM_MigrateFromFirstVersion(benchmark::State& state) {
  bench::ScratchDir scratch;
  const std::string original = scratch.file("v1.sqlite3");
  {
    auto raw = Connection::open(original);
    if (!raw) return fail(state, DbError(raw.error()));
    if (auto r = raw->execute_batch(std::string(migration_steps()[0]) + "\nPRAGMA user_version = 1;"); !r) {
      return fail(state, DbError(r.error()));
    }
  }
  const std::string work = scratch.file("work.sqlite3");
  for (auto _ : state) {
    state.PauseTiming();
    remove_db(work);
    fs::copy_file(original, work);
    state.ResumeTiming();
    auto db = open_database_file(work);
    if (!db) return fail(state, db.error());
  }
}
BENCHMARK(BM_MigrateFromFirstVersion)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
