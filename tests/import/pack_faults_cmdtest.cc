// export_pack and apply_import under a failing disk and database: each
// counted SQLite or file call fails in turn, once and for good. An error
// answered means rows, settings and next numbers are as before, and no
// partial pack and no PDF of the run is left; a success stores it all.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>

#include "app/dispatcher.h"
#include "app/runtime.h"
#include "commands/table.h"
#include "db/database.h"
#include "import/pack_export.h"
#include "import/pack_seed.h"
#include "import/zip_craft.h"
#include "platform/faulty_files.h"
#include "support/db_readers.h"
#include "support/fault_loop.h"
#include "support/fixed_locale.h"
#include "support/temp_dir.h"
#include "util/sha256.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Regular files under `root`, folders left out.
std::vector<fs::path> files_under(const fs::path& root) {
  std::vector<fs::path> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out.push_back(e.path());
  }
  return out;
}

class PackFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      Connection db = open_database_file(source_).value();
      testing::seed_pack_rows(db);
      auto built = build_pack_zip(db, std::vector<std::string>{"p1"});
      ASSERT_TRUE(built);
      ASSERT_TRUE(write_atomic(platform::real_files(), db, pack_, built->pack));
    }
    Connection empty = open_database_file(empty_).value();
  }

  // Runs one command over `db` with the faulty file seam, as the host runs
  // it, and hands the connection back.
  testing::FaultRun run(Connection& db, std::string_view name, const std::string& args) {
    static const testing::FixedLocale kLocale{"en-GB"};
    platform::FaultyFiles files;
    AppState state(std::move(db), false);
    Answer answer;
    {
      Runtime runtime(RuntimeOptions{.worker_threads = 1, .blocking_threads = 1});
      const Dispatcher dispatcher(builtin_commands(), runtime,
                                  CommandEnv{.system_locale = &kLocale, .docs_root = docs_, .files = &files},
                                  &state);
      std::promise<Answer> promise;
      dispatcher.invoke(std::string(name), json::parse_value(args), [&](Answer a) { promise.set_value(std::move(a)); });
      answer = promise.get_future().get();
    }
    auto guard = state.db.lock();
    if (!guard) {
      return {.error = answer.ok ? std::string(guard.error().text()) : answer.text,
              .outcome_unknown = guard.error().kind == DbLockError::Kind::Unusable};
    }
    db = std::move(guard->connection());
    last_answer_ = answer.text;
    if (answer.ok) return {};
    return {.error = answer.text, .outcome_unknown = answer.text.starts_with(kMayHaveBeenStoredPrefix)};
  }

  // apply_import of `pack` into a documents folder made afresh: a failure
  // that is known to have stored nothing leaves no file there.
  testing::FaultRun import(Connection& db, const fs::path& pack) {
    fs::remove_all(docs_);
    testing::FaultRun r = run(db, "apply_import", R"({"path":")" + pack.string() + R"(","resolutions":{}})");
    if (r.error && !r.outcome_unknown) {
      EXPECT_EQ(files_under(docs_), std::vector<fs::path>{}) << *r.error;
    }
    return r;
  }

  std::string last_answer_;
  testing::TempDir dir_;
  std::string source_ = dir_.file("source.sqlite3");
  std::string empty_ = dir_.file("empty.sqlite3");
  fs::path pack_ = dir_.path() / "in.cvpack";
  fs::path docs_ = dir_.path() / "docs";
};

TEST_F(PackFaults, ExportWritesAllOrLeavesNothing) {
  const fs::path dest = dir_.path() / "out.cvpack";
  const std::string args = R"({"profileIds":["p1"],"dest":")" + dest.string() + R"("})";
  int warned = 0;
  const auto failures = testing::fault_loop(
      source_,
      [&](Connection& db) {
        fs::remove(dest);
        testing::FaultRun r = run(db, "export_pack", args);
        EXPECT_FALSE(fs::exists(partial_path_for(dest))) << (r.error ? *r.error : "ok");
        return r;
      },
      [&](Connection& db) {
        EXPECT_EQ(testing::member_names(dest).size(), 22u);
        // A pack written whole is an answered backup even when its date
        // could not be stored after it; the answer then says so.
        const json::Value answer = json::parse_value(last_answer_).value();
        const json::Value* warning = answer.find("warning");
        const std::int64_t dated =
            testing::int_of(db, "SELECT count(*) FROM settings WHERE key = 'last_export_at'");
        if (warning == nullptr) {
          EXPECT_EQ(dated, 1) << last_answer_;
          return;
        }
        ++warned;
        EXPECT_EQ(dated, 0);
        EXPECT_EQ(warning->find("code")->as_string(), "backup_date_not_recorded");
        EXPECT_TRUE(warning->find("message")->as_string().starts_with(
            "the backup is complete; its date could not be recorded: "))
            << last_answer_;
        EXPECT_FALSE(warning->find("error")->as_string().empty());
        // And the pack so answered restores.
        const fs::path restored_docs = dir_.path() / "restored-docs";
        Connection restored = open_database_file(dir_.file("restored.sqlite3")).value();
        EXPECT_FALSE(run(restored, "apply_import", R"({"path":")" + dest.string() + R"(","resolutions":{}})").error);
        EXPECT_EQ(testing::int_of(restored, "SELECT count(*) FROM documents"), 3);
      },
      testing::FaultLoopPlan{.sites = kDbAndFileFaultSites, .persist = FaultPersist::Yes});
  EXPECT_GT(failures, 10u);
  EXPECT_GT(warned, 0) << "no fault fell on the date alone";
}

// A pack from a machine whose clock ran fast is read as made at the
// import's own time, and the inspection says so beside the time it said.
TEST_F(PackFaults, APackMadeInTheFutureIsReadAsMadeNow) {
  std::vector<testing::CraftEntry> entries = testing::unzip_entries(pack_);
  for (testing::CraftEntry& e : entries) {
    if (e.name != "manifest.json") continue;
    const auto at = e.bytes.find("\"exported_at\"");
    ASSERT_NE(at, std::string::npos);
    const auto value = e.bytes.find_first_of("0123456789", at);
    e.bytes.replace(value, e.bytes.find_first_not_of("0123456789", value) - value, "4102444800");
  }
  const fs::path future = dir_.path() / "future.cvpack";
  testing::craft_zip(future, entries);
  Connection db = open_database_file(empty_).value();
  const auto before = std::chrono::system_clock::now();
  ASSERT_FALSE(run(db, "inspect_import", R"({"path":")" + future.string() + R"("})").error) << last_answer_;
  const json::Value report = json::parse_value(last_answer_).value();
  EXPECT_EQ(report.find("manifest")->find("exported_at")->as_number().u, 4102444800u);
  const auto read_as = static_cast<std::int64_t>(report.find("exported_at_read_as")->as_number().u);
  EXPECT_GE(read_as, std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count());
  EXPECT_LT(read_as, 4102444800);

  // A pack made in the past says nothing of the kind.
  ASSERT_FALSE(run(db, "inspect_import", R"({"path":")" + pack_.string() + R"("})").error) << last_answer_;
  EXPECT_EQ(json::parse_value(last_answer_).value().find("exported_at_read_as"), nullptr);
}

TEST_F(PackFaults, ImportStoresAllOrNothing) {
  const auto failures = testing::fault_loop(
      empty_, [&](Connection& db) { return import(db, pack_); },
      [&](Connection& db) {
        EXPECT_EQ(files_under(docs_).size(), 2u);
        EXPECT_EQ(testing::int_of(db, "SELECT count(*) FROM documents"), 3);
        // Past INV-7 and INV-8, which the pack brings.
        EXPECT_EQ(testing::int_of(db, "SELECT next_number FROM doc_types WHERE id = 'tinv'"), 9);
      },
      testing::FaultLoopPlan{.sites = kDbAndFileFaultSites});
  EXPECT_GT(failures, 10u);
}

// A PDF larger than the piece an import holds goes into its hidden file
// and its stored copy a piece at a time: a failure at any piece leaves
// neither, and a success stores the bytes whole with their own digest.
TEST_F(PackFaults, AnImportOfAPdfInPiecesStoresAllOrNothing) {
  std::string text = "%PDF-1.7\n";
  for (std::uint32_t i = 0; text.size() < (5u << 19); ++i) text += std::to_string(i * 2654435761u) + "\n";
  text += "%%EOF\n";
  const std::vector<std::uint8_t> pdf(text.begin(), text.end());
  const fs::path large = dir_.path() / "large.cvpack";
  {
    Connection db = open_database_file(source_).value();
    ASSERT_TRUE(db.execute("UPDATE document_pdfs SET pdf_blob = ?1 WHERE document_id = 'd1'", SqlBlob{pdf}));
    auto built = build_pack_zip(db, std::vector<std::string>{"p1"});
    ASSERT_TRUE(built) << built.error().text();
    ASSERT_TRUE(write_atomic(platform::real_files(), db, large, built->pack));
  }
  const auto failures = testing::fault_loop(
      empty_, [&](Connection& db) { return import(db, large); },
      [&](Connection& db) {
        Statement stored = db.prepare("SELECT p.pdf_blob, d.pdf_sha256 FROM documents d "
                                      "JOIN document_pdfs p ON p.document_id = d.id WHERE d.id = 'd1'").value();
        ASSERT_TRUE(stored.step().value());
        EXPECT_EQ(stored.read_blob(0).value(), pdf);
        EXPECT_EQ(stored.read_text(1).value(), sha256_hex(pdf));
        // Under its name, or still under its hidden one where the move after
        // the commit failed (the next start finishes it).
        std::size_t whole = 0;
        for (const fs::path& file : files_under(docs_)) {
          std::ifstream in(file, std::ios::binary);
          if (std::string(std::istreambuf_iterator<char>(in), {}) == text) ++whole;
        }
        EXPECT_EQ(whole, 1u);
      },
      // The engine's own file calls are left out: they would fail each
      // page of the PDF in turn.
      testing::FaultLoopPlan{.sites = kDbApiFaultSites | fault_sites::kFiles});
  EXPECT_GT(failures, 10u);
}

// The machine's files, but a pack's reader waits at its first read until
// the test lets it go on.
class HeldFiles final : public platform::Files {
 public:
  std::promise<void> reading;  // set when the first read waits
  std::shared_future<void> go;

  platform::FileResult<platform::BoundedRead> read_bounded(const fs::path& p, std::size_t max) override {
    return inner().read_bounded(p, max);
  }
  platform::FileResult<platform::BoundedRead> read_stream(const fs::path& p, const platform::ChunkSink& sink) override {
    return inner().read_stream(p, sink);
  }
  platform::FileResult<void> create_exclusive(const fs::path& p, std::span<const std::uint8_t> b) override {
    return inner().create_exclusive(p, b);
  }
  platform::FileResult<void> write_atomic(const fs::path& p, std::span<const std::uint8_t> b) override {
    return inner().write_atomic(p, b);
  }
  platform::FileResult<void> create_folders(const fs::path& p) override { return inner().create_folders(p); }
  platform::FileResult<bool> remove(const fs::path& p) override { return inner().remove(p); }
  platform::FileResult<std::optional<platform::FileStat>> stat(const fs::path& p) override { return inner().stat(p); }
  platform::FileResult<void> sync_paths(std::span<const fs::path> paths) override { return inner().sync_paths(paths); }
  platform::FileResult<void> move_new_unsynced(const fs::path& from, const fs::path& to) override {
    return inner().move_new_unsynced(from, to);
  }
  platform::FileResult<std::unique_ptr<platform::FileWriter>> create_writer(const fs::path& p,
                                                                            platform::FileMode mode) override {
    return inner().create_writer(p, mode);
  }
  platform::FileResult<std::unique_ptr<platform::FileReader>> open_reader(const fs::path& p) override {
    auto opened = inner().open_reader(p);
    if (!opened || *opened == nullptr) return opened;
    return std::unique_ptr<platform::FileReader>(std::make_unique<Reader>(std::move(*opened), *this));
  }

 private:
  static platform::Files& inner() { return platform::real_files(); }
  class Reader final : public platform::FileReader {
   public:
    Reader(std::unique_ptr<platform::FileReader> inner, HeldFiles& files) : inner_(std::move(inner)), files_(files) {}
    std::uint64_t size() const override { return inner_->size(); }
    platform::FileResult<std::size_t> read_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
      if (first_) {
        first_ = false;
        files_.reading.set_value();
        files_.go.wait();
      }
      return inner_->read_at(offset, out);
    }

   private:
    std::unique_ptr<platform::FileReader> inner_;
    HeldFiles& files_;
    bool first_ = true;
  };
};

TEST_F(PackFaults, OtherCommandsAreAnsweredWhileAPackIsRead) {
  static const testing::FixedLocale kLocale{"en-GB"};
  for (const std::string_view command : {"inspect_import", "apply_import"}) {
    SCOPED_TRACE(command);
    HeldFiles files;
    std::promise<void> go;
    files.go = go.get_future().share();
    AppState state(open_database_file(empty_).value(), false);
    Runtime runtime(RuntimeOptions{.worker_threads = 2, .blocking_threads = 2});
    const Dispatcher dispatcher(builtin_commands(), runtime,
                                CommandEnv{.system_locale = &kLocale, .docs_root = docs_, .files = &files}, &state);
    std::promise<Answer> imported;
    dispatcher.invoke(std::string(command),
                      json::parse_value(R"({"path":")" + pack_.string() + R"(","resolutions":{}})"),
                      [&](Answer a) { imported.set_value(std::move(a)); });
    files.reading.get_future().wait();
    std::promise<Answer> listed;
    dispatcher.invoke("list_profiles", json::parse_value(R"({"includeArchived":true})"),
                      [&](Answer a) { listed.set_value(std::move(a)); });
    auto listed_answer = listed.get_future();
    const bool answered = listed_answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    go.set_value();
    ASSERT_TRUE(answered) << "list_profiles waited for the pack";
    EXPECT_EQ(listed_answer.get(), Answer::result("[]"));
    const Answer a = imported.get_future().get();
    EXPECT_TRUE(a.ok) << a.text;
  }
}

}  // namespace
}  // namespace quorvane
