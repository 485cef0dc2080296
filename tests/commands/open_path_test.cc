// The start-up open path: a newer build's database refused, a start on a
// disk that takes no writes, owner-only modes, the books closed at the end,
// and the partial files a kill leaves outside the documents folder.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/command.h"
#include "commands/host.h"
#include "commands/partial_writes.h"
#include "commands/table.h"
#include "db/database.h"
#include "db/fault.h"
#include "db/migrations.h"
#include "db/settings.h"
#include "import/pack_export.h"
#include "support/db_readers.h"
#include "support/forwarding_files.h"
#include "test_support.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::err;
using testing::HostTest;
using testing::ok;

// Only the id varies between profiles. It is spliced into the JSON unescaped, so callers must pass
// one without quotes or backslashes.
std::string profile_args(std::string_view id) {
  return R"({"profile":{"id":")" + std::string(id) +
         R"(","display_name":"Acme","legal_name":"Acme Ltd","is_company":true,"currency":"EUR","due_in_days":14,)"
         R"("paper_size":"A4","number_style":"comma_thousands_period_decimal","date_style":"ymd"}})";
}

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string, the
// same as an empty file.
std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under `folder` with its bytes.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
  std::map<std::string, std::string> out;
  // A missing folder gives an empty map, where the iterator would throw, so a snapshot can be
  // taken before the folder exists.
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    // Keys are relative to `folder`. Folders get a marker value so that even a new empty one makes
    // two snapshots differ. Modes and times are not part of the snapshot; mode_of covers modes.
    out[fs::relative(e.path(), folder).string()] = e.is_regular_file() ? bytes_of(e.path()) : "<folder>";
  }
  return out;
}

// A failed stat gives 0, which matches none of the modes the tests expect, so a missing file fails
// the comparison.
std::uint32_t mode_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  // The mask drops the file type bits: a regular file's 0100644 becomes 0644.
  return st.st_mode & 07777;
}

// The machine's files, but the data folder's write probe answers `refusal`
// and setting a mode answers `mode_refusal`, when set.
class DiskFiles final : public testing::ForwardingFiles {
 public:
  // Both overrides start empty, and an empty one forwards to the real call. Tests set and reset
  // them between starts to change how the same disk behaves.
  std::optional<std::error_code> refusal;
  std::optional<std::error_code> mode_refusal;
  int modes_set = 0;

  platform::FileResult<void> probe_writable(const fs::path& p) override {
    if (refusal) return unexpected(platform::FileError{*refusal, p});
    return ForwardingFiles::probe_writable(p);
  }
  platform::FileResult<void> set_mode(const fs::path& p, std::uint32_t mode) override {
    // Counted before the refusal check, so a failed attempt counts too and zero means no attempt
    // was made.
    ++modes_set;
    if (mode_refusal) return unexpected(platform::FileError{*mode_refusal, p});
    return ForwardingFiles::set_mode(p, mode);
  }
};

class OpenPath : public HostTest {
 protected:
  fs::path data() const { return dir_.path() / "data"; }
  fs::path db_file() const { return data() / Host::kDatabaseFileName; }
  // A folder with a profile and a saved language, closed as a quit leaves
  // it.
  void make_books() {
    // A failed ASSERT here returns from make_books only, not from the calling test, which then
    // carries on without closed books.
    open_host();
    ASSERT_EQ(call("save_profile", profile_args("p1")).ok, true);
    ASSERT_EQ(call("set_ui_setting", R"({"key":"ui_language","value":"es"})"), ok("null"));
    host_.reset();
  }
  // Hands back the result instead of asserting success, for starts that are expected to fail.
  // `files_override_` wins over the real files when a test has set it.
  Result<std::unique_ptr<Host>, HostError> try_open() {
    return Host::open(HostOptions{.data_dir = data(),
                                  .docs_root = dir_.path() / "docs",
                                  .system_locale = &locale_,
                                  .opener = &recorder_,
                                  .commands = &testing::test_commands(),
                                  .files = files_override_ != nullptr ? files_override_ : &files_,
                                  .clock = &clock_,
                                  .log = &log_text_});
  }
  std::ostringstream log_text_;
  DiskFiles disk_;
};

TEST_F(OpenPath, ANewerBuildsDatabaseIsRefusedAndNothingIsWritten) {
  fs::create_directories(data());
  {
    // The inner scope closes this connection before the first snapshot, so any change seen later
    // comes from the start under test.
    Connection raw = testing::open_raw(db_file().string());
    // The schema version is kept in user_version; two above kSchemaVersion is newer than this
    // build can read. Write-ahead logging makes a stray open likely to show, since SQLite would
    // put -wal and -shm files beside the database.
    ASSERT_TRUE(raw.execute_batch("PRAGMA journal_mode = WAL; CREATE TABLE later(x); INSERT INTO later VALUES (1);"
                                  "PRAGMA user_version = " + std::to_string(kSchemaVersion + 2) + ";"));
  }
  // This is mode 0750, unlike the 0700 a normal start sets, so tightening before the version check
  // would show below.
  fs::permissions(data(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const auto before = tree_of(dir_.path());
  // The second round adds a read-only disk: the version refusal must win over the fallback that
  // opens books read-only.
  for (bool read_only : {false, true}) {
    disk_.refusal = read_only ? std::optional(std::make_error_code(std::errc::read_only_file_system)) : std::nullopt;
    files_override_ = &disk_;
    auto host = try_open();
    ASSERT_FALSE(host);
    // `refusal` separates a deliberate no from a start that broke; the log index test below
    // expects false.
    EXPECT_TRUE(host.error().refusal);
    EXPECT_EQ(host.error().text(),
              "This data folder was last used by a newer Quorvane (schema version " +
                  std::to_string(kSchemaVersion + 2) + "); this version reads up to " +
                  std::to_string(kSchemaVersion) + ". Nothing was changed.");
    EXPECT_EQ(tree_of(dir_.path()), before) << "neither the file, its log, nor the documents folder";
    EXPECT_EQ(mode_of(data()), 0750u) << "modes are not touched either";
  }
}

TEST_F(OpenPath, AFullOrReadOnlyDiskOpensTheBooksReadOnly) {
  make_books();
  struct Case {
    std::errc refusal;
    std::string cause;
  };
  // A full or read-only file system is blamed on the disk, a denied permission on the folder, so
  // each error code needs its own wording.
  const std::vector<Case> cases = {
      {std::errc::no_space_on_device, "the disk holding " + data().string() + " is full"},
      {std::errc::read_only_file_system, "the disk holding " + data().string() + " is read-only"},
      {std::errc::permission_denied, "the folder " + data().string() + " is read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    disk_.refusal = std::make_error_code(c.refusal);
    files_override_ = &disk_;
    log_ = &log_text_;
    log_text_.str("");
    // Only the data folder is compared, because the export below writes elsewhere under the same
    // temporary folder.
    const auto before = tree_of(data());
    open_host();
    EXPECT_EQ(log_text_.str(), "quorvane: " + c.cause + "; the books are open read-only\n");
    EXPECT_EQ(host_->read_only_cause(), c.cause);

    // The books are read, and documents can be exported elsewhere.
    EXPECT_EQ(call("get_ui_setting", R"({"key":"ui_language"})"), ok(R"("es")"));
    EXPECT_TRUE(call("get_profile", R"({"id":"p1"})").ok);
    const fs::path out = dir_.path() / "elsewhere" / "books.cvpack";
    fs::create_directories(out.parent_path());
    const Answer exported = call("export_pack", R"({"profileIds":["p1"],"dest":")" + out.string() + R"("})");
    EXPECT_TRUE(exported.ok) << exported.text;
    EXPECT_TRUE(fs::is_regular_file(out));
    // Removed so that the next round's file check cannot pass on this round's export.
    fs::remove(out);

    // Every writer answers the one refusal, before its body runs.
    const std::string refusal = "refused: the books are open read-only: " + c.cause;
    EXPECT_EQ(call("set_ui_setting", R"({"key":"ui_language","value":"fr"})"), err(refusal));
    EXPECT_EQ(call("save_profile", profile_args("p2")), err(refusal));
    // The test sets up no type t1, yet the answer is the read-only refusal and not a complaint
    // about the type.
    EXPECT_EQ(call("new_document", R"({"profileId":"p1","typeId":"t1"})"), err(refusal));
    // Closed before the comparison, so that anything written on closing is caught as well.
    host_.reset();
    EXPECT_EQ(tree_of(data()), before) << "nothing written, last_export_at included";
  }
}

TEST_F(OpenPath, ARightPinUnlocksReadOnlyBooksThatCannotTakeTheCount) {
  open_host();
  ASSERT_EQ(call("set_pin", R"({"pin":"135790"})"), ok("null"));
  // A wrong try on writable books, kept as the reference answer for the same try on read-only
  // ones.
  const Answer wrong = call("unlock_pin", R"({"pin":"000000"})");
  ASSERT_FALSE(wrong.ok);
  host_.reset();
  disk_.refusal = std::make_error_code(std::errc::read_only_file_system);
  files_override_ = &disk_;
  log_ = &log_text_;
  open_host();
  ASSERT_TRUE(host_->state().locked);
  // The whole answer is compared, so a failed attempt to store the count must not leak into the
  // text the user sees.
  EXPECT_EQ(call("unlock_pin", R"({"pin":"000000"})"), wrong) << "answered as before, nothing counted";
  EXPECT_EQ(call("unlock_pin", R"({"pin":"135790"})"), ok("null"));
  EXPECT_FALSE(host_->state().locked);
  // The language was never set here, so a successful read gives null; what matters is that reading
  // works once unlocked.
  EXPECT_EQ(call("get_ui_setting", R"({"key":"ui_language"})"), ok("null"));
}

TEST_F(OpenPath, EveryCommandNamedAsAWriterIsACommand) {
  std::vector<std::string> names;
  for (const CommandSpec& spec : builtin_command_specs()) names.emplace_back(spec.name);
  // The check runs from the writer list to the command table and not back: it catches a misspelt
  // or renamed entry, not a writing command left off the list.
  for (std::string_view writer : kWritesBooks) {
    EXPECT_NE(std::find(names.begin(), names.end(), writer), names.end()) << writer;
  }
}

// A log index the system will not open for writing, start after start,
// fails the start with the file and the reason; books that would refuse
// every write are never handed to the commands.
TEST_F(OpenPath, ALogIndexThatWillNotOpenForWritingFailsTheStartNamingIt) {
  make_books();
  // The fault lasts as long as this object and hits paths ending in -shm. EACCES is what becomes
  // "Permission denied" in the expected text.
  ScopedDbOpenFault fault({.suffix = "-shm", .error = EACCES});
  auto opened = try_open();
  ASSERT_FALSE(opened);
  EXPECT_FALSE(opened.error().refusal);
  EXPECT_EQ(opened.error().text(),
            "sqlite error: cannot open " + db_file().string() + "-shm for writing: Permission denied");
}

TEST_F(OpenPath, ANewFolderAndItsDatabaseAreOwnerOnly) {
  files_override_ = &disk_;
  log_ = &log_text_;
  open_host();
  EXPECT_EQ(mode_of(data()), 0700u);
  // The empty suffix is the main file. The host must still be open here, since SQLite normally
  // removes the other two when the last connection closes.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_EQ(mode_of(db_file().string() + suffix), 0600u) << suffix;
  }
  EXPECT_EQ(log_text_.str(), "") << "a new file is made private without a note";
}

TEST_F(OpenPath, OpenerModesAreTightenedAtStartAndAFailureOnlyLogged) {
  make_books();
  const auto open_up = [&] {
    // 0777 without write for others is 0775, and the file below gets 0600 + 0040 + 0004 = 0644;
    // the log lines must quote both.
    fs::permissions(data(), fs::perms::all & ~fs::perms::others_write);
    fs::permissions(db_file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
  };
  open_up();
  files_override_ = &disk_;
  log_ = &log_text_;
  open_host();
  EXPECT_EQ(mode_of(data()), 0700u);
  EXPECT_EQ(mode_of(db_file()), 0600u);
  EXPECT_EQ(log_text_.str(), "quorvane: " + data().string() + " was open to others (mode 0775); it is now 0700\n" +
                                 "quorvane: " + db_file().string() +
                                 " was open to others (mode 0644); it is now 0600\n");
  host_.reset();

  // A change that fails is said and the start goes on; none is tried on a
  // read-only start.
  open_up();
  disk_.mode_refusal = std::make_error_code(std::errc::operation_not_permitted);
  log_text_.str("");
  open_host();
  // Only the part up to the colon is matched, leaving the system's own reason free to vary.
  EXPECT_NE(log_text_.str().find(db_file().string() + " could not be made readable by its owner only: "),
            std::string::npos)
      << log_text_.str();
  EXPECT_EQ(call("get_ui_setting", R"({"key":"ui_language"})"), ok(R"("es")"));
  host_.reset();
  // With the mode refusal lifted, a stray set_mode would succeed and change 0644, so both checks
  // below can catch it.
  disk_.mode_refusal.reset();
  disk_.refusal = std::make_error_code(std::errc::read_only_file_system);
  disk_.modes_set = 0;
  open_host();
  EXPECT_EQ(disk_.modes_set, 0);
  EXPECT_EQ(mode_of(db_file()), 0644u);
}

TEST_F(OpenPath, ClosingEmptiesTheLogIntoTheMainFile) {
  open_host();
  ASSERT_TRUE(call("save_profile", profile_args("p1")).ok);
  ASSERT_EQ(call("set_ui_setting", R"({"key":"ui_language","value":"ar"})"), ok("null"));
  // Shows the log really held something, so finding it empty after closing means the changes were
  // moved.
  ASSERT_GT(fs::file_size(db_file().string() + "-wal"), 0u) << "the changes are in the log while open";
  // Closes the database but keeps the host alive, so a later call gets a plain error answer.
  host_->close_books();
  EXPECT_EQ(call("get_ui_setting", R"({"key":"ui_language"})"), err(std::string(kDbClosed)));
  const fs::path wal = db_file().string() + "-wal";
  // SQLite may delete the log on the last close or leave it empty; either will do.
  EXPECT_TRUE(!fs::exists(wal) || fs::file_size(wal) == 0);

  // The main file copied alone holds everything.
  const fs::path copy = dir_.path() / "copy.sqlite3";
  // Copied without its -wal, so any row still in the log would be missing from the queries below.
  fs::copy_file(db_file(), copy);
  Connection alone = testing::open_raw(copy.string());
  EXPECT_EQ(testing::rows_of(alone, "SELECT value FROM settings WHERE key = 'ui_language'"),
            std::vector<std::string>{"ar"});
  EXPECT_EQ(testing::rows_of(alone, "SELECT id FROM profiles"), std::vector<std::string>{"p1"});
}

TEST_F(OpenPath, AStartRemovesThePartialFilesOfWritesAKillCutShort) {
  const fs::path out = dir_.path() / "out";
  fs::create_directories(out);
  // What kills left: an export's partial file, a saved copy's temporary,
  // and beside them files that are not ours.
  const fs::path pack_partial = partial_path_for(out / "books.cvpack");
  const std::vector<fs::path> ours = {pack_partial, out / ".qv-0f0e2d8c-7d43-4c1b-9a55-2f3c9d1e6a70.part"};
  // Near misses: the hidden prefix and ending without the long id, a visible .partial name, and an
  // ordinary file. A looser name match would delete one of them.
  const std::vector<fs::path> theirs = {out / ".qv-notours.part", out / "books.cvpack.partial", out / "keep.pdf"};
  for (const auto& p : ours) std::ofstream(p) << "half";
  for (const auto& p : theirs) std::ofstream(p) << "mine";
  // Ties the two helpers together: the name given to a partial file must be one the recogniser
  // accepts.
  EXPECT_TRUE(is_hidden_partial_name(pack_partial.filename().string())) << pack_partial;
  fs::create_directories(data());
  {
    auto db = open_database_file(db_file().string());
    ASSERT_TRUE(db);
    ASSERT_TRUE(upsert_setting(*db, "write_in_progress.a", out.string()));
    // This folder is never created. The start must get past it and still clear its record, as the
    // final count of zero shows.
    ASSERT_TRUE(upsert_setting(*db, "write_in_progress.b", (dir_.path() / "gone").string()));
  }
  // A read-only start leaves them for one that can clear the records.
  disk_.refusal = std::make_error_code(std::errc::no_space_on_device);
  files_override_ = &disk_;
  log_ = &log_text_;
  open_host();
  host_.reset();
  for (const auto& p : ours) EXPECT_TRUE(fs::exists(p)) << p;

  disk_.refusal.reset();
  open_host();
  for (const auto& p : ours) EXPECT_FALSE(fs::exists(p)) << p;
  for (const auto& p : theirs) EXPECT_TRUE(fs::exists(p)) << p;
  host_.reset();
  Connection raw = testing::open_raw(db_file().string());
  EXPECT_EQ(testing::int_of(raw, "SELECT count(*) FROM settings WHERE key LIKE 'write_in_progress.%'"), 0);
}

TEST_F(OpenPath, ExportsAndCopiesRecordTheirWriteOnlyWhileItLasts) {
  open_host();
  ASSERT_TRUE(call("save_profile", profile_args("p1")).ok);
  const fs::path out = dir_.path() / "out";
  fs::create_directories(out);
  const Answer exported =
      call("export_pack", R"({"profileIds":["p1"],"dest":")" + (out / "books.cvpack").string() + R"("})");
  ASSERT_TRUE(exported.ok) << exported.text;
  // The finished pack serves as a ready source file; its bytes need not be a PDF for the copy to
  // succeed.
  const Answer copied = call("save_pdf_as", R"({"source":")" + (out / "books.cvpack").string() + R"(","dest":")" +
                                               (out / "copy.bin").string() + R"("})");
  ASSERT_TRUE(copied.ok) << copied.text;
  host_.reset();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // The exact list also proves that no partial or temporary file stayed beside the finished ones.
  EXPECT_EQ(names, (std::vector<std::string>{"books.cvpack", "copy.bin"}));
  Connection raw = testing::open_raw(db_file().string());
  EXPECT_EQ(testing::int_of(raw, "SELECT count(*) FROM settings WHERE key LIKE 'write_in_progress.%'"), 0);
  // Unlike the in-progress records, the export time is meant to stay after the write ends.
  EXPECT_EQ(testing::int_of(raw, "SELECT count(*) FROM settings WHERE key = 'last_export_at'"), 1);
}

}  // namespace
}  // namespace quorvane
