// The statement of account and the CSV report through the command frame:
// what the statement reads back as, its overflow refusal, and every SQLite
// and file call of both commands failed in turn.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "commands/command_dates.h"
#include "commands/table.h"
#include "db/database.h"
#include "db/documents_fixture.h"
#include "pdfstore/report_tools.h"
#include "platform/faulty_files.h"
#include "render/world.h"
#include "support/fault_loop.h"
#include "support/temp_dir.h"
#include "test_support.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

std::string seed_sql() {
  std::ifstream in(fs::path(QV_SOURCE_DIR) / "tests/commands/fixtures/reports.sql", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> files_under(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) out.push_back(e.path().filename().string());
  }
  return out;
}

class ReportCommandsTest : public ::testing::Test {
 protected:
  ReportCommandsTest() {
    Connection db = open_database_file(seed_).value();
    testing::exec_or_fail(db, seed_sql());
  }

  // Runs one command on `db` through a dispatcher whose files fail on the
  // fault seam's turn, and hands the connection back.
  Answer run(Connection& db, std::string_view name, std::string_view args) {
    AppState state(std::move(db), false);
    Answer answer;
    {
      Runtime runtime(RuntimeOptions{.worker_threads = 1, .blocking_threads = 1});
      const Dispatcher dispatcher(builtin_commands(), runtime,
                                  CommandEnv{.system_locale = &locale_,
                                             .docs_root = root(),
                                             .files = &files_,
                                             .clock = &clock_,
                                             .world = world_},
                                  &state);
      std::promise<Answer> promise;
      dispatcher.invoke(std::string(name), json::parse_value(args),
                        [&](Answer a) { promise.set_value(std::move(a)); });
      answer = promise.get_future().get();
    }
    auto guard = state.db.lock();
    if (guard) db = std::move(guard->connection());
    return answer;
  }
  Answer run(std::string_view name, std::string_view args) {
    Connection db = open_database_file(seed_).value();
    return run(db, name, args);
  }
  void sql(const std::string& s) {
    Connection db = open_database_file(seed_).value();
    testing::exec_or_fail(db, s);
  }
  fs::path root() const { return dir_.path() / "docs"; }
  fs::path saved(const Answer& a) {
    EXPECT_TRUE(a.ok) << a.text;
    return fs::path(json::parse_value(a.text).value().as_string());
  }

  testing::TempDir dir_;
  std::string seed_ = dir_.file("seed.sqlite3");
  testing::FixedLocale locale_{std::string("en-GB")};
  platform::FaultyFiles files_;
  platform::PinnedClock clock_{unix_secs_on_local_day(CalendarDate{2024, 3, 1})};
  std::shared_ptr<TypesettingWorld> world_ = new_typst_world();
};

TEST_F(ReportCommandsTest, TheStatementListsOpenItemsUnderThePartysPresentName) {
  const std::string name = "Globex \"Intl\" \\ #]\nفرع دبي";
  sql("UPDATE counterparties SET name = '" + name + "' WHERE id = 'c1'");
  // a1 is open less its credit note; paying a5 in full takes it off.
  sql("INSERT INTO payments(id,document_id,paid_on,amount_minor,method,created_at) "
      "VALUES('pay2','a5','2024-02-01',2000,'bank',1)");
  const fs::path pdf = saved(run("party_statement_pdf", R"({"profileId":"p1","partyId":"c1"})"));
  EXPECT_EQ(pdf.filename().string(), "Statement Globex -Intl- - #]-فرع دبي.pdf");
  ASSERT_TRUE(testing::qpdf_check_passes(pdf));
  const std::string text = testing::pdf_text(pdf);
  for (const std::string& want : {name, std::string("EUR Number Issue date Due date INV-0001 2024-01-05 2024-02-05"),
                                  std::string("9.00 Total: EUR 9.00 USD"), std::string("INV-0010 2024-02-01"),
                                  std::string("10.00 Total: USD 10.00")}) {
    EXPECT_TRUE(testing::reads(text, want));
  }
  EXPECT_EQ(text.find("INV-0005"), std::string::npos) << text;
  EXPECT_EQ(text.find("old name"), std::string::npos) << text;

  // Another profile's party has nothing open here.
  const fs::path other_pdf = saved(run("party_statement_pdf", R"({"profileId":"p1","partyId":"c2"})"));
  const std::string other = testing::pdf_text(other_pdf);
  // It says what it is, who sends it and when, before whom it is for; its
  // tags read in that order too.
  const std::string order =
      "Statement of account Acme \"Works\" Acme Ltd 1 Main St Springfield 12345 Utopia Date: 2024-03-01 "
      "Other No open items.";
  EXPECT_TRUE(testing::reads(other, order)) << other;
  const testing::ToolRun tags =
      testing::run_tool("pdfinfo -struct-text " + testing::shell_quote(other_pdf.string()) + " 2>&1");
  // pdfinfo writes each tag's text in quotes, one tag a line.
  std::string tagged;
  for (const char c : tags.out) {
    if (c == ' ' || c == '\n' || c == '"') {
      if (!tagged.empty() && tagged.back() != ' ') tagged += ' ';
    } else {
      tagged += c;
    }
  }
  // Its title is its one first-level heading.
  EXPECT_NE(tags.out.find("H1 \"Statement of account"), std::string::npos) << tags.out;
  EXPECT_EQ(tagged.find("H1", tagged.find("H1") + 1), std::string::npos) << tags.out;
  EXPECT_NE(tagged.find("Statement of account P (block) Acme Works Acme Ltd 1 Main St Springfield 12345 "
                        "Utopia P (block) Date: 2024-03-01 Other"),
            std::string::npos)
      << tags.out;
  if (const char* keep = std::getenv("QV_KEEP_PDF")) {
    fs::copy_file(pdf, fs::path(keep) / "statement.pdf", fs::copy_options::overwrite_existing);
  }
}

// What the party has to its credit is listed, never hidden: a document paid
// beyond its gross and a credit note that corrects no document are credit
// lines, and the total nets them; a void credit note is not listed.
TEST_F(ReportCommandsTest, TheStatementListsThePartysCreditAndNetsItsTotal) {
  const std::string row_head =
      "INSERT INTO documents(id,profile_id,type_id,number_text,status,party_id,party_json,issuer_json,currency,"
      "issue_date,due_date,lines_json,totals_json,layout_snapshot_json,original_doc_id,created_at,updated_at) VALUES";
  sql("UPDATE counterparties SET name = 'شركة الخليج' WHERE id = 'c1'");
  sql("INSERT INTO payments(id,document_id,paid_on,amount_minor,method,created_at) "
      "VALUES('pay2','a5','2024-02-01',3000,'bank',1)");
  sql(row_head + "('cn2','p1','tcn','CN-2','sent','c1','{\"name\":\"G\"}','{\"display_name\":\"Acme\"}','EUR',"
                 "'2024-01-13',NULL,'[]','{\"net\":250,\"discount\":0,\"tax\":0,\"gross\":250,\"breakdown\":[]}',"
                 "'{\"v\":1,\"grid_mm\":5,\"dir\":\"ltr\",\"blocks\":[]}',NULL,120,120),"
                 "('cn3','p1','tcn','CN-3','void','c1','{\"name\":\"G\"}','{\"display_name\":\"Acme\"}','EUR',"
                 "'2024-01-14',NULL,'[]','{\"net\":900,\"discount\":0,\"tax\":0,\"gross\":900,\"breakdown\":[]}',"
                 "'{\"v\":1,\"grid_mm\":5,\"dir\":\"ltr\",\"blocks\":[]}',NULL,121,121)");
  const fs::path pdf = saved(run("party_statement_pdf", R"({"profileId":"p1","partyId":"c1"})"));
  const std::string text = testing::pdf_text(pdf);
  // a1 is 12.00 less its linked credit note's 3.00; a5, 24.00, is paid 34.00.
  for (const std::string want : {"INV-0001 2024-01-05 2024-02-05", "INV-0005 2024-01-10 Credit -10.00",
                                  "CN-2 2024-01-13 Credit -2.50", "Total: EUR -3.50", "Total: USD 10.00"}) {
    EXPECT_TRUE(testing::reads(text, want)) << want << "\n" << text;
  }
  EXPECT_EQ(text.find("CN-3"), std::string::npos) << text;
  EXPECT_EQ(text.find("No open items."), std::string::npos) << text;
  if (const char* keep = std::getenv("QV_KEEP_PDF")) {
    fs::copy_file(pdf, fs::path(keep) / "statement-credit.pdf", fs::copy_options::overwrite_existing);
  }
}

// A Letter profile's statement and range summary print on Letter, as its
// register and its documents do.
TEST_F(ReportCommandsTest, ALetterProfilesReportsPrintOnLetter) {
  sql("UPDATE profiles SET paper = 'Letter' WHERE id = 'p1'");
  for (const auto& [name, args] :
       {std::pair<std::string, std::string>{"party_statement_pdf", R"({"profileId":"p1","partyId":"c1"})"},
        {"range_summary_pdf", R"({"profileId":"p1","from":"2024-01-01","to":"2024-01-31"})"}}) {
    const fs::path pdf = saved(run(name, args));
    const testing::ToolRun info = testing::run_tool("pdfinfo " + testing::shell_quote(pdf.string()));
    EXPECT_NE(info.out.find("612 x 792 pts"), std::string::npos) << name << "\n" << info.out;
  }
}

// Open balances whose sum leaves 64 bits are refused, not wrapped.
TEST_F(ReportCommandsTest, AStatementTotalBeyond64BitsIsOverflow) {
  sql("UPDATE documents SET totals_json = '{\"net\":9223372036854775000,\"discount\":0,\"tax\":0,"
      "\"gross\":9223372036854775000,\"breakdown\":[]}' WHERE id IN ('a1', 'a5')");
  sql("DELETE FROM payments; UPDATE documents SET original_doc_id = NULL");
  const Answer a = run("party_statement_pdf", R"({"profileId":"p1","partyId":"c1"})");
  EXPECT_EQ(a, testing::err("Overflow"));
  EXPECT_EQ(files_under(root()), std::vector<std::string>{});
}

// Every SQLite and file call of the two commands fails in turn: an error is
// answered each time, the database is as it was, and no report file stays.
TEST_F(ReportCommandsTest, EachFailedCallLeavesNoReport) {
  struct Case {
    std::string_view name, args, file;
  };
  const Case cases[] = {
      {"party_statement_pdf", R"({"profileId":"p1","partyId":"c1"})", "Statement Globex.pdf"},
      {"range_summary_csv", R"({"profileId":"p1","from":"2024-01-01","to":"2024-01-31"})",
       "Range summary 2024-01-01 to 2024-01-31.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t failures = testing::fault_loop(
        seed_,
        [&](Connection& db) -> std::optional<std::string> {
          const Answer a = run(db, c.name, c.args);
          if (a.ok) return std::nullopt;
          EXPECT_EQ(files_under(root()), std::vector<std::string>{}) << a.text;
          return a.text;
        },
        [&](Connection&) {
          EXPECT_EQ(files_under(root()), std::vector<std::string>{std::string(c.file)});
          fs::remove_all(root());
        },
        testing::FaultLoopPlan{.sites = kDbAndFileFaultSites});
    EXPECT_GT(failures, 10u);
  }
}

}  // namespace
}  // namespace quorvane
