// The program killed (SIGKILL) at seeded random instants while it imports a
// data pack of many issued documents with their PDFs into a data folder that
// holds the same profile, then started again. After each restart: the
// database is sound, every file under a final name is one that a row names
// with its whole PDF, every imported row finds its file, no hidden file is
// left; then one more document is issued there, and no number is shown
// twice on disk (an import that left files behind without its rows would
// see its first number issued again).
//
// Half of the kills fall anywhere in the run, half shortly after the first
// hidden PDF appears (the writing of the files, their sync, the commit and
// the moves). Each kill starts from the same copy of the data folder.
// QV_KILLS sets the number of kills of each kind (25 unless set);
// QV_KILL_SEED the seed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "commands/kill_support.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using namespace kill_loop;

constexpr int kPackDocuments = 120;

class ImportKillLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pack: the profile with its documents issued elsewhere.
    std::string source_input = seed_lines();
    for (int i = 1; i <= kPackDocuments; ++i) {
      std::string id("s");
      id.append(std::to_string(i));
      source_input.append(draft_line(id));
      source_input.append(R"({"cmd":"issue_document","args":{"id":")").append(id).append("\"}}\n");
    }
    source_input += R"({"cmd":"export_pack","args":{"profileIds":["p1"],"dest":")" + pack().string() + "\"}}\n";
    {
      Program p(dir_.path() / "source", dir_.path() / "source-docs", source_input);
      ASSERT_TRUE(p.started());
      ASSERT_TRUE(p.wait(std::chrono::seconds(300)));
    }
    ASSERT_TRUE(fs::exists(pack()));
    // The data folder it goes into, which knows the profile already.
    Program p(dir_.path() / "template", dir_.path() / "template-docs", seed_lines());
    ASSERT_TRUE(p.wait(std::chrono::seconds(60)));
  }

  fs::path pack() const { return dir_.path() / "acme.cvpack"; }
  fs::path data() const { return dir_.path() / "data"; }
  fs::path docs() const { return dir_.path() / "docs"; }
  fs::path folder() const { return docs() / "Quorvane" / "Acme (p1)"; }

  void reset_target() {
    fs::remove_all(data());
    fs::remove_all(docs());
    fs::copy(dir_.path() / "template", data(), fs::copy_options::recursive);
    fs::create_directories(docs());
  }

  std::string import_input() const {
    return R"({"cmd":"apply_import","args":{"path":")" + pack().string() +
           R"(","resolutions":{"tinv":"after_max"}}})" + "\n";
  }

  // A start with nothing to do but its own start-up, the checks, then one
  // issue and the checks again.
  void restart_and_check(const std::string& what, int issue) {
    SCOPED_TRACE(what);
    {
      Program p(data(), docs(), "");
      ASSERT_TRUE(p.wait(std::chrono::seconds(60))) << "the restart failed";
    }
    check_documents_folder(data() / "quorvane.sqlite3", folder());
    if (::testing::Test::HasFailure()) return;
    std::string id("n");
    id.append(std::to_string(issue));
    std::string input = draft_line(id);
    input.append(R"({"cmd":"issue_document","args":{"id":")").append(id).append("\"}}\n");
    {
      Program p(data(), docs(), input);
      ASSERT_TRUE(p.wait(std::chrono::seconds(60))) << "the issue after the restart failed";
    }
    check_documents_folder(data() / "quorvane.sqlite3", folder());
  }

  testing::TempDir dir_;
};

TEST_F(ImportKillLoop, NoFileWithoutItsRowAndNoNumberTwice) {
  const std::uint64_t kills = env_number("QV_KILLS", 25);
  std::mt19937_64 rng(env_number("QV_KILL_SEED", 20261219));

  // The length of a whole import, and from its first hidden file to the
  // last one gone, measured without a kill.
  std::chrono::microseconds whole{0}, hidden{0};
  const auto measure = [&] {
    reset_target();
    const auto start = Clock::now();
    Program p(data(), docs(), import_input());
    Clock::time_point first{}, last{};
    while (!p.ended()) {
      const bool present = kill_loop::hidden_pdf_present(folder());
      if (present && first == Clock::time_point{}) first = Clock::now();
      if (!present && first != Clock::time_point{} && last == Clock::time_point{}) last = Clock::now();
      if (present) last = Clock::time_point{};
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const auto end = Clock::now();
    if (first == Clock::time_point{}) first = end;
    if (last == Clock::time_point{}) last = end;
    whole = std::chrono::duration_cast<std::chrono::microseconds>(end - start);
    hidden = std::chrono::duration_cast<std::chrono::microseconds>(last - first);
  };

  std::uint64_t landed = 0;
  int issue = 0;
  for (std::uint64_t k = 0; k < 2 * kills; ++k) {
    if (k % 10 == 0) {
      measure();
      {
        Connection db = testing::open_raw((data() / "quorvane.sqlite3").string());
        ASSERT_EQ(testing::int_of(db, "SELECT COUNT(*) FROM documents WHERE pdf_path IS NOT NULL"), kPackDocuments)
            << "the import without a kill did not store the pack";
      }
      restart_and_check("after an import without a kill", ++issue);
      if (HasFailure()) return;
    }
    const bool after_hidden = k % 2 == 1;
    const auto span = after_hidden ? hidden + hidden / 2 + std::chrono::milliseconds(1) : whole - whole / 10;
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(span.count(), 1))(rng));
    reset_target();
    {
      Program p(data(), docs(), import_input());
      EXPECT_TRUE(p.started());
      const auto limit = Clock::now() + std::chrono::seconds(60);
      if (after_hidden) {
        while (!kill_loop::hidden_pdf_present(folder()) && !p.ended() && Clock::now() < limit) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      }
      std::this_thread::sleep_for(delay);
      if (!p.ended()) {
        p.kill();
        ++landed;
      }
    }
    restart_and_check("import kill " + std::to_string(k) + " at " + std::to_string(delay.count()) + " us" +
                          (after_hidden ? " after the first hidden file" : ""),
                      ++issue);
    if (HasFailure()) return;
  }
  EXPECT_GE(landed, kills) << landed << " of " << 2 * kills << " kills came before the end";
  std::printf("%llu of %llu kills came before the end of their run\n", static_cast<unsigned long long>(landed),
              static_cast<unsigned long long>(2 * kills));
}

}  // namespace
}  // namespace quorvane
