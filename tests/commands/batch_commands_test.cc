// issue_batch and issue_document through the command frame under a failing
// disk: each counted SQLite or file call fails in turn once, and each SQLite
// call fails for good. Whatever failed (a row, the undo of the batch, its
// release), the answer is an error or "rolled_back", no transaction is left
// open, every row and the next number are as they were and no PDF remains;
// only a commit whose outcome is unknown keeps its files, under their hidden
// names, for the next start.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <ostream>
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

struct IssuingCommand {
  std::string_view name;
  std::string_view args;
  FaultPersist persist;
};

// Names the case in test listings.
void PrintTo(const IssuingCommand& c, std::ostream* os) { *os << c.name; }

class BatchCommandFaults : public ::testing::TestWithParam<IssuingCommand> {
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
    must("save_draft",
         R"({"document":{"id":"d1","profile_id":"p1","doc_type_id":"tinv","purpose":"other","status":"draft",)"
         R"("issuer":{"display_name":"Acme"},"party":{"name":"Ann"},"lines":[],)"
         R"("layout":{"v":1,"grid_mm":5,"dir":"ltr","blocks":[]},"issue_date":"2026-03-01","currency":"EUR"}})");
    host->reset();
    seed_ = (dir_.path() / "seed" / Host::kDatabaseFileName).string();
  }

  fs::path docs() const { return dir_.path() / "docs"; }
  // The files under the documents root; `hidden` false: only those under a
  // final name.
  std::size_t pdfs(bool hidden = true) const {
    std::size_t n = 0;
    if (!fs::exists(docs())) return 0;
    for (const auto& e : fs::recursive_directory_iterator(docs())) {
      n += e.is_regular_file() && (hidden || !e.path().filename().string().starts_with(".")) ? 1 : 0;
    }
    return n;
  }

  // Runs the command the way the host runs it and hands the connection
  // back; "rolled_back" counts as an error here.
  testing::FaultRun run(Connection& db) {
    // Each run starts from a fresh copy of the seed, so a hidden file an
    // earlier run kept is no concern of this one.
    fs::remove_all(docs());
    AppState state(std::move(db), false);
    Answer answer;
    {
      Runtime runtime(RuntimeOptions{.worker_threads = 1, .blocking_threads = 1});
      const Dispatcher dispatcher(
          builtin_commands(), runtime,
          CommandEnv{.system_locale = &locale_, .docs_root = docs(), .files = &files_, .world = world_}, &state);
      std::promise<Answer> promise;
      dispatcher.invoke(std::string(GetParam().name), json::parse_value(GetParam().args),
                        [&](Answer a) { promise.set_value(std::move(a)); });
      answer = promise.get_future().get();
    }
    auto guard = state.db.lock();
    if (!guard) {
      // The undo failed for good and the frame gave the database up: the
      // command answered an error and left no file under a final name,
      // whatever the disk kept of its rows (their PDFs stay in the rows; a
      // hidden file waits for the next start, which keeps or removes it by
      // what was committed).
      EXPECT_FALSE(answer.ok) << answer.text;
      EXPECT_EQ(pdfs(false), 0u) << answer.text;
      unknown_ = guard.error().kind == DbLockError::Kind::Unusable;
      return {.error = answer.text, .outcome_unknown = unknown_};
    }
    db = std::move(guard->connection());
    // A commit the disk failed may be found stored by the next start: its
    // file waits under its hidden name, never under a final one.
    unknown_ = !answer.ok && answer.text.starts_with(kMayHaveBeenStoredPrefix);
    if (unknown_) {
      EXPECT_EQ(pdfs(false), 0u) << answer.text;
      return {.error = answer.text, .outcome_unknown = true};
    }
    if (answer.ok && !answer.text.starts_with(R"({"kind":)")) return {};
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
        if (unknown_) {
          EXPECT_EQ(pdfs(false), 0u);
        } else {
          EXPECT_EQ(pdfs(), 1u);
        }
        fs::remove_all(docs());
      },
      // A file system that fails for good cannot delete what was written
      // before it broke, so the lasting faults are the database's alone:
      // the undo itself then fails, and the files must still go.
      testing::FaultLoopPlan{.sites = GetParam().persist == FaultPersist::Yes ? kDbAllFaultSites : kDbAndFileFaultSites,
                             .persist = GetParam().persist});
  EXPECT_GT(failures, 20u);
}

// Pasted text is held to the file's bound, so pasting is no way around it.
TEST(ReadBatchListCommand, PastedTextHasTheFileCap) {
  testing::TempDir dir;
  auto host = Host::open(HostOptions{.data_dir = dir.path() / "data", .docs_root = dir.path() / "docs"});
  ASSERT_TRUE(host) << host.error().text();
  std::string text = "Name\\n";  // as it stands in JSON: five bytes of text
  text.append(4194304 - 5, 'a');
  const auto read = [&](const std::string& t) {
    return (*host)->invoke_blocking("read_batch_list", R"({"text":")" + t + R"("})");
  };
  const Answer at_cap = read(text);
  ASSERT_TRUE(at_cap.ok) << at_cap.text.substr(0, 200);
  EXPECT_NE(at_cap.text.find(R"("headers":["Name"])"), std::string::npos);
  const Answer over = read(text + "a");
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.text, "list:too-large");
}

constexpr std::string_view kRows = R"({"typeId":"tinv","rows":[{"party_name":"Ann"}]})";
constexpr std::string_view kDraft = R"({"id":"d1"})";

INSTANTIATE_TEST_SUITE_P(OnceAndForGood, BatchCommandFaults,
                         ::testing::Values(IssuingCommand{"issue_batch", kRows, FaultPersist::No},
                                           IssuingCommand{"issue_batch", kRows, FaultPersist::Yes},
                                           IssuingCommand{"issue_document", kDraft, FaultPersist::No},
                                           IssuingCommand{"issue_document", kDraft, FaultPersist::Yes}),
                         [](const ::testing::TestParamInfo<IssuingCommand>& info) {
                           return std::string(info.param.name) +
                                  (info.param.persist == FaultPersist::Yes ? "_ForGood" : "_Once");
                         });

}  // namespace
}  // namespace quorvane
