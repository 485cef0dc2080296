// apply_import holds the file to the one its inspection read: a pack
// rewritten in between is refused before anything is stored, however
// closely the new file copies the old one's size and time.

#include <gtest/gtest.h>

#include <future>

#include "app/dispatcher.h"
#include "app/runtime.h"
#include "commands/table.h"
#include "db/database.h"
#include "import/pack_export.h"
#include "import/pack_seed.h"
#include "import/zip_craft.h"
#include "support/db_readers.h"
#include "support/fixed_locale.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// One application state across commands, as the page's inspect and apply
// meet it.
class PackChanged : public ::testing::Test {
 protected:
  void SetUp() override {
    Connection db = open_database_file(source_).value();
    testing::seed_pack_rows(db);
    auto built = build_pack_zip(db, std::vector<std::string>{"p1"});
    ASSERT_TRUE(built);
    ASSERT_TRUE(write_atomic(platform::real_files(), db, made_, built->pack));
    // Stored members, so that a rewrite of one digit keeps the size to the
    // byte.
    entries_ = testing::unzip_entries(made_);
    for (testing::CraftEntry& e : entries_) e.method = ZIP_CM_STORE;
    testing::craft_zip(pack_, entries_);
  }

  Answer run(std::string_view name, const std::string& args) {
    static const testing::FixedLocale kLocale{"en-GB"};
    Runtime runtime(RuntimeOptions{.worker_threads = 1, .blocking_threads = 1});
    const Dispatcher dispatcher(builtin_commands(), runtime,
                                CommandEnv{.system_locale = &kLocale, .docs_root = docs_, .files = &platform::real_files()},
                                &state_);
    std::promise<Answer> promise;
    dispatcher.invoke(std::string(name), json::parse_value(args), [&](Answer a) { promise.set_value(std::move(a)); });
    return promise.get_future().get();
  }
  Answer inspect() { return run("inspect_import", R"({"path":")" + pack_.string() + R"("})"); }
  Answer apply() { return run("apply_import", R"({"path":")" + pack_.string() + R"(","resolutions":{}})"); }

  std::int64_t documents() {
    auto guard = state_.db.lock();
    return testing::int_of(guard->connection(), "SELECT count(*) FROM documents");
  }

  // The pack written again with the last digit of its export time changed:
  // the same size, other bytes, and the time the file had before.
  void rewrite_keeping_size_and_time() {
    const fs::file_time_type before = fs::last_write_time(pack_);
    const auto size = fs::file_size(pack_);
    for (testing::CraftEntry& e : entries_) {
      if (e.name != "manifest.json") continue;
      const auto at = e.bytes.find_first_of("0123456789", e.bytes.find("\"exported_at\""));
      const auto last = e.bytes.find_first_not_of("0123456789", at) - 1;
      e.bytes[last] = e.bytes[last] == '0' ? '1' : '0';
    }
    testing::craft_zip(pack_, entries_);
    fs::last_write_time(pack_, before);
    ASSERT_EQ(fs::file_size(pack_), size);
  }

  testing::TempDir dir_;
  std::string source_ = dir_.file("source.sqlite3");
  fs::path made_ = dir_.path() / "made.cvpack";
  fs::path pack_ = dir_.path() / "in.cvpack";
  fs::path docs_ = dir_.path() / "docs";
  std::vector<testing::CraftEntry> entries_;
  AppState state_{open_database_file(dir_.file("empty.sqlite3")).value(), false};
};

TEST_F(PackChanged, APackRewrittenSinceItsInspectionIsRefusedUntilInspectedAgain) {
  ASSERT_TRUE(inspect().ok);
  rewrite_keeping_size_and_time();
  const Answer refused = apply();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.kind, "PackChanged");
  EXPECT_EQ(refused.text, "refused: this file changed since you looked at it: look at it again");
  EXPECT_EQ(refused.detail, (std::vector<ErrorDetail>{{"path", pack_.string()}}));
  EXPECT_EQ(documents(), 0);

  // Looked at again, the same file applies.
  ASSERT_TRUE(inspect().ok);
  const Answer applied = apply();
  EXPECT_TRUE(applied.ok) << applied.text;
  EXPECT_EQ(documents(), 3);
}

TEST_F(PackChanged, TheSameBytesWrittenAgainAreRefusedByTheirTime) {
  ASSERT_TRUE(inspect().ok);
  testing::craft_zip(pack_, entries_);
  fs::last_write_time(pack_, fs::last_write_time(pack_) + std::chrono::seconds(5));
  EXPECT_EQ(apply().kind, "PackChanged");
  EXPECT_EQ(documents(), 0);
}

TEST_F(PackChanged, OnlyThePathLastInspectedIsHeldToIt) {
  ASSERT_TRUE(inspect().ok);
  // The last inspection is of another file: the one asked for has no plan
  // to be held to.
  fs::copy_file(pack_, made_, fs::copy_options::overwrite_existing);
  EXPECT_TRUE(run("inspect_import", R"({"path":")" + made_.string() + R"("})").ok);
  rewrite_keeping_size_and_time();
  EXPECT_TRUE(apply().ok);
  EXPECT_EQ(documents(), 3);
}

}  // namespace
}  // namespace quorvane
