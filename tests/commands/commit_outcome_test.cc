// The writers whose work ends in a commit, under a disk that fails from
// the Nth file call of SQLite on and stays failed until the program is gone
// (so its close cannot tidy the log away), for each N over the command's
// last calls, its commit among them; then the program starts again on the
// same folders. A plain failure answered is never a change the next start
// finds stored; a change that may have been stored says so, and only a
// fault that came once the commit record was in the log says it; and
// after the start every issued document has its whole file under its path
// and no hidden file stays.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "commands/host.h"
#include "db/fault.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"
#include "test_support.h"
#include "util/sha256.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kProfile =
    R"({"profile":{"id":"p1","display_name":"Acme","legal_name":"Acme Ltd","is_company":true,"currency":"EUR",)"
    R"("due_in_days":14,"paper_size":"A4","number_style":"comma_thousands_period_decimal","date_style":"ymd"}})";
constexpr std::string_view kType =
    R"({"docType":{"id":"tinv","profile_id":"p1","name":"Certificate","number_prefix":"B-","next_number":1,)"
    R"("purpose":"other","layout":{"v":1,"grid_mm":5,"dir":"ltr","blocks":[]}}})";
constexpr std::string_view kSalesType =
    R"({"docType":{"id":"tsal","profile_id":"p1","name":"Invoice","number_prefix":"S-","next_number":1,)"
    R"("purpose":"sales","layout":{"v":1,"grid_mm":5,"dir":"ltr","blocks":[]}}})";

std::string draft(std::string_view id, std::string_view type = "tinv", std::string_view purpose = "other") {
  return R"({"document":{"id":")" + std::string(id) + R"(","profile_id":"p1","doc_type_id":")" + std::string(type) +
         R"(","purpose":")" + std::string(purpose) + R"(","status":"draft",)"
         R"("issuer":{"display_name":"Acme"},"party":{"name":"Ann"},"lines":[],)"
         R"("layout":{"v":1,"grid_mm":5,"dir":"ltr","blocks":[]},"issue_date":"2026-03-01","currency":"EUR"}})";
}

struct Writer {
  std::string_view name;
  std::string args;  // "{pack}" stands for the pack's path
  // Whether the change is stored, read after the next start.
  std::string_view stored_sql;
};

class CommitOutcome : public ::testing::Test {
 protected:
  void SetUp() override {
    // The seed: the profile, its type, a draft and an issued document.
    with_host(dir_.path() / "seed", [&](Host& host) {
      must(host, "save_profile", std::string(kProfile));
      must(host, "save_type", std::string(kType));
      must(host, "save_draft", draft("d1"));
      must(host, "save_type", std::string(kSalesType));
      must(host, "save_draft", draft("d0", "tsal", "sales"));
      must(host, "issue_document", R"({"id":"d0"})");
    }, seed_docs());
    // A pack of the same profile with one more issued document.
    with_host(dir_.path() / "source", [&](Host& host) {
      must(host, "save_profile", std::string(kProfile));
      must(host, "save_type", std::string(kType));
      must(host, "save_draft", draft("s1"));
      must(host, "issue_document", R"({"id":"s1"})");
      must(host, "export_pack", R"({"profileIds":["p1"],"dest":")" + pack().string() + "\"}");
    }, dir_.path() / "source-docs");
  }

  fs::path pack() const { return dir_.path() / "p.cvpack"; }
  fs::path data() const { return dir_.path() / "data"; }
  fs::path docs() const { return dir_.path() / "docs"; }
  fs::path seed_docs() const { return dir_.path() / "seed-docs"; }

  template <class Body>
  void with_host(const fs::path& data_dir, Body body, std::optional<fs::path> docs_root = std::nullopt) {
    auto host = Host::open(
        HostOptions{.data_dir = data_dir, .docs_root = docs_root.value_or(docs()), .system_locale = &locale_});
    ASSERT_TRUE(host) << host.error().text();
    body(**host);
  }

  static void must(Host& host, std::string_view name, const std::string& args) {
    const Answer a = host.invoke_blocking(std::string(name), args);
    ASSERT_TRUE(a.ok) << name << ": " << a.text;
  }

  void fresh_copy() {
    fs::remove_all(docs());
    fs::copy(seed_docs(), docs(), fs::copy_options::recursive);
    fs::remove_all(data());
    fs::create_directories(data());
    fs::copy_file(dir_.path() / "seed" / Host::kDatabaseFileName, data() / Host::kDatabaseFileName);
  }

  // Runs `w` on a fresh copy with the disk failing from file call `nth`
  // on, the program closed while it stays failed; answers the answer and
  // whether the fault fired.
  std::pair<Answer, bool> run_failing(const Writer& w, std::uint64_t nth) {
    fresh_copy();
    auto host = Host::open(HostOptions{.data_dir = data(), .docs_root = docs(), .system_locale = &locale_});
    EXPECT_TRUE(host) << host.error().text();
    if (!host) return {};
    std::string args = w.args;
    if (const auto at = args.find("{pack}"); at != std::string::npos) args.replace(at, 6, pack().string());
    ScopedDbFault fault(
        {.nth = nth, .sites = static_cast<unsigned>(DbFaultSite::File), .persist = FaultPersist::Yes});
    Answer answer = (*host)->invoke_blocking(std::string(w.name), args);
    host->reset();
    return {answer, db_fault_fired()};
  }

  // After the next start: every issued row finds its whole file, and no
  // hidden file is left.
  void check_files() {
    with_host(data(), [](Host&) {});
    Connection db = testing::open_raw((data() / Host::kDatabaseFileName).string());
    EXPECT_EQ(testing::integrity(db), "ok");
    for (const std::string& row :
         testing::rows_of(db, "SELECT pdf_path, pdf_sha256 FROM documents WHERE status <> 'draft'")) {
      const std::size_t bar = row.rfind('|');
      std::ifstream in(row.substr(0, bar), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      EXPECT_EQ(sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
                row.substr(bar + 1))
          << "an issued document without its whole file: " << row.substr(0, bar);
    }
    for (const auto& e : fs::recursive_directory_iterator(docs())) {
      EXPECT_FALSE(e.path().filename().string().starts_with(".")) << "a hidden file stayed: " << e.path();
    }
  }

  testing::TempDir dir_;
  testing::FixedLocale locale_{std::string("en-GB")};
};

TEST_F(CommitOutcome, NoPlainFailureForAStoredChangeAndNoIssuedDocumentWithoutItsFile) {
  const std::vector<Writer> writers = {
      {"issue_document", R"({"id":"d1"})", "SELECT COUNT(*) FROM documents WHERE id = 'd1' AND status = 'issued'"},
      {"issue_batch", R"({"typeId":"tinv","rows":[{"party_name":"Bo"},{"party_name":"Cy"}]})",
       "SELECT COUNT(*) > 1 FROM documents WHERE status = 'issued'"},
      {"apply_import", R"({"path":"{pack}","resolutions":{}})", "SELECT COUNT(*) FROM documents WHERE id = 's1'"},
      {"add_payment",
       R"({"payment":{"id":"pay1","document_id":"d0","date":"2026-03-02","amount":100,"method":"bank"}})",
       "SELECT COUNT(*) FROM payments WHERE id = 'pay1'"},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(std::string(w.name));
    // The command's file calls, counted on a run without a fault; the
    // loop covers the last of them, where the commit is made.
    std::uint64_t calls = 0;
    {
      fresh_copy();
      auto host = Host::open(HostOptions{.data_dir = data(), .docs_root = docs(), .system_locale = &locale_});
      ASSERT_TRUE(host);
      std::string args = w.args;
      if (const auto at = args.find("{pack}"); at != std::string::npos) args.replace(at, 6, pack().string());
      arm_db_fault(
          {.nth = std::numeric_limits<std::uint64_t>::max(), .sites = static_cast<unsigned>(DbFaultSite::File)});
      const Answer clean = (*host)->invoke_blocking(std::string(w.name), args);
      calls = db_fault_calls();
      disarm_db_fault();
      ASSERT_TRUE(clean.ok) << clean.text;
    }
    bool unknown_seen = false;
    int unknown_unstored = 0;
    for (std::uint64_t nth = calls > 30 ? calls - 30 : 1;; ++nth) {
      SCOPED_TRACE("failing from file call " + std::to_string(nth));
      const auto [answer, fired] = run_failing(w, nth);
      check_files();
      Connection db = testing::open_raw((data() / Host::kDatabaseFileName).string());
      const bool stored = testing::int_of(db, std::string(w.stored_sql)) == 1;
      if (answer.ok) {
        EXPECT_TRUE(stored);
      } else if (answer.text.starts_with(kMayHaveBeenStoredPrefix)) {
        unknown_seen = true;
        if (!stored) ++unknown_unstored;
      } else if (!answer.text.starts_with(kStoredThenPrefix)) {
        EXPECT_FALSE(stored) << "a plain failure for a stored change: " << answer.text;
      }
      if (::testing::Test::HasFailure() || !fired) break;
    }
    EXPECT_TRUE(unknown_seen) << "no commit failed with an unknown outcome";
    // Only a fault once the commit record was in the log may leave the
    // answer open: here the record's page, the one such fault that the
    // next start does not find stored.
    EXPECT_LE(unknown_unstored, 1) << "a fault before the commit record answered that the change may be stored";
  }
}

}  // namespace
}  // namespace quorvane
