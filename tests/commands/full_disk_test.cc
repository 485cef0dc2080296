// The exports and reports when the disk fills up: every write of the file
// seam answers ENOSPC (reading goes on as a full disk lets it). Each answer
// names the folder the file was to go into and says that nothing was
// written, and nothing was.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "db/database.h"
#include "platform/fault.h"
#include "platform/faulty_files.h"
#include "support/forwarding_files.h"
#include "test_support.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Once `full`, each call that writes goes through the fault seam's twin,
// which answers ENOSPC for every one; a folder that is already there is
// still found.
class FullDisk final : public testing::ForwardingFiles {
 public:
  bool full = false;

  platform::FileResult<void> create_exclusive(const fs::path& p, std::span<const std::uint8_t> b) override {
    return files().create_exclusive(p, b);
  }
  platform::FileResult<void> write_atomic(const fs::path& p, std::span<const std::uint8_t> b) override {
    return files().write_atomic(p, b);
  }
  platform::FileResult<void> create_folders(const fs::path& p) override {
    std::error_code ec;
    if (fs::is_directory(p, ec)) return {};
    return files().create_folders(p);
  }
  platform::FileResult<std::unique_ptr<platform::FileWriter>> create_writer(const fs::path& p,
                                                                            platform::FileMode mode) override {
    return files().create_writer(p, mode);
  }
  platform::FileResult<void> move_new(const fs::path& from, const fs::path& to) override {
    return files().move_new(from, to);
  }

 private:
  platform::Files& files() {
    if (!full) return platform::real_files();
    arm_fault({.nth = 1, .sites = fault_sites::kFiles, .persist = FaultPersist::Yes});
    return full_;
  }
  platform::FaultyFiles full_{platform::real_files(), ENOSPC};
};

std::vector<std::string> files_under(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::exists(root, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
  }
  return out;
}

class FullDiskTest : public testing::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The reports' profile, party and issued documents, as they stand
    // before the host opens.
    fs::create_directories(dir_.path() / "data");
    {
      Connection db = open_database_file((dir_.path() / "data" / Host::kDatabaseFileName).string()).value();
      std::ifstream in(fs::path(QV_SOURCE_DIR) / "tests/commands/fixtures/reports.sql", std::ios::binary);
      std::stringstream sql;
      sql << in.rdbuf();
      ASSERT_TRUE(db.execute_batch(sql.str()));
    }
    files_override_ = &disk_;
    open_host();
    // A profile without documents, whose pack holds nothing unrestorable.
    ASSERT_TRUE(call("save_profile",
                     R"({"profile":{"id":"p3","display_name":"Gamma","legal_name":"Gamma Ltd","is_company":true,)"
                     R"("currency":"EUR","due_in_days":14,"paper_size":"A4",)"
                     R"("number_style":"comma_thousands_period_decimal","date_style":"ymd"}})")
                    .ok);
    std::ofstream(dir_.path() / "source.pdf", std::ios::binary) << "%PDF-1.7\n%%EOF\n";
    fs::create_directories(out());
  }
  void TearDown() override {
    disarm_fault();
    HostTest::TearDown();
  }

  fs::path out() const { return dir_.path() / "out"; }
  FullDisk disk_;
};

TEST_F(FullDiskTest, AnExportOrReportOnAFullDiskNamesItsFolderAndWritesNothing) {
  struct Case {
    const char* command;
    std::string args;
    // Where the file goes: "out" for the chosen destination, "docs" for the
    // profile's documents folder (as a report made before found it).
    const char* into;
  };
  const std::string dest = (out() / "file").string();
  const std::string source = (dir_.path() / "source.pdf").string();
  const Case cases[] = {
      {"export_pack", R"({"profileIds":["p3"],"dest":")" + dest + R"(.cvpack"})", "out"},
      {"export_setup", R"({"profileIds":["p3"],"dest":")" + dest + R"(.cvsetup"})", "out"},
      {"save_pdf_as", R"({"source":")" + source + R"(","dest":")" + dest + R"(.pdf"})", "out"},
      {"range_summary_csv", R"({"profileId":"p1","from":"2024-01-01","to":"2024-01-31"})", "docs"},
      {"range_summary_pdf", R"({"profileId":"p1","from":"2024-01-01","to":"2024-01-31"})", "docs"},
      {"register_pdf", R"({"profileId":"p1","from":"2024-01-01","to":"2024-01-31"})", "docs"},
      {"party_statement_pdf", R"({"profileId":"p1","partyId":"c1"})", "docs"},
  };
  // The documents folder a report goes into, as a first report makes it.
  const Answer first = call("range_summary_csv", cases[3].args);
  ASSERT_TRUE(first.ok) << first.text;
  const fs::path docs = fs::path(json::parse_value(first.text).value().as_string()).parent_path();
  fs::remove(json::parse_value(first.text).value().as_string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const fs::path folder = std::string(c.into) == "out" ? out() : docs;
    disk_.full = true;
    const Answer answer = call(c.command, c.args);
    disk_.full = false;
    disarm_fault();
    EXPECT_EQ(answer, testing::err("the disk holding " + folder.string() + " is full; nothing was written"));
    EXPECT_EQ(files_under(folder), std::vector<std::string>{});
  }
  // Room again: each writes its file.
  for (const Case& c : cases) EXPECT_TRUE(call(c.command, c.args).ok) << c.command;
}

}  // namespace
}  // namespace quorvane
