/*
 * Checks how a PDF handed in for checking is read, searched for its reference and matched with the
 * issued documents. The search tests work on bytes alone, the ReadPdf tests on real files in a
 * temporary folder, and the FileCheck tests on an in-memory database with one issued document.
 * Bytes equal to the stored PDF are answered as issued. Other bytes are judged by the reference
 * inside them: it leads to an issued document, to none, or cannot be read at all, and each of
 * these has its own verdict.
 */
#include "checkdoc/check_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "checkdoc/check_code.h"
#include "checkdoc/check_typed.h"
#include "db/database.h"
#include "issued_seed.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;

// Searches the bytes as they stand; extract_check_ref is the call that also copes with zero bytes
// between the characters.
std::optional<FoundCheckRef> find(std::string_view text) { return find_check_ref_in_pdf(bytes_of(text)); }

TEST(CheckRefSearch, FirstWellFormedReferenceInFileOrder) {
  struct Case {
    std::string_view bytes;
    std::optional<FoundCheckRef> found;
  };
  // In the case with the marker twice in a row, the first occurrence takes "quorvane-ref" as its
  // profile and fails on "p2" as hex. The search must then go on inside the text it just refused,
  // or it would miss the second marker.
  const Case cases[] = {
      {"/Keywords (quorvane-ref:p1:494e562d30303037)", FoundCheckRef{"p1", "INV-0007"}},
      {"quorvane-ref:p_1-X:41", FoundCheckRef{"p_1-X", "A"}},
      {"quorvane-ref:p1:4E4f", FoundCheckRef{"p1", "NO"}},
      // A broken occurrence is skipped; a later one still counts.
      {"quorvane-ref:p1:4 quorvane-ref:p2:41", FoundCheckRef{"p2", "A"}},
      {"quorvane-ref:quorvane-ref:p2:41", FoundCheckRef{"p2", "A"}},
      // Odd hex, no colon, an empty part, a non-hex pair, hex that is not
      // UTF-8, a second colon inside the hex, the marker at the very end.
      {"quorvane-ref:p1:494", std::nullopt},
      {"quorvane-ref:p1", std::nullopt},
      {"quorvane-ref::41", std::nullopt},
      {"quorvane-ref:p1:", std::nullopt},
      {"quorvane-ref:p1:zz", std::nullopt},
      {"quorvane-ref:p1:ff", std::nullopt},
      {"quorvane-ref:a:b:41", std::nullopt},
      {"quorvane-ref:", std::nullopt},
      {"quorvane-re", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find(c.bytes), c.found) << c.bytes;
  // The profile part does not take letters outside ASCII, so this reference is not found although
  // format_check_ref wrote it. The number may hold any such text, because it travels as hex.
  EXPECT_EQ(find(format_check_ref("p-\xC3\xA9", "F\xC3\xA9/2026 #7")), std::nullopt);
  EXPECT_EQ(find(format_check_ref("p-9", "F\xC3\xA9/2026 #7")), (FoundCheckRef{"p-9", "F\xC3\xA9/2026 #7"}));
}

TEST(CheckRefSearch, AReferenceWrittenAsUtf16IsFoundWithoutItsZeroBytes) {
  std::string wide;
  for (const char c : std::string_view("(quorvane-ref:p1:41)")) {
    // A zero byte before each character gives big-endian UTF-16 for ASCII text.
    wide.push_back('\0');
    wide.push_back(c);
  }
  const auto bytes = bytes_of(wide);
  EXPECT_EQ(find_check_ref_in_pdf(bytes), std::nullopt);
  EXPECT_EQ(extract_check_ref(bytes), (FoundCheckRef{"p1", "A"}));
  // The length is given because a plain literal would end at the first zero byte.
  EXPECT_EQ(strip_nul_bytes(bytes_of(std::string("a\0b\0", 4))), bytes_of("ab"));
}

class ReadPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    dir_ = fs::temp_directory_path() / ("qv-readpdf-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A sparse file of `size` bytes beginning with `head`.
  fs::path make(const std::string& name, std::string_view head, std::uintmax_t size) {
    const fs::path p = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the head is on disk before
    // the file is resized.
    std::ofstream(p, std::ios::binary) << head;
    fs::resize_file(p, size);
    return p;
  }
  Result<std::vector<std::uint8_t>, CheckFileError> read(const fs::path& p) {
    return read_pdf_for_check(platform::real_files(), p);
  }

  fs::path dir_;
};

// Opens with the bracket that closes the reason, as in "(not a regular file). Check that".
constexpr std::string_view kCouldNotRead =
    "). Check that the file still exists and is not open in another program, then try again.";

TEST_F(ReadPdf, RefusesWhatIsNoPdfOrTooLargeAndNeverBlocks) {
  const fs::path fifo = dir_ / "pipe.pdf";
  // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Three bytes, each right so far: a file shorter than the four-byte mark must be refused as no
  // PDF.
  make("short.pdf", "%PD", 3);
  make("picture.png", "\x89PNG", 4096);
  make("over.pdf", "%PDF", kMaxCheckedPdfBytes + 1);
  make("over.png", "\x89PNG", kMaxCheckedPdfBytes + 1);
  struct Case {
    fs::path path;
    std::string message;
  };
  const std::string not_regular = " could not be read (not a regular file" + std::string(kCouldNotRead);
  const std::string too_large =
      " is larger than 100 MB, which no document issued here can be. Choose the PDF itself, not a folder "
      "export or an archive.";
  const std::string not_pdf =
      " is not a PDF (it does not start with %PDF). Choose the PDF file you were sent, not a picture, a scan or "
      "a zip.";
  // Messages name just the last part of the path. A byte that is not valid UTF-8, such as ff,
  // shows as the replacement character EF BF BD.
  const Case cases[] = {
      {dir_, "qv-readpdf-" + std::to_string(::getpid()) + not_regular},
      {fifo, "pipe.pdf" + not_regular},
      {"/dev/zero", "zero" + not_regular},
      {dir_ / "short.pdf", "short.pdf" + not_pdf},
      {dir_ / "picture.png", "picture.png" + not_pdf},
      // The size is tested before the first bytes.
      {dir_ / "over.pdf", "over.pdf" + too_large},
      {dir_ / "over.png", "over.png" + too_large},
      {dir_ / "missing.pdf", "missing.pdf could not be read (No such file or directory" + std::string(kCouldNotRead)},
      // No last component: the message names "the file".
      {dir_ / "..", "the file" + not_regular},
      {"/", "the file" + not_regular},
      {dir_ / "bad\xff.pdf", "bad\xEF\xBF\xBD.pdf could not be read (No such file or directory" +
                                 std::string(kCouldNotRead)},
  };
  for (const Case& c : cases) {
    const auto r = read(c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().text(), c.message) << c.path;
  }
}

// The limit itself is allowed, and the test above refuses one byte more. At the other end, the
// four bytes %PDF are enough.
TEST_F(ReadPdf, ReadsAPdfUpToExactlyTheLimit) {
  const auto full = read(make("full.pdf", "%PDF-1.7", kMaxCheckedPdfBytes));
  ASSERT_TRUE(full) << full.error().text();
  EXPECT_EQ(full->size(), kMaxCheckedPdfBytes);
  const auto tiny = read(make("tiny.pdf", "%PDF", 4));
  ASSERT_TRUE(tiny) << tiny.error().text();
  EXPECT_EQ(*tiny, bytes_of("%PDF"));
}

class FileCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = open_memory_database().value();
    testing::seed_profile(db_, "p1");
    pdf_ = bytes_of("%PDF-1.7\n/Keywords (invoice, " + format_check_ref("p1", "INV-0007") + ")\n%%EOF\n");
    // Seeding records the SHA-256 of these bytes, which is what makes an unchanged copy
    // recognisable.
    testing::seed_issued(db_, {.id = "a", .number = "INV-0007", .pdf = pdf_});
  }
  FileCheckResult check(std::span<const std::uint8_t> bytes) {
    auto r = check_document_file_body(db_, {bytes.begin(), bytes.end()});
    EXPECT_TRUE(r) << r.error().text();
    // After a failure an empty result lets the test go on to its other expectations.
    return r ? *r : FileCheckResult{};
  }

  Connection db_;
  std::vector<std::uint8_t> pdf_;
};

TEST_F(FileCheck, Verdicts) {
  const FileCheckResult same = check(pdf_);
  EXPECT_EQ(same.verdict, FileCheckResult::Verdict::issued);
  EXPECT_EQ(same.document.document_id, "a");

  std::vector<std::uint8_t> changed = pdf_;
  // Index 5 is the "1" of "%PDF-1.7". The digest changes while the reference stays whole, so the
  // document is still found.
  changed[5] = '2';
  const FileCheckResult different = check(changed);
  EXPECT_EQ(different.verdict, FileCheckResult::Verdict::different);
  EXPECT_EQ(different.document.document_id, "a");

  // A reference kept as UTF-16, as some writers store the keywords.
  std::string wide = "%PDF-1.7\n";
  for (const char c : format_check_ref("p1", "INV-0007")) {
    wide.push_back('\0');
    wide.push_back(c);
  }
  const FileCheckResult utf16 = check(bytes_of(wide));
  EXPECT_EQ(utf16.verdict, FileCheckResult::Verdict::different);
  EXPECT_EQ(utf16.document.document_id, "a");

  // A reference to another profile, to a number the profile never issued,
  // or to a number in another letter case.
  for (const std::string& ref : {format_check_ref("p2", "INV-0007"), format_check_ref("p1", "INV-0008"),
                                format_check_ref("p1", "inv-0007")}) {
    // The number in a reference must match exactly, so "inv-0007" does not find INV-0007.
    EXPECT_EQ(check(bytes_of("%PDF " + ref)).verdict, FileCheckResult::Verdict::not_issued) << ref;
  }

  // A genuine document printed to PDF again keeps its text but loses its
  // reference: it was reported as never issued here, while nothing in it
  // can tell either way. A reference that does not read is no reference.
  std::vector<std::uint8_t> resaved = pdf_;
  const std::string marker = "quorvane-ref:";
  const auto at = std::search(resaved.begin(), resaved.end(), marker.begin(), marker.end());
  // Without a match the fill below would write past the end of the vector.
  ASSERT_NE(at, resaved.end());
  // Overwrites just the marker and keeps the length; the profile and hex remain but no longer
  // count as a reference.
  std::fill_n(at, marker.size(), std::uint8_t{'x'});
  for (const std::vector<std::uint8_t>& bytes :
       {resaved, bytes_of("%PDF-1.7 no reference"), bytes_of("%PDF quorvane-ref:p1:494"), bytes_of("%PDF quorvane-ref::49")}) {
    const FileCheckResult r = check(bytes);
    EXPECT_EQ(r.verdict, FileCheckResult::Verdict::unidentified);
    // No document may be named in this answer, so the JSON holds the verdict alone.
    EXPECT_EQ(write_file_check_result_json(r), R"({"verdict":"unidentified"})");
  }
}

TEST_F(FileCheck, DigestsMatchInAnyCaseAndNeverForDrafts) {
  ASSERT_TRUE(db_.execute("UPDATE documents SET pdf_sha256 = upper(pdf_sha256)"));
  EXPECT_EQ(check(pdf_).verdict, FileCheckResult::Verdict::issued);
  // A draft never answers, whatever its columns hold.
  ASSERT_TRUE(db_.execute("UPDATE documents SET status = 'draft'"));
  // The bytes and digest still agree, but no issued document is left. The reference is readable,
  // so the answer is not_issued rather than unidentified.
  EXPECT_EQ(check(pdf_).verdict, FileCheckResult::Verdict::not_issued);
}

}  // namespace
}  // namespace quorvane
