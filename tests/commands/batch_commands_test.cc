// issue_batch through the command frame under a failing disk: each counted
// SQLite or file call fails in turn once, and each SQLite call fails for
// good. Whatever failed (a row, the undo of the batch, its release), the
// answer is an error or "rolled_back", no transaction is left open, every
// row and the next number are as they were and no PDF of the batch remains.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "commands/host.h"
#include "commands/table.h"
#include "db/database.h"
#include "json/json.h"
#include "platform/faulty_files.h"
#include "render/world.h"
#include "support/db_readers.h"
#include "support/fault_loop.h"
#include "support/temp_dir.h"
#include "test_support.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRows = R"({"typeId":"tinv","rows":[{"party_name":"Ann"}]})";

class BatchCommandFaults : public ::testing::TestWithParam<FaultPersist> {
 protected:
  void SetUp() override {
    auto host = Host::open(HostOptions{
        .data_dir = dir_.path() / "seed", .docs_root = docs(), .system_locale = &locale_});
    ASSERT_TRUE(host) << host.error().text();
    const auto must = [&](std::string_view name, std::string_view args) {
      const Answer a = (*host)->invoke_blocking(std::string(name), std::string(args));
      ASSERT_TRUE(a.ok) << name << ": " << a.text;
    };
    must("save_profile",
         R"({"profile":{"id":"p1","display_name":"Acme","legal_name":"Acme Ltd","is_company":true,"currency":"EUR",)"
         R"("due_in_days":14,"paper_size":"A4","number_style":"comma_thousands_period_decimal","date_style":"ymd"}})");
    must("save_type",
         R"({"docType":{"id":"tinv","profile_id":"p1","name":"Certificate","number_prefix":"B-","next_number":1,)"
         R"("purpose":"other","layout":{"v":1,"grid_mm":5,"dir":"ltr","blocks":[]}}})");
    host->reset();
    seed_ = (dir_.path() / "seed" / Host::kDatabaseFileName).string();
  }

  fs::path docs() const { return dir_.path() / "docs"; }
  std::size_t pdfs() const {
    std::size_t n = 0;
    if (!fs::exists(docs())) return 0;
    for (const auto& e : fs::recursive_directory_iterator(docs())) n += e.is_regular_file() ? 1 : 0;
    return n;
  }

  // Runs issue_batch the way the host runs it and hands the connection
  // back; "rolled_back" counts as an error here.
  testing::FaultRun run(Connection& db) {
    AppState state(std::move(db), false);
    Answer answer;
    {
      Runtime runtime(RuntimeOptions{.worker_threads = 1, .blocking_threads = 1});
      const Dispatcher dispatcher(
          builtin_commands(), runtime,
          CommandEnv{.system_locale = &locale_, .docs_root = docs(), .files = &files_, .world = world_}, &state);
      std::promise<Answer> promise;
      dispatcher.invoke("issue_batch", json::parse_value(kRows), [&](Answer a) { promise.set_value(std::move(a)); });
      answer = promise.get_future().get();
    }
    auto guard = state.db.lock();
    if (!guard) {
      // The undo failed for good and the frame gave the database up: the
      // batch answered an error and deleted its files, whatever the disk
      // kept of its rows (their PDFs stay in the rows).
      EXPECT_FALSE(answer.ok) << answer.text;
      EXPECT_EQ(pdfs(), 0u) << answer.text;
      unknown_ = guard.error().kind == DbLockError::Kind::Unusable;
      return {.error = answer.text, .outcome_unknown = unknown_};
    }
    unknown_ = false;
    db = std::move(guard->connection());
    if (answer.ok && answer.text.starts_with(R"({"kind":"issued")")) return {};
    EXPECT_EQ(pdfs(), 0u) << answer.text;
    if (answer.ok) {
      EXPECT_TRUE(answer.text.starts_with(R"({"kind":"rolled_back","row":)")) << answer.text;
    }
    return {.error = answer.text};
  }

  testing::TempDir dir_;
  testing::FixedLocale locale_{std::string("en-GB")};
  platform::FaultyFiles files_;
  std::shared_ptr<TypesettingWorld> world_ = new_typst_world();
  std::string seed_;
  bool unknown_ = false;
};

TEST_P(BatchCommandFaults, LeavesNothingOfAFailedBatch) {
  const std::uint64_t failures = testing::fault_loop(
      seed_, [&](Connection& db) { return run(db); },
      [&](Connection& db) {
        EXPECT_EQ(testing::int_of(db, "SELECT COUNT(*) FROM documents WHERE status = 'issued'"), 1);
        EXPECT_EQ(testing::int_of(db, "SELECT next_number FROM doc_types WHERE id = 'tinv'"), 2);
        EXPECT_EQ(pdfs(), unknown_ ? 0u : 1u);
        fs::remove_all(docs());
      },
      // A file system that fails for good cannot delete what was written
      // before it broke, so the lasting faults are the database's alone:
      // the undo itself then fails, and the files must still go.
      testing::FaultLoopPlan{.sites = GetParam() == FaultPersist::Yes ? kDbAllFaultSites : kDbAndFileFaultSites,
                             .persist = GetParam()});
  EXPECT_GT(failures, 20u);
}

INSTANTIATE_TEST_SUITE_P(OnceAndForGood, BatchCommandFaults, ::testing::Values(FaultPersist::No, FaultPersist::Yes),
                         [](const ::testing::TestParamInfo<FaultPersist>& info) {
                           return info.param == FaultPersist::Yes ? std::string("ForGood") : std::string("Once");
                         });

}  // namespace
}  // namespace quorvane
