// Every writing command under a failing disk: each counted SQLite or file
// call of the command fails in turn, once and for good. An error answered
// means the rows are as they were, unless it says "stored; then: ..." (its
// work was committed before the failure); ok and "stored" mean they equal a
// clean run's; no transaction is ever left open.
//
// A new writing command gets one line in kWritingCommands, and, when it
// needs rows the shared seed lacks, a few more in make_seed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/host.h"
#include "commands/sample_letterhead.h"
#include "commands/table.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/payments.h"
#include "import/pack_export.h"
#include "json/json.h"
#include "support/db_readers.h"
#include "support/fault_loop.h"
#include "support/temp_dir.h"
#include "test_support.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

using testing::Clock;
using testing::FaultLoopPlan;

constexpr std::string_view kLayout =
    R"({"v":1,"grid_mm":5,"dir":"ltr","blocks":[{"id":"b1","kind":"notes","x":10,"y":20,"w":100,"h":30,"z":1,"repeat":"every"}]})";

std::string profile_json(std::string_view id, std::string_view name) {
  return R"({"profile":{"id":")" + std::string(id) + R"(","display_name":")" + std::string(name) +
         R"(","legal_name":"Acme Ltd","is_company":true,"currency":"EUR","due_in_days":14,"paper_size":"A4",)"
         R"("number_style":"comma_thousands_period_decimal","date_style":"ymd"}})";
}

std::string type_json(std::string_view id, std::string_view purpose) {
  return R"({"docType":{"id":")" + std::string(id) + R"(","profile_id":"p1","name":")" + std::string(id) +
         R"(","number_prefix":"X-","next_number":1,"purpose":")" + std::string(purpose) + R"(","layout":)" +
         std::string(kLayout) + "}}";
}

std::string document_json(std::string_view id, std::string_view type, std::string_view status,
                          std::string_view notes = "n") {
  return R"({"id":")" + std::string(id) + R"(","profile_id":"p1","doc_type_id":")" + std::string(type) +
         R"(","purpose":"sales","status":")" + std::string(status) +
         R"(","issuer":{"display_name":"Acme"},"party":{"name":"Client"},"lines":[],"layout":)" +
         std::string(kLayout) + R"(,"issue_date":"2024-02-01","currency":"EUR","notes":")" + std::string(notes) +
         R"("})";
}

std::string payment_json(std::string_view id, std::string_view doc, std::int64_t amount) {
  return R"({"payment":{"id":")" + std::string(id) + R"(","document_id":")" + std::string(doc) +
         R"(","date":"2024-02-10","amount":)" + std::to_string(amount) + R"(,"method":"bank"}})";
}

struct WritingCommand {
  std::string_view name;
  // The arguments; "{image}" stands for the path of a PNG file, "{dir}"
  // for the test's folder and "{pack}" for a data pack of the seed.
  std::string args;
};

// Names the case in test listings by its command alone.
void PrintTo(const WritingCommand& c, std::ostream* os) { *os << c.name; }

// The program's writing commands, each on the shared seed.
const std::vector<WritingCommand>& writing_commands() {
  static const std::vector<WritingCommand> commands = {
      {"set_ui_setting", R"({"key":"close_choice","value":"tray"})"},
      {"app_bootstrap", "{}"},
      {"mark_first_run_seen", "{}"},
      {"set_mark_sent_after_share", R"({"on":true})"},
      {"save_profile", profile_json("p2", "Beta")},
      {"save_profile", profile_json("p1", "Renamed")},
      {"set_active_profile", R"({"profileId":"p1"})"},
      {"save_type", type_json("tnew", "sales")},
      {"add_missing_builtin_types", R"({"profileId":"p1"})"},
      {"save_signer", R"({"signer":{"id":"s3","profile_id":"p1","name":"Cy"}})"},
      {"delete_signer", R"({"signerId":"s2"})"},
      {"make_default_signer", R"({"signerId":"s2"})"},
      {"import_image", R"({"profileId":"p1","kind":"logo","path":"{image}","whiteTransparent":false})"},
      {"import_signer_image", R"({"signerId":"s1","path":"{image}","whiteTransparent":true})"},
      {"save_party", R"({"party":{"id":"c2","profile_id":"p1","name":"Beta","address":{"line1":"1 Way"}}})"},
      {"archive_party", R"({"id":"c1","archived":true})"},
      {"save_catalog_line", R"({"line":{"id":"l2","profile_id":"p1","description":"nut","unit_price":5}})"},
      {"delete_catalog_line", R"({"id":"l1"})"},
      {"load_sample_letterhead", "{}"},
      {"save_draft", R"({"document":)" + document_json("dnew", "tinv", "draft") + R"(,"partyId":"c1"})"},
      {"save_draft", R"({"document":)" + document_json("d1", "tinv", "draft", "changed") + "}"},
      {"delete_document", R"({"id":"d1"})"},
      {"set_status", R"({"id":"inv","to":"sent"})"},
      {"void_document", R"({"id":"inv2","reason":"wrong"})"},
      {"link_credit_note", R"({"id":"cn","originalId":"inv"})"},
      {"add_payment", payment_json("pay2", "inv", 300)},
      {"delete_payment", R"({"id":"pay1"})"},
      {"recurring_sweep", "{}"},
      {"export_pack", R"({"profileIds":["p1"],"dest":"{dir}/out.cvpack"})"},
      {"apply_import", R"({"path":"{pack}","resolutions":{}})"},
      {"range_summary_csv", R"({"profileId":"p1","from":"2024-01-01","to":"2024-12-31"})"},
  };
  return commands;
}

// The answer of the last command run_command ran that answered ok.
std::string& last_answer() {
  static std::string answer;
  return answer;
}

// Runs one command through a dispatcher over `db`, the way the host runs
// it, and hands the connection back: the error text answered, or nothing.
// A database the frame had to mark unusable (the disk failed while the
// commit was being made durable, and even the undo failed) is given up:
// what reached the disk is then unknown, whole or nothing.
testing::FaultRun run_command(Connection& db, const WritingCommand& command, const std::string& args,
                                       const fs::path& docs_root) {
  static const testing::FixedLocale kLocale{std::string("en-GB")};
  AppState state(std::move(db), false);
  Answer answer;
  {
    Runtime runtime(RuntimeOptions{.worker_threads = 1, .blocking_threads = 1});
    const Dispatcher dispatcher(builtin_commands(), runtime,
                                CommandEnv{.system_locale = &kLocale, .docs_root = docs_root}, &state);
    std::promise<Answer> promise;
    dispatcher.invoke(std::string(command.name), json::parse_value(args),
                      [&](Answer a) { promise.set_value(std::move(a)); });
    answer = promise.get_future().get();
  }
  last_answer() = answer.ok ? answer.text : std::string();
  const bool stored = !answer.ok && answer.text.starts_with(kStoredThenPrefix);
  auto guard = state.db.lock();
  if (!guard) {
    EXPECT_FALSE(answer.ok) << "answered ok, then gave the database up: " << answer.text;
    return {.error = answer.ok ? std::string(guard.error().text()) : answer.text,
            .outcome_unknown = guard.error().kind == DbLockError::Kind::Unusable,
            .stored = stored};
  }
  db = std::move(guard->connection());
  if (answer.ok) return {};
  return {.error = answer.text,
          .outcome_unknown = answer.text.starts_with(kMayHaveBeenStoredPrefix),
          .stored = stored};
}

class CommandFaults : public ::testing::TestWithParam<WritingCommand> {
 protected:
  void SetUp() override {
    image_ = dir_.path() / "mark.png";
    std::ofstream(image_, std::ios::binary)
        .write(reinterpret_cast<const char*>(sample_logo_png().data()),
               static_cast<std::streamsize>(sample_logo_png().size()));
    make_seed();
  }

  // One profile with its types (one on a recurring schedule), a party, two
  // signers, a catalogue line, a draft, two issued invoices (one paid in
  // part) and an issued credit note; what only issuing makes is written
  // through storage.
  void make_seed() {
    auto host = Host::open(HostOptions{
        .data_dir = dir_.path() / "seed", .docs_root = dir_.path() / "docs", .system_locale = &locale_});
    ASSERT_TRUE(host) << host.error().text();
    const auto must = [&](std::string_view name, const std::string& args) {
      const Answer a = (*host)->invoke_blocking(std::string(name), args);
      ASSERT_TRUE(a.ok) << name << ": " << a.text;
    };
    must("save_profile", profile_json("p1", "Acme"));
    must("save_type", type_json("tinv", "sales"));
    must("save_type", type_json("tcn", "credit"));
    // A monthly schedule a few periods behind, for the recurring sweep.
    std::string recurring = type_json("trec", "sales");
    recurring.insert(recurring.find(R"("layout":)"),
                     R"("recurring":{"interval":"month","next_run_date":"2026-09-01","create_as_issued":false},)");
    must("save_type", recurring);
    must("save_party", R"({"party":{"id":"c1","profile_id":"p1","name":"Alpha","address":{"line1":"2 Lane"}}})");
    must("save_signer", R"({"signer":{"id":"s1","profile_id":"p1","name":"Ann"}})");
    must("save_signer", R"({"signer":{"id":"s2","profile_id":"p1","name":"Bo"}})");
    must("save_catalog_line", R"({"line":{"id":"l1","profile_id":"p1","description":"bolt","unit_price":7}})");
    must("save_draft", R"({"document":)" + document_json("d1", "tinv", "draft") + "}");
    {
      auto guard = (*host)->state().db.lock();
      ASSERT_TRUE(guard);
      Connection& db = guard->connection();
      // The credit note is still a draft: a link is part of what is issued.
      for (const auto& [id, type, status] :
           {std::tuple{"inv", "tinv", "issued"}, {"inv2", "tinv", "issued"}, {"cn", "tcn", "draft"}}) {
        auto doc = json::from_json_text<Document>(document_json(id, type, status));
        ASSERT_TRUE(doc) << doc.error().message;
        // An issued document has its number, or no pack of it restores.
        if (std::string_view(status) == "issued") doc->number_text = std::string("X-") + id;
        ASSERT_TRUE(insert_document_row(db, *doc, std::nullopt, 1));
        // Issued documents carry their PDF, or no pack of them restores.
        const std::string pdf = "%PDF-1.7\n%%EOF\n";
        ASSERT_TRUE(update_document_pdf_row(db, id, std::vector<std::uint8_t>(pdf.begin(), pdf.end()), "00",
                                            std::string("/old/") + id + ".pdf"));
      }
    }
    must("add_payment", payment_json("pay1", "inv", 100));
    {
      auto guard = (*host)->state().db.lock();
      ASSERT_TRUE(guard);
      auto built = build_pack_zip(guard->connection(), std::vector<std::string>{"p1"});
      ASSERT_TRUE(built) << built.error().text();
      ASSERT_TRUE(write_atomic(platform::real_files(), guard->connection(), pack_, built->pack));
    }
    host->reset();
    seed_ = (dir_.path() / "seed" / Host::kDatabaseFileName).string();
  }

  std::string args_of(const WritingCommand& c) const {
    std::string args = c.args;
    if (const auto at = args.find("{image}"); at != std::string::npos) args.replace(at, 7, image_.string());
    if (const auto at = args.find("{dir}"); at != std::string::npos) args.replace(at, 5, dir_.path().string());
    if (const auto at = args.find("{pack}"); at != std::string::npos) args.replace(at, 6, pack_.string());
    return args;
  }

  // The rows a run of `c` without faults leaves, clock and random ids masked.
  std::vector<std::string> clean_run(const WritingCommand& c) {
    const std::string work = dir_.file("clean.sqlite3");
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(work + suffix);
    fs::copy_file(seed_, work);
    Connection db = std::move(open_database_file(work)).value();
    const auto run = run_command(db, c, args_of(c), dir_.path() / "docs");
    EXPECT_EQ(run.error, std::nullopt) << c.name << " fails without a fault";
    return testing::all_rows(db, Clock::Masked);
  }

  testing::TempDir dir_;
  testing::FixedLocale locale_{std::string("en-GB")};
  fs::path image_;
  fs::path pack_ = dir_.path() / "seed.cvpack";
  std::string seed_;
};

TEST_P(CommandFaults, StoresAllOrNothing) {
  const WritingCommand& c = GetParam();
  const std::string args = args_of(c);
  SCOPED_TRACE(std::string(c.name) + " " + args);
  const std::vector<std::string> clean = clean_run(c);
  for (const FaultPersist persist : {FaultPersist::No, FaultPersist::Yes}) {
    SCOPED_TRACE(persist == FaultPersist::Yes ? "persistent faults" : "one fault");
    const auto failures = testing::fault_loop(
        seed_, [&](Connection& db) { return run_command(db, c, args, dir_.path() / "docs"); },
        [&](Connection& db) {
          const std::vector<std::string> rows = testing::all_rows(db, Clock::Masked);
          if (c.name == "export_pack" && last_answer().find("backup_date_not_recorded") != std::string::npos) {
            // The pack is whole and the answer says its date could not be
            // recorded: that date is the one row the fault left out.
            std::vector<std::string> undated = clean;
            std::erase_if(undated, [](const std::string& r) { return r.starts_with("settings: last_export_at|"); });
            EXPECT_EQ(rows, undated);
            return;
          }
          EXPECT_EQ(rows, clean);
        },
        FaultLoopPlan{.persist = persist});
    EXPECT_GT(failures, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(WritingCommands, CommandFaults, ::testing::ValuesIn(writing_commands()),
                         [](const ::testing::TestParamInfo<WritingCommand>& info) {
                           return std::string(info.param.name) + "_" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace quorvane
