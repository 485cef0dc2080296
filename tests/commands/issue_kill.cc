// The program killed (SIGKILL, its typesetting helper with it) at seeded
// random instants while it issues one document or a batch, then started
// again, over and over on one data folder. After each restart: the database
// is sound, every file under a final name is one that a row names, every
// issued row finds its whole PDF (its SHA-256) under its path, no hidden
// file is left and no number is shown twice on disk.
//
// Half of the kills fall anywhere in the run, half shortly after the first
// hidden PDF appears (the end of the typesetting, the write of the bytes,
// the commit and the moves). QV_KILLS sets the number of kills of each kind
// of run (10 unless set); QV_KILL_SEED the seed. The same is done to an
// export and to a saved copy (WriteKillLoop), and to the start that writes
// again the files of issued documents whose hidden file went missing
// (RecoveryKillLoop).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "commands/kill_support.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using namespace kill_loop;

class IssueKillLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    Program p(data(), docs(), seed_lines());
    ASSERT_TRUE(p.started());
    ASSERT_TRUE(p.wait(std::chrono::seconds(60)));
  }

  fs::path data() const { return dir_.path() / "data"; }
  fs::path docs() const { return dir_.path() / "docs"; }
  fs::path folder() const { return docs() / "Quorvane" / "Acme (p1)"; }

  bool hidden_pdf_present() const { return kill_loop::hidden_pdf_present(folder()); }

  // One run of `input`, killed `delay` after its start, or `delay` after
  // the first hidden PDF appears; answers whether the kill came before the
  // end.
  bool run_and_kill(const std::string& input, std::chrono::microseconds delay, bool after_hidden_file) {
    Program p(data(), docs(), input);
    EXPECT_TRUE(p.started());
    const auto limit = Clock::now() + std::chrono::seconds(60);
    if (after_hidden_file) {
      while (!hidden_pdf_present() && !p.ended() && Clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
    std::this_thread::sleep_for(delay);
    if (p.ended()) return false;
    p.kill();
    return true;
  }

  // A start with nothing to do but its own start-up, then the checks.
  void restart_and_check(const std::string& what) {
    SCOPED_TRACE(what);
    {
      Program p(data(), docs(), "");
      ASSERT_TRUE(p.wait(std::chrono::seconds(60))) << "the restart failed";
    }
    check_documents_folder(data() / "quorvane.sqlite3", folder());
  }

  testing::TempDir dir_;
};

TEST_F(IssueKillLoop, NoFileOutlivesItsRowAndNoRowItsFile) {
  const std::uint64_t kills = env_number("QV_KILLS", 10);
  std::mt19937_64 rng(env_number("QV_KILL_SEED", 20261217));

  // The length of a whole run, and of the stretch from the first hidden
  // file to the last one gone (the commit and the moves), measured without
  // a kill.
  struct Lengths {
    std::chrono::microseconds whole{0}, hidden{0};
  };
  const auto measure = [&](const std::string& input) {
    const auto start = Clock::now();
    Program p(data(), docs(), input);
    Clock::time_point first{}, last{};
    while (!p.ended()) {
      const bool present = hidden_pdf_present();
      if (present && first == Clock::time_point{}) first = Clock::now();
      if (!present && first != Clock::time_point{} && last == Clock::time_point{}) last = Clock::now();
      if (present) last = Clock::time_point{};
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const auto end = Clock::now();
    if (first == Clock::time_point{}) first = end;
    if (last == Clock::time_point{}) last = end;
    return Lengths{std::chrono::duration_cast<std::chrono::microseconds>(end - start),
                   std::chrono::duration_cast<std::chrono::microseconds>(last - first)};
  };
  int next_id = 0;
  int next_row = 0;
  const auto issue_input = [&] {
    std::string id("k");
    id.append(std::to_string(++next_id));
    std::string input = draft_line(id);
    input.append(R"({"cmd":"issue_document","args":{"id":")").append(id).append("\"}}\n");
    return input;
  };
  const auto batch_input = [&] {
    next_row += 8;
    return batch_line(next_row, 8);
  };
  std::uint64_t landed = 0;
  for (const bool batch : {false, true}) {
    Lengths lengths;
    for (std::uint64_t k = 0; k < kills; ++k) {
      // The machine's pace changes; measure again now and then.
      if (k % 10 == 0) {
        lengths = measure(batch ? batch_input() : issue_input());
        restart_and_check("after a run without a kill");
      }
      const bool after_hidden = k % 2 == 1;
      const auto span = after_hidden ? lengths.hidden + lengths.hidden / 2 + std::chrono::milliseconds(1)
                                     : lengths.whole - lengths.whole / 10;
      const auto delay = std::chrono::microseconds(
          std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(span.count(), 1))(rng));
      const std::string input = batch ? batch_input() : issue_input();
      landed += run_and_kill(input, delay, after_hidden) ? 1 : 0;
      restart_and_check(std::string(batch ? "batch" : "issue") + " kill " + std::to_string(k) + " at " +
                        std::to_string(delay.count()) + " us" + (after_hidden ? " after the first hidden file" : ""));
      if (HasFailure()) return;
    }
  }
  // Most kills must land before the run ends, or the loop proves little.
  EXPECT_GE(landed, kills) << landed << " of " << 2 * kills << " kills came before the end";
  std::printf("%llu of %llu kills came before the end of their run\n", static_cast<unsigned long long>(landed),
              static_cast<unsigned long long>(2 * kills));
}

// The program killed while it exports a pack or saves a copy of a file
// into a folder of the user's, then started again: the start removes what
// the kill left there, so the folder holds only whole files under their own
// names.
class WriteKillLoop : public IssueKillLoop {
 protected:
  fs::path out() const { return dir_.path() / "out"; }
  fs::path source() const { return dir_.path() / "source.pdf"; }

  void check_out_folder(const std::string& what) {
    SCOPED_TRACE(what);
    {
      Program p(data(), docs(), "");
      ASSERT_TRUE(p.wait(std::chrono::seconds(60))) << "the restart failed";
    }
    for (const auto& e : fs::directory_iterator(out())) {
      const std::string name = e.path().filename().string();
      ASSERT_FALSE(name.starts_with(".")) << "a partial file stayed: " << name;
      if (name == "copy.pdf") {
        EXPECT_EQ(fs::file_size(e.path()), fs::file_size(source())) << "a half copy";
      }
    }
    Connection db = testing::open_raw((data() / "quorvane.sqlite3").string());
    EXPECT_EQ(testing::int_of(db, "SELECT COUNT(*) FROM settings WHERE key LIKE 'write_in_progress.%'"), 0);
  }
};

TEST_F(WriteKillLoop, NoPartialFileOutlivesTheNextStart) {
  const std::uint64_t kills = env_number("QV_KILLS", 10);
  std::mt19937_64 rng(env_number("QV_KILL_SEED", 20261219));
  fs::create_directories(out());
  {
    // Large enough that its copy takes a while to write and sync.
    std::ofstream big(source(), std::ios::binary);
    const std::string block(1 << 20, 'p');
    for (int i = 0; i < 64; ++i) big << block;
  }
  const std::string copy = R"({"cmd":"save_pdf_as","args":{"source":")" + source().string() + R"(","dest":")" +
                           (out() / "copy.pdf").string() + "\"}}\n";
  std::string pack;
  for (int i = 0; i < 300; ++i) {
    std::string id("w");
    id.append(std::to_string(i));
    pack += draft_line(id);
  }
  pack += R"({"cmd":"export_pack","args":{"profileIds":["p1"],"dest":")" + (out() / "books.cvpack").string() +
          "\"}}\n";
  {
    // The drafts are made once; later runs only export them again.
    Program p(data(), docs(), pack);
    ASSERT_TRUE(p.wait(std::chrono::seconds(120)));
  }
  const std::string export_only = pack.substr(pack.rfind(R"({"cmd":"export_pack")"));
  std::uint64_t landed = 0;
  for (const std::string* input : {&copy, &export_only}) {
    // The kills fall within the fastest of three whole runs: one slow run
    // (a sync that waits on the disk) would put most of them after the end
    // of the runs they stop.
    auto whole = std::chrono::microseconds::max();
    for (int run = 0; run < 3; ++run) {
      const auto start = Clock::now();
      {
        Program p(data(), docs(), *input);
        ASSERT_TRUE(p.wait(std::chrono::seconds(120)));
      }
      whole = std::min(whole, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start));
    }
    for (std::uint64_t k = 0; k < kills; ++k) {
      const auto delay = std::chrono::microseconds(
          std::uniform_int_distribution<std::int64_t>(whole.count() / 4, std::max<std::int64_t>(whole.count(), 1))(rng));
      landed += run_and_kill(*input, delay, false) ? 1 : 0;
      std::string what(input == &copy ? "copy" : "export");
      what.append(" kill ").append(std::to_string(k)).append(" at ").append(std::to_string(delay.count())).append(" us");
      check_out_folder(what);
      if (HasFailure()) return;
    }
  }
  EXPECT_GE(landed, kills) << landed << " of " << 2 * kills << " kills came before the end";
  std::printf("%llu of %llu kills came before the end of their run\n", static_cast<unsigned long long>(landed),
              static_cast<unsigned long long>(2 * kills));
}

// The start that writes the files of issued documents again from their
// stored PDFs (their folder emptied before their moves were made, or the
// hidden file a build before this one left short), killed at random
// instants. After each kill nothing under a final or a hidden name is short
// (a hidden file left untouched since it was planted aside); the next start
// finishes every move with the whole file.
class RecoveryKillLoop : public IssueKillLoop {
 protected:
  struct Issued {
    std::string id;
    std::string bytes;
  };

  // Every final file goes and every move is recorded again, as a kill
  // before the moves and a lost folder leave them; every third document
  // with `short_hidden` keeps half its file under the hidden name.
  void lose_files(const std::vector<Issued>& issued, bool short_hidden) {
    for (const auto& e : fs::directory_iterator(folder())) fs::remove(e.path());
    Connection db = testing::open_raw((data() / "quorvane.sqlite3").string());
    for (std::size_t i = 0; i < issued.size(); ++i) {
      ASSERT_TRUE(db.execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?1, '1')",
                             "pdf_move_pending." + issued[i].id));
      if (short_hidden && i % 3 == 0) {
        std::ofstream(folder() / ("." + issued[i].id + ".pdf.partial"), std::ios::binary)
            << issued[i].bytes.substr(0, issued[i].bytes.size() / 2);
      }
    }
  }

  bool recovery_begun() const {
    std::error_code ec;
    for (fs::directory_iterator it(folder(), ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.starts_with(".qv-") || !name.starts_with(".")) return true;
    }
    return false;
  }

  // What a kill may leave: whole files under final names, and under hidden
  // names either the whole file or the half planted before the start.
  void check_after_kill(const std::vector<Issued>& issued, const std::string& what) {
    SCOPED_TRACE(what);
    std::set<std::string> whole, halves;
    for (const Issued& doc : issued) {
      whole.insert(doc.bytes);
      halves.insert(doc.bytes.substr(0, doc.bytes.size() / 2));
    }
    for (const auto& e : fs::directory_iterator(folder())) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".qv-")) continue;  // a temporary the next start removes
      const std::string bytes = read_file(e.path());
      const bool hidden = name.ends_with(".pdf.partial");
      EXPECT_TRUE(whole.contains(bytes) || (hidden && halves.contains(bytes)))
          << name << " holds " << bytes.size() << " bytes";
    }
  }
};

TEST_F(RecoveryKillLoop, NoKillOfTheRecoveryLeavesAShortFile) {
  const std::uint64_t kills = env_number("QV_KILLS", 10);
  std::mt19937_64 rng(env_number("QV_KILL_SEED", 20261225));
  {
    std::string input;
    for (int i = 0; i < 24; ++i) {
      std::string id("r");
      id.append(std::to_string(i));
      input.append(draft_line(id)).append(R"({"cmd":"issue_document","args":{"id":")").append(id).append("\"}}\n");
    }
    Program p(data(), docs(), input);
    ASSERT_TRUE(p.wait(std::chrono::seconds(120)));
  }
  std::vector<Issued> issued;
  {
    Connection db = testing::open_raw((data() / "quorvane.sqlite3").string());
    for (const std::string& row :
         testing::rows_of(db, "SELECT id, pdf_path FROM documents WHERE status <> 'draft' ORDER BY id")) {
      const std::size_t bar = row.find('|');
      issued.push_back(Issued{row.substr(0, bar), read_file(row.substr(bar + 1))});
    }
  }
  ASSERT_EQ(issued.size(), 24u);
  std::uint64_t landed = 0;
  for (const bool short_hidden : {false, true}) {
    // The stretch from the first file of the recovery to the end of the
    // run, the fastest of three.
    auto span = std::chrono::microseconds::max();
    for (int run = 0; run < 3; ++run) {
      lose_files(issued, short_hidden);
      Program p(data(), docs(), "");
      while (!recovery_begun() && !p.ended()) std::this_thread::sleep_for(std::chrono::microseconds(100));
      const auto begun = Clock::now();
      ASSERT_TRUE(p.wait(std::chrono::seconds(60)));
      span = std::min(span, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun));
      check_documents_folder(data() / "quorvane.sqlite3", folder());
    }
    for (std::uint64_t k = 0; k < kills; ++k) {
      lose_files(issued, short_hidden);
      const auto delay = std::chrono::microseconds(
          std::uniform_int_distribution<std::int64_t>(0, std::max<std::int64_t>(span.count(), 1))(rng));
      bool killed = false;
      {
        Program p(data(), docs(), "");
        while (!recovery_begun() && !p.ended()) std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::this_thread::sleep_for(delay);
        killed = !p.ended();
        if (killed) p.kill();
      }
      landed += killed ? 1 : 0;
      std::string what(short_hidden ? "with short hidden files" : "without hidden files");
      what.append(", kill ").append(std::to_string(k)).append(" at ").append(std::to_string(delay.count())).append(" us");
      check_after_kill(issued, what);
      restart_and_check(what);
      if (HasFailure()) return;
    }
  }
  EXPECT_GE(landed, kills) << landed << " of " << 2 * kills << " kills came before the end";
  std::printf("%llu of %llu kills came before the end of their run\n", static_cast<unsigned long long>(landed),
              static_cast<unsigned long long>(2 * kills));
}

}  // namespace
}  // namespace quorvane
