#include "pdfstore/issue_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "db/documents.h"
#include "db/settings.h"
#include "pdfstore/docs_folder.h"
#include "pdfstore/issue_fixture.h"
#include "pdfstore/start_moves.h"
#include "platform/fault.h"
#include "platform/faulty_files.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

TEST(PdfTemporaryNames, ReadBackToTheirIdAndNothingElse) {
  struct Case {
    std::string id;
    std::string name;
  };
  const Case cases[] = {
      {.id = "3f2a9c1e-0000-4000-8000-000000000001", .name = ".3f2a9c1e-0000-4000-8000-000000000001.pdf.partial"},
      {.id = "d_1", .name = ".d_1.pdf.partial"},
      {.id = "../x", .name = ".=2e2e2f78.pdf.partial"},
      {.id = "a.b", .name = ".=612e62.pdf.partial"},
      {.id = "", .name = ".=.pdf.partial"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdf_temporary_name(c.id), c.name) << c.id;
    if (!c.id.empty()) {
      EXPECT_EQ(document_id_of_temporary(c.name), c.id) << c.name;
    }
  }
  for (const std::string_view other :
       {"d1.pdf.partial", ".d1.pdf", ".d1.pdf.partial.bak", ".=6431.pdf.partial", ".=zz.pdf.partial",
        ".=2e2.pdf.partial", "..pdf.partial", ".report-1234.partial"}) {
    EXPECT_EQ(document_id_of_temporary(other), std::nullopt) << other;
  }
}

// The names planned for a whole book: every planned hash stays found as the
// table grows past the room reserved, hashes that differ only in their
// upper bits among them, and none that was never planned is.
TEST(PlannedPdfNames, EveryPlannedNameIsFoundAndNoOther) {
  PlannedPdfNames planned;
  planned.reserve(1000);
  constexpr std::uint64_t kNames = 100'000;
  for (std::uint64_t i = 0; i < kNames; ++i) planned.insert(i % 2 == 0 ? i << 40 : i * 0x9E3779B97F4A7C15ULL + 7);
  for (std::uint64_t i = 0; i < kNames; ++i) {
    ASSERT_TRUE(planned.contains(i % 2 == 0 ? i << 40 : i * 0x9E3779B97F4A7C15ULL + 7)) << i;
    ASSERT_FALSE(planned.contains((i << 40) + 3)) << i;
  }
}

// The final names an issue plans: a name with an entry, or planned for an
// earlier file of one commit, is passed over; what is there is never
// touched; a party name never reaches outside the folder.
TEST(PlanPdfFilePath, PassesOverTakenAndPlannedNamesInsideTheFolder) {
  TempDir tmp;
  const fs::path folder = tmp.path() / "P (p1)";
  fs::create_directories(folder);
  write_file(folder / "INV-0001 ACME.pdf", "someone else's");
  PlannedPdfNames claimed;
  const auto plan = [&](std::string_view number, std::string_view party) {
    return plan_pdf_file_path(platform::real_files(), folder, number, party, &claimed).value();
  };
  EXPECT_EQ(plan("INV-0001", "ACME"), folder / "INV-0001 ACME (2).pdf");
  EXPECT_EQ(plan("INV-0001", "ACME"), folder / "INV-0001 ACME (3).pdf");
  EXPECT_EQ(plan_pdf_file_path(platform::real_files(), folder, "INV-0001", "ACME").value(),
            folder / "INV-0001 ACME (2).pdf")
      << "a plan of its own knows nothing of the others";
  EXPECT_EQ(read_file(folder / "INV-0001 ACME.pdf"), "someone else's");

  std::string arabic;
  while (arabic.size() < 300) arabic += "نور";
  const std::string parties[] = {"../../x", "..", "/etc/passwd", "a\nb", "\"q\"", "NUL", "con", arabic,
                                 std::string(300, '/')};
  for (const std::string& party : parties) {
    const fs::path path = plan("", party);
    EXPECT_EQ(path.parent_path(), folder) << party;
    EXPECT_LE(path.filename().string().size() + kFreeNameSuffixRoom, kMaxFileNameBytes) << party;
  }
}

// A file system on which every look at a name fails.
class RefusingFiles final : public platform::Files {
 public:
  platform::FileResult<platform::BoundedRead> read_bounded(const fs::path& p, std::size_t) override {
    return fail(p);
  }
  platform::FileResult<platform::BoundedRead> read_stream(const fs::path& p, const platform::ChunkSink&) override {
    return fail(p);
  }
  platform::FileResult<void> create_exclusive(const fs::path& p, std::span<const std::uint8_t>) override {
    return fail(p);
  }
  platform::FileResult<void> write_atomic(const fs::path& p, std::span<const std::uint8_t>) override {
    return fail(p);
  }
  platform::FileResult<void> create_folders(const fs::path&) override { return {}; }
  platform::FileResult<bool> remove(const fs::path& p) override { return fail(p); }
  platform::FileResult<std::optional<platform::FileStat>> stat(const fs::path& p) override { return fail(p); }

 private:
  static Unexpected<platform::FileError> fail(const fs::path& p) {
    return unexpected(platform::FileError{std::make_error_code(std::errc::no_space_on_device), p});
  }
};

TEST(PlanPdfFilePath, AFailureIsAnsweredNotTakenForAFreeOrTakenName) {
  RefusingFiles files;
  const auto planned = plan_pdf_file_path(files, "/nowhere", "INV-1", "");
  ASSERT_FALSE(planned.has_value());
  EXPECT_EQ(planned.error().code, std::errc::no_space_on_device);
  EXPECT_EQ(planned.error().path, fs::path("/nowhere") / "INV-1.pdf");
}

class PdfRecoveryTest : public IssueFixture {
 protected:
  // Every file in the profile folder with its content.
  std::map<std::string, std::string> folder_files() const {
    std::map<std::string, std::string> out;
    if (!fs::exists(profile_folder())) return out;
    for (const auto& e : fs::directory_iterator(profile_folder())) out[e.path().filename().string()] = read_file(e.path());
    return out;
  }
  std::string row_path(std::string_view id) { return select_document_pdf(file.db(), id).value().value().path; }
  std::string row_bytes(std::string_view id) {
    const auto bytes = select_document_pdf(file.db(), id).value().value().bytes;
    return {bytes.begin(), bytes.end()};
  }
  fs::path hidden(std::string_view id) const { return profile_folder() / pdf_temporary_name(id); }

  // Issued documents whose files a crash left in every state the start
  // meets, drafts and ghosts with hidden files, and files not ours.
  void make_scene() {
    for (const char* id : {"moved", "taken", "linked", "draft"}) add_draft(id, std::string("Client ") + id);
    for (const char* id : {"moved", "taken", "linked"}) ASSERT_TRUE(issue(id)) << id;
    for (const char* id : {"moved", "taken", "linked"}) names_[id] = fs::path(row_path(id)).filename().string();
    // A crash between the commit and the move.
    fs::rename(row_path("moved"), hidden("moved"));
    // ... and a file that took the name meanwhile.
    fs::rename(row_path("taken"), hidden("taken"));
    write_file(row_path("taken"), "not ours");
    // A crash between link and unlink.
    fs::create_hard_link(row_path("linked"), hidden("linked"));
    write_file(hidden("draft"), "half");
    write_file(hidden("ghost"), "half");
    write_file(profile_folder() / ".report-1234.partial", "half");
    write_file(profile_folder() / ".qv-1234.part", "half");
    for (const char* foreign : {".notes", "x.partial", ".moved.pdf.partial.bak", "letter.pdf"}) {
      write_file(profile_folder() / foreign, "mine");
    }
  }

  std::string second_taken_name() const {
    const std::string& name = names_.at("taken");
    return name.substr(0, name.size() - 4) + " (2).pdf";
  }

  // The end every start reaches, however often it was cut short.
  void expect_scene_finished() {
    const std::map<std::string, std::string> expected = {
        {names_.at("moved"), row_bytes("moved")},
        {names_.at("taken"), "not ours"},
        {second_taken_name(), row_bytes("taken")},
        {names_.at("linked"), row_bytes("linked")},
        {".notes", "mine"},
        {"x.partial", "mine"},
        {".moved.pdf.partial.bak", "mine"},
        {"letter.pdf", "mine"},
    };
    EXPECT_EQ(folder_files(), expected);
    EXPECT_EQ(row_path("taken"), (profile_folder() / second_taken_name()).string());
    EXPECT_EQ(row_path("moved"), (profile_folder() / names_.at("moved")).string());
  }

  std::map<std::string, std::string> names_;
};

TEST_F(PdfRecoveryTest, StartFinishesCommittedFilesAndRemovesTheRest) {
  make_scene();
  const PdfRecovery r = finish_interrupted_pdf_files(file.db(), platform::real_files(), docs_root());
  EXPECT_EQ(r.failures, std::vector<std::string>{});
  EXPECT_EQ(r.moved, 3u);
  EXPECT_EQ(r.removed, 4u);
  expect_scene_finished();
  // A second start finds nothing to do.
  const PdfRecovery again = finish_interrupted_pdf_files(file.db(), platform::real_files(), docs_root());
  EXPECT_EQ(again.moved + again.removed, 0u);
  EXPECT_EQ(finish_interrupted_pdf_files(file.db(), platform::real_files(), docs.path() / "none").failures,
            std::vector<std::string>{});
}

// The listing, the moves and the removals fail in turn, once and for good:
// the start goes on, names what it left, never puts a file under a name no
// row holds, and a later start finishes the same.
TEST_F(PdfRecoveryTest, AStartCutShortByTheDiskLeavesTheRestForTheNext) {
  make_scene();
  const fs::path kept = docs.path() / "kept";
  fs::copy(profile_folder(), kept);
  platform::FaultyFiles faulty;
  for (const FaultPersist persist : {FaultPersist::No, FaultPersist::Yes}) {
    for (std::uint64_t n = 1;; ++n) {
      ASSERT_LE(n, 100u);
      SCOPED_TRACE("call " + std::to_string(n) + (persist == FaultPersist::Yes ? " for good" : " once"));
      fs::remove_all(profile_folder());
      fs::copy(kept, profile_folder());
      exec_or_fail(file.db(), "UPDATE documents SET pdf_path = '" + (profile_folder() / names_.at("taken")).string() +
                                  "' WHERE id = 'taken'");
      arm_fault({.nth = n, .sites = fault_sites::kFiles, .persist = persist});
      const PdfRecovery r = finish_interrupted_pdf_files(file.db(), faulty, docs_root());
      disarm_fault();
      const bool fired = fault_fired();
      EXPECT_EQ(r.failures.empty(), !fired) << (r.failures.empty() ? "" : r.failures.front());
      // Every PDF under a final name is one a row names, with its bytes.
      for (const auto& [name, bytes] : folder_files()) {
        if (name.starts_with(".") || name == "letter.pdf" || name == "x.partial") continue;
        if (name == names_.at("taken") && bytes == "not ours") continue;
        bool named = false;
        for (const char* id : {"moved", "taken", "linked"}) {
          named = named || (fs::path(row_path(id)).filename() == name && row_bytes(id) == bytes);
        }
        EXPECT_TRUE(named) << name;
      }
      const PdfRecovery next = finish_interrupted_pdf_files(file.db(), platform::real_files(), docs_root());
      EXPECT_EQ(next.failures, std::vector<std::string>{});
      expect_scene_finished();
      if (!fired || ::testing::Test::HasFailure()) break;
    }
  }
}

// The real file system, but the documents folder vanishes (its whole tree)
// just before the first move after the commit, taking the hidden file with
// it.
class VanishingFolder final : public platform::Files {
 public:
  explicit VanishingFolder(fs::path root) : root_(std::move(root)) {}

  platform::FileResult<platform::BoundedRead> read_bounded(const fs::path& p, std::size_t n) override {
    return real().read_bounded(p, n);
  }
  platform::FileResult<platform::BoundedRead> read_stream(const fs::path& p, const platform::ChunkSink& s) override {
    return real().read_stream(p, s);
  }
  platform::FileResult<void> create_exclusive(const fs::path& p, std::span<const std::uint8_t> b) override {
    return real().create_exclusive(p, b);
  }
  platform::FileResult<void> write_atomic(const fs::path& p, std::span<const std::uint8_t> b) override {
    return real().write_atomic(p, b);
  }
  platform::FileResult<void> create_folders(const fs::path& p) override { return real().create_folders(p); }
  platform::FileResult<bool> remove(const fs::path& p) override { return real().remove(p); }
  platform::FileResult<std::optional<platform::FileStat>> stat(const fs::path& p) override { return real().stat(p); }
  platform::FileResult<void> create_empty_synced(const fs::path& p) override { return real().create_empty_synced(p); }
  platform::FileResult<platform::PendingSync> overwrite_sync_started(const fs::path& p,
                                                                   std::span<const std::uint8_t> b) override {
    return real().overwrite_sync_started(p, b);
  }
  platform::FileResult<void> move_new_sync_later(const fs::path& from, const fs::path& to) override {
    fs::remove_all(root_);
    return real().move_new_sync_later(from, to);
  }

 private:
  static platform::Files& real() { return platform::real_files(); }
  fs::path root_;
};

std::vector<std::string> pending_moves(Connection& db) {
  return select_setting_keys_with_prefix(db, setting_keys::kPdfMovePendingPrefix).value();
}

// The documents folder vanishes between the commit and the move: the issue
// stands, its warning says what the next start will do, and that start
// writes the file again from the stored PDF; once in place nothing is
// recorded any more, so a file the user removes later is never made again.
TEST_F(PdfRecoveryTest, AFileLostBeforeItsMoveIsWrittenAgainFromTheStoredPdf) {
  add_draft("d1", "ACME");
  VanishingFolder vanishing(docs_root());
  const auto issued = issue_draft_document(file.db(), PdfStoreEnv{.files = vanishing, .world = env.world},
                                           docs_root(), "d1");
  ASSERT_TRUE(issued) << issued.error().text();
  ASSERT_TRUE(issued->folder_warning);
  EXPECT_TRUE(issued->folder_warning->starts_with("stored; then: ")) << *issued->folder_warning;
  EXPECT_TRUE(issued->folder_warning->ends_with(
      "the PDF is kept with the document, and its file " + fs::path(row_path("d1")).filename().string() +
      " will be put in place at the next start that can write to the documents folder"))
      << *issued->folder_warning;
  EXPECT_FALSE(fs::exists(docs_root()));
  EXPECT_EQ(pending_moves(file.db()), std::vector<std::string>{"pdf_move_pending.d1"});

  const PdfRecovery r = finish_interrupted_pdf_files(file.db(), platform::real_files(), docs_root());
  EXPECT_EQ(r.failures, std::vector<std::string>{});
  EXPECT_EQ(r.restored, 1u);
  EXPECT_EQ(read_file(row_path("d1")), row_bytes("d1"));
  EXPECT_EQ(folder_files().size(), 1u);
  EXPECT_EQ(pending_moves(file.db()), std::vector<std::string>{});

  fs::remove(row_path("d1"));
  const PdfRecovery again = finish_interrupted_pdf_files(file.db(), platform::real_files(), docs_root());
  EXPECT_EQ(again.restored + again.moved, 0u);
  EXPECT_EQ(folder_files(), (std::map<std::string, std::string>{}));
}

// What the start does with each recorded move: a file in place only clears
// its record; a lost one is written again, under the next free name when
// another file took its name; a stored PDF that fails its SHA-256 is not
// written and keeps its record; a document not issued any more drops it. A
// file removed without a record is never made again.
TEST_F(PdfRecoveryTest, RecordedMovesAreFinishedByWhatTheRowsHold) {
  for (const char* id : {"placed", "lost", "taken", "tampered", "deleted"}) {
    add_draft(id, std::string("Client ") + id);
    ASSERT_TRUE(issue(id)) << id;
  }
  EXPECT_EQ(pending_moves(file.db()), std::vector<std::string>{}) << "issuing leaves no record once in place";
  for (const char* id : {"placed", "lost", "taken", "tampered", "ghost"}) {
    ASSERT_TRUE(record_pdf_move(file.db(), id)) << id;
  }
  const std::string taken_name = row_path("taken");
  for (const char* id : {"lost", "taken", "tampered", "deleted"}) fs::remove(row_path(id));
  write_file(taken_name, "not ours");
  exec_or_fail(file.db(), "UPDATE documents SET pdf_sha256 = '00' WHERE id = 'tampered'");

  const PdfRecovery r = finish_interrupted_pdf_files(file.db(), platform::real_files(), docs_root());
  EXPECT_EQ(r.restored, 2u);
  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_TRUE(r.failures.front().starts_with("tampered: ")) << r.failures.front();
  EXPECT_EQ(pending_moves(file.db()), std::vector<std::string>{"pdf_move_pending.tampered"});
  EXPECT_EQ(read_file(row_path("lost")), row_bytes("lost"));
  EXPECT_EQ(read_file(taken_name), "not ours");
  EXPECT_EQ(row_path("taken"), taken_name.substr(0, taken_name.size() - 4) + " (2).pdf");
  EXPECT_EQ(read_file(row_path("taken")), row_bytes("taken"));
  EXPECT_FALSE(fs::exists(row_path("tampered")));
  EXPECT_FALSE(fs::exists(row_path("deleted")));
  EXPECT_EQ(folder_files().size(), 4u);  // placed, lost, taken twice
}

// What a start finds it does nothing with until asked, and a command that
// needs one document's file finishes that document's move before the rest.
TEST_F(PdfRecoveryTest, AStartFindsItsMovesAndACommandFinishesItsOwnFirst) {
  for (const char* id : {"first", "second", "lost"}) {
    add_draft(id, std::string("Client ") + id);
    ASSERT_TRUE(issue(id)) << id;
    ASSERT_TRUE(record_pdf_move(file.db(), id)) << id;
  }
  // Killed before any move: two files hidden, one folder's file lost.
  fs::rename(row_path("first"), hidden("first"));
  fs::rename(row_path("second"), hidden("second"));
  fs::remove(row_path("lost"));
  write_file(hidden("ghost"), "half");
  write_file(profile_folder() / ".report-1234.partial", "half");

  StartPdfMoves moves(file.db(), platform::real_files(), docs_root());
  EXPECT_TRUE(moves.pending());
  // Three recorded moves, and four hidden files (two of them those of
  // recorded moves).
  EXPECT_EQ(moves.progress().total, 7u);
  EXPECT_FALSE(fs::exists(row_path("second"))) << "finding moves nothing";
  // Made after the start (an issue under way), a hidden file is none of its
  // business.
  write_file(hidden("later"), "half");

  EXPECT_EQ(moves.finish_for_path(file.db(), platform::real_files(), row_path("second")), row_path("second"));
  EXPECT_EQ(read_file(row_path("second")), row_bytes("second"));
  EXPECT_FALSE(fs::exists(row_path("first")));
  moves.finish_for_document(file.db(), platform::real_files(), "lost");
  EXPECT_EQ(read_file(row_path("lost")), row_bytes("lost"));
  EXPECT_EQ(moves.finish_for_path(file.db(), platform::real_files(), "/elsewhere/x.pdf"), "/elsewhere/x.pdf");
  EXPECT_EQ(moves.progress().done, 2u);

  // Given no time at all, each share does one thing and says what is left.
  int shares = 1;
  while (moves.run_until(file.db(), platform::real_files(), std::chrono::steady_clock::now())) ++shares;
  EXPECT_EQ(shares, 5);
  EXPECT_FALSE(moves.pending());
  EXPECT_EQ(moves.progress().done, 7u);
  EXPECT_EQ(moves.recovery().moved, 2u);
  EXPECT_EQ(moves.recovery().restored, 1u);
  EXPECT_EQ(moves.recovery().removed, 2u);
  EXPECT_EQ(moves.recovery().failures, std::vector<std::string>{});
  EXPECT_EQ(pending_moves(file.db()), std::vector<std::string>{});
  EXPECT_EQ(folder_files().size(), 4u);
  EXPECT_EQ(read_file(hidden("later")), "half");
}

}  // namespace
}  // namespace quorvane
