#include "pdfstore/issue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "checkdoc/check_code.h"
#include "db/assets.h"
#include "db/fault.h"
#include "db/settings.h"
#include "numbering/numbering.h"
#include "pdfstore/docs_folder.h"
#include "pdfstore/issue_files.h"
#include "pdfstore/issue_fixture.h"
#include "render/fonts.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class IssueTest : public IssueFixture {
 protected:
  std::string first_number() const { return format_document_number(invoice.number_prefix, 1, invoice.pad); }
};

TEST_F(IssueTest, AnArchivalPdfStoredInTheRowAndTheFolder) {
  Document draft = add_draft("d1");
  // The type's layout at issue time is frozen, not the draft's copy; the
  // draft's second-language texts stay its own.
  draft.layout.second_texts = {{"notes", "Merci"}};
  ASSERT_TRUE(save_draft_row(file.db(), draft, std::nullopt));
  Layout layout = invoice.layout;
  layout.check_code = true;
  set_type_layout(layout);

  const IssueResult r = issue("d1").value();
  const Document& doc = r.document;
  EXPECT_EQ(doc.status, Status::issued);
  EXPECT_EQ(doc.number_text, first_number());
  EXPECT_TRUE(doc.layout.check_code);
  EXPECT_TRUE(doc.layout.archival_pdf);
  EXPECT_EQ(doc.layout.second_texts, (TextMap{{"notes", "Merci"}}));
  ASSERT_TRUE(doc.issuer.marks.has_value()) << "the marks are recorded, empty or not";
  EXPECT_FALSE(r.folder_warning.has_value());
  EXPECT_EQ(next_number(file.db()), 2);

  const CheckSecret secret = read_check_code_secret(file.db(), kProfileId).value().value();
  EXPECT_EQ(doc.layout.printed_check_code, derive_check_code(secret, first_number(), "2026-03-01", "Globex Corporation"));

  EXPECT_EQ(r.pdf_path, profile_folder() / (first_number() + " Globex Corporation.pdf"));
  const std::string bytes = read_file(r.pdf_path);
  const auto stored = select_document_pdf(file.db(), "d1").value().value();
  EXPECT_EQ(std::string(stored.bytes.begin(), stored.bytes.end()), bytes);
  EXPECT_EQ(select_document_pdf_sha256(file.db(), "d1").value(),
            sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  EXPECT_NE(bytes.find(format_check_ref(kProfileId, first_number())), std::string::npos)
      << "the check reference is in the PDF's raw bytes";

  const ToolRun check = run_tool("qpdf --check " + shell_quote(r.pdf_path.string()) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.out;
  const ToolRun meta = run_tool("pdfinfo -meta " + shell_quote(r.pdf_path.string()) + " 2>&1");
  EXPECT_NE(meta.out.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos) << meta.out;
  EXPECT_NE(meta.out.find("<pdfaid:conformance>A</pdfaid:conformance>"), std::string::npos) << meta.out;
}

TEST_F(IssueTest, WithoutAPrintedCodeNoSecretIsMadeAndTheReferenceStays) {
  add_draft("d1");
  ASSERT_FALSE(invoice.layout.check_code);
  const IssueResult r = issue("d1").value();
  EXPECT_EQ(r.document.layout.printed_check_code, std::nullopt);
  EXPECT_EQ(get_setting(file.db(), check_code_secret_key(kProfileId)).value(), std::nullopt);
  EXPECT_NE(read_file(r.pdf_path).find(format_check_ref(kProfileId, first_number())), std::string::npos);
}

TEST_F(IssueTest, TakenNamesGetACounterAndAreLeftAlone) {
  add_draft("d1");
  fs::create_directories(profile_folder());
  const fs::path taken = profile_folder() / (first_number() + " Globex Corporation.pdf");
  std::ofstream(taken) << "not ours";
  const IssueResult r = issue("d1").value();
  EXPECT_EQ(r.pdf_path, profile_folder() / (first_number() + " Globex Corporation (2).pdf"));
  EXPECT_EQ(read_file(taken), "not ours");
}

TEST_F(IssueTest, RefusalsAndFailuresChangeNothing) {
  add_draft("issued");
  ASSERT_TRUE(issue("issued"));
  add_draft("void");
  add_draft("sent");
  exec_or_fail(file.db(), "UPDATE documents SET status = 'void' WHERE id = 'void'");
  exec_or_fail(file.db(), "UPDATE documents SET status = 'sent' WHERE id = 'sent'");
  Document bad = add_draft("bad-line");
  bad.lines[0].qty = -100;
  bad.lines[0].discount = Discount::fixed(999999999);
  ASSERT_TRUE(save_draft_row(file.db(), bad, std::nullopt));
  const std::vector<std::string> files_before = pdfs();
  const std::vector<std::string> rows_before = all_rows(file.db());

  struct Case {
    std::string id, text;
  };
  const Case cases[] = {
      {"issued", "InvalidTransition { from: Issued, to: Issued }"},
      {"void", "InvalidTransition { from: Void, to: Issued }"},
      {"sent", "refused: not a draft"},
      {"nope", "not found"},
  };
  for (const Case& c : cases) {
    const auto r = issue(c.id);
    ASSERT_FALSE(r.has_value()) << c.id;
    EXPECT_EQ(r.error().text(), c.text);
  }
  // A line that cannot be computed fails after the number was allocated:
  // the number goes back.
  const auto money = issue("bad-line");
  ASSERT_FALSE(money.has_value());
  EXPECT_EQ(money.error().kind(), PdfStoreError::Kind::Money) << money.error().text();
  EXPECT_EQ(all_rows(file.db()), rows_before);
  EXPECT_EQ(pdfs(), files_before);
}

TEST_F(IssueTest, ACompileFailureKeepsTheSecretAndNothingElse) {
  // An image the engine cannot decode fails the compile.
  exec_or_fail(file.db(), "INSERT INTO assets(id, profile_id, kind, bytes, mime, w, h, created_at) VALUES "
                          "('broken', '" + std::string(kProfileId) + "', 'logo', X'89504e470d0a1a0a00', 'image/png', 10, 10, 1)");
  ASSERT_TRUE(upsert_profile_mark(file.db(), kProfileId, "logo", "broken"));
  Layout layout = invoice.layout;
  layout.check_code = true;
  set_type_layout(layout);
  add_draft("d1");
  const auto r = issue("d1");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), PdfStoreError::Kind::Typeset) << r.error().text();
  EXPECT_EQ(next_number(file.db()), 1);
  EXPECT_EQ(select_document_by_id(file.db(), "d1").value().status, Status::draft);
  EXPECT_TRUE(read_check_code_secret(file.db(), kProfileId).value().has_value())
      << "the secret is made before the savepoint and stays";
  EXPECT_EQ(pdfs(), std::vector<std::string>{});
}

// The engine refuses PDF/A for an image without alternative text, which the
// markup gives images only under an issuer name: a profile without a display
// name and with a logo gets the plain PDF, and the frozen layout says so.
TEST_F(IssueTest, WhenTheArchivalExportFailsThePlainPdfIsKept) {
  static const char kPng[] =
      "89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a73000000104944415478"
      "9c633821270744" "0c100a001f260411a28f22af0000000049454e44ae426082";
  exec_or_fail(file.db(), "UPDATE profiles SET display_name = ''");
  exec_or_fail(file.db(), "INSERT INTO assets(id, profile_id, kind, bytes, mime, w, h, created_at) VALUES "
                          "('logo', '" + std::string(kProfileId) + "', 'logo', X'" + kPng + "', 'image/png', 2, 2, 1)");
  ASSERT_TRUE(upsert_profile_mark(file.db(), kProfileId, "logo", "logo"));
  add_draft("d1");
  const IssueResult r = issue("d1").value();
  EXPECT_FALSE(r.document.layout.archival_pdf);
  EXPECT_EQ(r.document.status, Status::issued);
  const ToolRun meta = run_tool("pdfinfo -meta " + shell_quote(r.pdf_path.string()) + " 2>&1");
  EXPECT_EQ(meta.out.find("pdfaid:part"), std::string::npos) << meta.out;
  EXPECT_NE(read_file(r.pdf_path).find(format_check_ref(kProfileId, first_number())), std::string::npos);
}

TEST_F(IssueTest, TheSavepointNestsInTheCallers) {
  add_draft("d1");
  {
    Savepoint outer = Savepoint::open(file.db()).value();
    ASSERT_TRUE(issue("d1"));
    ASSERT_TRUE(outer.rollback());
  }
  EXPECT_EQ(select_document_by_id(file.db(), "d1").value().status, Status::draft);
  EXPECT_EQ(next_number(file.db()), 1);
  // Before the caller's commit the file has no final name; the start
  // removes the hidden one of an issue that was undone.
  EXPECT_EQ(pdfs(), std::vector<std::string>{".d1.pdf.partial"});
  EXPECT_EQ(finish_interrupted_pdf_files(file.db(), platform::real_files(), docs_root()).removed, 1u);
  EXPECT_EQ(pdfs(), std::vector<std::string>{});
}

// Fails the Nth SQLite call of an issue (statements and the database
// file's own calls) for N = 1, 2, ... until one goes through. Every failure
// answers an error, leaves the file sound, the draft and the counter as they
// were and no PDF behind.
TEST_F(IssueTest, EachFailedSqliteCallUndoesTheWholeIssue) {
  Layout layout = invoice.layout;
  layout.check_code = true;
  set_type_layout(layout);
  add_draft("d1", "ACME", 2);
  // The secret exists already, so the issue itself writes no setting.
  ASSERT_TRUE(ensure_check_code_secret(file.db(), kProfileId));
  file.close();

  const std::uint64_t failures = fault_loop(
      file.path(),
      [&](Connection& db) -> std::optional<std::string> {
        const auto r = issue(db, "d1");
        if (r) return std::nullopt;
        // No error after the commit: every failure answered is an undo.
        EXPECT_EQ(select_document_by_id(db, "d1").value().status, Status::draft) << r.error().text();
        EXPECT_EQ(pdfs(), std::vector<std::string>{}) << r.error().text();
        return r.error().text();
      },
      [&](Connection& db) {
        const Document doc = select_document_by_id(db, "d1").value();
        EXPECT_EQ(doc.status, Status::issued);
        EXPECT_EQ(doc.number_text, first_number());
        EXPECT_EQ(next_number(db), 2);
        EXPECT_EQ(pdfs(), std::vector<std::string>{first_number() + " ACME.pdf"});
        fs::remove_all(docs_root());
      });
  EXPECT_GT(failures, 20u);
}

// A file system that fails its Nth call (counting every call) with EIO.
class FailingFiles final : public platform::Files {
 public:
  explicit FailingFiles(int nth) : nth_(nth) {}
  bool fired() const { return fired_; }

  platform::FileResult<platform::BoundedRead> read_bounded(const fs::path& p, std::size_t n) override {
    if (hit()) return fail(p);
    return real().read_bounded(p, n);
  }
  platform::FileResult<platform::BoundedRead> read_stream(const fs::path& p, const platform::ChunkSink& s) override {
    if (hit()) return fail(p);
    return real().read_stream(p, s);
  }
  platform::FileResult<void> create_exclusive(const fs::path& p, std::span<const std::uint8_t> b) override {
    if (hit()) return fail(p);
    return real().create_exclusive(p, b);
  }
  platform::FileResult<void> write_atomic(const fs::path& p, std::span<const std::uint8_t> b) override {
    if (hit()) return fail(p);
    return real().write_atomic(p, b);
  }
  platform::FileResult<void> create_folders(const fs::path& p) override {
    if (hit()) return fail(p);
    return real().create_folders(p);
  }
  platform::FileResult<bool> remove(const fs::path& p) override {
    if (hit()) return fail(p);
    return real().remove(p);
  }
  platform::FileResult<std::optional<platform::FileStat>> stat(const fs::path& p) override {
    if (hit()) return fail(p);
    return real().stat(p);
  }
  platform::FileResult<void> move_new(const fs::path& from, const fs::path& to) override {
    if (hit()) return fail(to);
    return real().move_new(from, to);
  }
  platform::FileResult<std::vector<std::string>> list_folder(const fs::path& p) override {
    if (hit()) return fail(p);
    return real().list_folder(p);
  }

 private:
  static platform::Files& real() { return platform::real_files(); }
  bool hit() {
    if (++calls_ != nth_) return false;
    fired_ = true;
    return true;
  }
  static Unexpected<platform::FileError> fail(const fs::path& p) {
    return unexpected(platform::FileError{std::make_error_code(std::errc::io_error), p});
  }
  int nth_;
  int calls_ = 0;
  bool fired_ = false;
};

// Every file call up to the commit undoes the whole issue when it fails;
// the move after the commit leaves the issue standing with its file under
// the hidden name, which the next start puts in place.
TEST_F(IssueTest, EachFailedFileCallUndoesTheIssueOrLeavesItsFileForTheStart) {
  add_draft("d1");
  const std::vector<std::string> rows_before = all_rows(file.db());
  const std::string final_name = first_number() + " Globex Corporation.pdf";
  for (int n = 1;; ++n) {
    ASSERT_LE(n, 50) << "the issue never got through";
    FailingFiles files(n);
    const PdfStoreEnv failing{.files = files, .world = *world};
    const auto r = issue_draft_document(file.db(), failing, docs_root(), "d1");
    if (!files.fired()) {
      ASSERT_TRUE(r.has_value()) << r.error().text();
      EXPECT_EQ(r->folder_warning, std::nullopt);
      EXPECT_EQ(pdfs(), std::vector<std::string>{final_name});
      break;
    }
    if (r.has_value()) {
      // The move failed after the commit.
      EXPECT_EQ(r->document.status, Status::issued);
      ASSERT_TRUE(r->folder_warning.has_value());
      EXPECT_TRUE(r->folder_warning->starts_with("stored; then: ")) << *r->folder_warning;
      EXPECT_EQ(r->pdf_path, profile_folder() / final_name);
      EXPECT_EQ(pdfs(), std::vector<std::string>{".d1.pdf.partial"});
      const PdfRecovery recovered = finish_interrupted_pdf_files(file.db(), platform::real_files(), docs_root());
      EXPECT_EQ(recovered.moved, 1u);
      EXPECT_EQ(pdfs(), std::vector<std::string>{final_name});
      EXPECT_EQ(read_file(profile_folder() / final_name).size(),
                select_document_pdf(file.db(), "d1").value().value().bytes.size());
      break;
    }
    EXPECT_EQ(r.error().kind(), PdfStoreError::Kind::Io);
    EXPECT_EQ(all_rows(file.db()), rows_before) << "call " << n;
    EXPECT_EQ(pdfs(), std::vector<std::string>{}) << "call " << n;
  }
}

}  // namespace
}  // namespace quorvane
