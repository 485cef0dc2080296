// The pack's members as the archive writer takes them: an image or PDF read
// from its row when its turn comes and a list made as it is written, whose
// failures are the export's own, and a pack that fails leaves no file.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/database.h"
#include "import/pack_export.h"
#include "import/pack_format.h"
#include "import/pack_seed.h"
#include "platform/clock.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// A list whose rows stop reading after its opening bracket.
class FailingStream final : public PackStream {
 public:
  ExportResultOf<void> open() override {
    started_ = false;
    return {};
  }
  ExportResultOf<bool> next(std::string& out) override {
    if (started_) return unexpected(ExportError::db(DbError::refused("the rows went away")));
    started_ = true;
    out.push_back('[');
    return true;
  }
  void close() override { ++closed; }

  int closed = 0;

 private:
  bool started_ = false;
};

class PackWrite : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  platform::PinnedClock clock_{1'700'000'000};
  fs::path dest_ = dir_.path() / "backup.cvpack";
};

TEST_F(PackWrite, AMembersFailureIsTheExportsAndLeavesNoFile) {
  struct Case {
    std::string what;
    std::function<void(Connection&, std::vector<PackMember>&)> change;
    ExportError::Kind kind;
    std::string error;
  };
  const auto stream = std::make_shared<FailingStream>();
  const std::vector<Case> cases = {
      {"an image whose stored bytes changed since the pack was built",
       [](Connection& db, std::vector<PackMember>&) { ASSERT_TRUE(db.execute("UPDATE assets SET bytes = x'00'")); },
       ExportError::Kind::Zip, "the stored bytes of assets/{logo}.png changed while the pack was written"},
      {"a PDF whose row is gone",
       [](Connection& db, std::vector<PackMember>&) { ASSERT_TRUE(db.execute("DELETE FROM document_pdfs")); },
       ExportError::Kind::Db, "not found"},
      {"a list that fails as it is made",
       [&](Connection&, std::vector<PackMember>& members) {
         PackMember m;
         m.name = "notes/list.json";
         m.size = 2;
         m.stream = stream;
         members.push_back(std::move(m));
       },
       ExportError::Kind::Db, "refused: the rows went away"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Connection db = open_memory_database(clock_).value();
    testing::seed_pack_rows(db);
    const std::vector<std::string> ids = {"p1"};
    auto built = build_pack_zip(db, ids);
    ASSERT_TRUE(built) << built.error().text();
    c.change(db, built->pack.members);
    auto written = write_atomic(platform::real_files(), db, dest_, built->pack);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), c.kind);
    std::string error = c.error;
    if (const auto at = error.find("{logo}"); at != std::string::npos) {
      error.replace(at, 6, testing::rows_of(db, "SELECT id FROM assets WHERE kind = 'logo'").at(0));
    }
    EXPECT_EQ(written.error().text(), error);
    EXPECT_FALSE(fs::exists(dest_));
    EXPECT_TRUE(fs::is_empty(dir_.path())) << "no partial file is left";
  }
  EXPECT_EQ(stream->closed, 1) << "a list that failed is closed";
}

// A list that names one profile twice would write each of its records
// twice, which the import refuses: both packs are refused before anything
// is read, even a setup pack where no image name would clash.
TEST_F(PackWrite, AProfileNamedTwiceIsRefusedBeforeAnythingIsRead) {
  Connection db = open_memory_database(clock_).value();
  testing::seed_pack_rows(db);
  ASSERT_TRUE(db.execute("DELETE FROM profile_marks"));
  const std::vector<std::string> ids = {"p1", "p1"};
  for (const auto& build : {build_pack_zip, build_setup_zip}) {
    auto built = build(db, ids);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().kind(), ExportError::Kind::ProfileTwice);
    EXPECT_EQ(built.error().text(), "profile_ids names profile \"p1\" twice");
  }
  EXPECT_TRUE(build_setup_zip(db, std::vector<std::string>{"p1"}));
}

}  // namespace
}  // namespace quorvane
