#include "pdfstore/issue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <iterator>
#include <mutex>

#include "checkdoc/check_code.h"
#include "db/assets.h"
#include "db/fault.h"
#include "db/settings.h"
#include "numbering/numbering.h"
#include "pdfstore/docs_folder.h"
#include "pdfstore/issue_files.h"
#include "pdfstore/preview.h"
#include "pdfstore/start_moves.h"
#include "pdfstore/issue_fixture.h"
#include "platform/fault.h"
#include "platform/faulty_files.h"
#include "model/builtin_layouts.h"
#include "render/fonts.h"
#include "support/db_readers.h"
#include "util/sha256.h"

namespace quorvane {
namespace {

using namespace quorvane::testing;
namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A two-by-two PNG, as hex for an SQL blob.
constexpr char kPng[] =
    "89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a73000000104944415478"
    "9c633821270744" "0c100a001f260411a28f22af0000000049454e44ae426082";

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

// A dangling link looks free to the plan, but the move finds the name
// taken and cannot read what it points to: nothing is written through it,
// and the issue stands with its file under the hidden name for a later
// start.
TEST_F(IssueTest, ADanglingLinkUnderTheNameIsNeverWrittenThrough) {
  add_draft("d1");
  fs::create_directories(profile_folder());
  const fs::path elsewhere = docs.path() / "elsewhere.pdf";
  const fs::path linked = profile_folder() / (first_number() + " Globex Corporation.pdf");
  fs::create_symlink(elsewhere, linked);
  const IssueResult r = issue("d1").value();
  EXPECT_EQ(r.pdf_path, linked);
  EXPECT_TRUE(r.folder_warning.has_value());
  EXPECT_TRUE(fs::is_symlink(linked));
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_TRUE(fs::is_regular_file(profile_folder() / pdf_temporary_name("d1")));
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
// The plain PDF of an Arabic invoice still names its language, its
// direction and its kind as the archival one does.
TEST_F(IssueTest, WhenTheArchivalExportFailsThePlainPdfIsKept) {
  exec_or_fail(file.db(), "UPDATE profiles SET display_name = ''");
  exec_or_fail(file.db(), "INSERT INTO assets(id, profile_id, kind, bytes, mime, w, h, created_at) VALUES "
                          "('logo', '" + std::string(kProfileId) + "', 'logo', X'" + kPng + "', 'image/png', 2, 2, 1)");
  ASSERT_TRUE(upsert_profile_mark(file.db(), kProfileId, "logo", "logo"));
  Layout layout = invoice.layout;
  layout.label_lang = "ar";
  set_type_layout(layout);
  add_draft("d1");
  const IssueResult r = issue("d1").value();
  EXPECT_FALSE(r.document.layout.archival_pdf);
  EXPECT_EQ(r.document.status, Status::issued);
  const ToolRun meta = run_tool("pdfinfo -meta " + shell_quote(r.pdf_path.string()) + " 2>&1");
  EXPECT_EQ(meta.out.find("pdfaid:part"), std::string::npos) << meta.out;
  EXPECT_NE(meta.out.find("<rdf:li>ar</rdf:li>"), std::string::npos) << meta.out;
  const std::string bytes = read_file(r.pdf_path);
  EXPECT_NE(bytes.find(format_check_ref(kProfileId, first_number())), std::string::npos);
  EXPECT_NE(bytes.find("/Lang (ar)"), std::string::npos);
  EXPECT_NE(bytes.find("/Direction /R2L"), std::string::npos);
  const ToolRun info = run_tool("pdfinfo " + shell_quote(r.pdf_path.string()) + " 2>&1");
  EXPECT_NE(info.out.find("Title:           " + invoice.name + " " + first_number()), std::string::npos) << info.out;
}

// An issue right after the preview of its draft, which the engine answers
// partly from its work on the preview, is the PDF an issue without one
// makes, byte for byte: title, keywords, tags and check code included.
TEST_F(IssueTest, AnIssueAfterItsPreviewIsTheIssueWithoutOne) {
  struct Twin : IssueFixture {
    using IssueFixture::add_draft;
    using IssueFixture::file;
    using IssueFixture::invoice;
    using IssueFixture::issue;
    using IssueFixture::set_type_layout;
    void TestBody() override {}
  };
  Twin twin;
  const auto prepare = [&](auto& f) {
    exec_or_fail(f.file.db(), "INSERT INTO assets(id, profile_id, kind, bytes, mime, w, h, created_at) VALUES ('logo', '" +
                                  std::string(kProfileId) + "', 'logo', X'" + kPng + "', 'image/png', 2, 2, 1)");
    EXPECT_TRUE(upsert_profile_mark(f.file.db(), kProfileId, "logo", "logo"));
    Layout layout = f.invoice.layout;
    layout.check_code = true;
    f.set_type_layout(layout);
    f.add_draft("d1", "Globex Corporation", 20);
  };
  prepare(*this);
  prepare(twin);
  ASSERT_TRUE(render_preview_for_type(file.db(), *world, invoice.id, std::string("d1"), std::nullopt,
                                      PreviewPages::First));
  const IssueResult after = issue("d1").value();
  // The twin's check-code secret is this profile's, so that its code is too.
  const std::string key = check_code_secret_key(kProfileId);
  ASSERT_TRUE(upsert_setting(twin.file.db(), key, get_setting(file.db(), key).value().value()));
  const IssueResult alone = twin.issue("d1").value();
  ASSERT_TRUE(after.document.layout.archival_pdf);
  EXPECT_EQ(after.document.layout.printed_check_code, alone.document.layout.printed_check_code);
  const std::string bytes = read_file(after.pdf_path);
  EXPECT_TRUE(bytes == read_file(alone.pdf_path)) << "the two PDFs differ";
  const ToolRun info = run_tool("pdfinfo " + shell_quote(after.pdf_path.string()) + " 2>&1");
  EXPECT_NE(info.out.find("Title:           Invoice " + first_number()), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(format_check_ref(kProfileId, first_number())), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Tagged:          yes"), std::string::npos) << info.out;
  const ToolRun text = run_tool("pdftotext " + shell_quote(after.pdf_path.string()) + " - 2>&1");
  EXPECT_NE(text.out.find(*after.document.layout.printed_check_code), std::string::npos) << text.out;
}

// The issue typesets the row as stored when it runs: an edit saved between
// the preview and the issue is what the PDF prints, never the page the
// preview drew.
TEST_F(IssueTest, AnEditSavedAfterThePreviewIsIssued) {
  Document d = add_draft("d1", "Globex Corporation", 3);
  const auto previewed = render_preview_for_type(file.db(), *world, invoice.id, std::string("d1"), std::nullopt,
                                                 PreviewPages::First);
  ASSERT_TRUE(previewed) << previewed.error().text();
  ASSERT_NE(previewed->svg_pages.at(0).find("Globex"), std::string::npos);
  d.party.name = "Initech Holdings";
  d.lines[1].description = "Revisedwork";
  d.lines[2].qty = 700;
  ASSERT_TRUE(save_draft_row(file.db(), d, std::nullopt));
  const IssueResult r = issue("d1").value();
  const ToolRun text = run_tool("pdftotext " + shell_quote(r.pdf_path.string()) + " - 2>&1");
  EXPECT_NE(text.out.find("Initech Holdings"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Revisedwork"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("Globex"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("Consulting 1"), std::string::npos) << text.out;
  EXPECT_EQ(r.document.party.name, "Initech Holdings");
  EXPECT_EQ(r.document.lines.at(2).qty, 700);
}

// Check marks, stars, crosses and sums print from the bundled symbol fonts
// and keep the archival PDF; a character no bundled font has is named in the
// warnings, which say that the PDF is not archival.
TEST_F(IssueTest, SymbolsKeepTheArchivalPdfAndAMissingCharacterIsNamed) {
  struct Case {
    std::string id;
    std::string description;
    bool archival;
    std::optional<std::string> warning;
  };
  const Case cases[] = {
      {.id = "sym", .description = "Checked \u2713 \u2192 \u2605 \u2717 \u2211", .archival = true, .warning = {}},
      {.id = "cjk",
       .description = "\u6f22 stays missing",
       .archival = false,
       .warning = "no built-in font has the character U+6F22 \u201c\u6f22\u201d: the PDF is not archival"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    add_draft(c.id);
    exec_or_fail(file.db(), "UPDATE documents SET lines_json = replace(lines_json, 'Consulting 0', '" +
                                c.description + "') WHERE id = '" + c.id + "'");
    const IssueResult r = issue(c.id).value();
    EXPECT_EQ(r.document.layout.archival_pdf, c.archival);
    std::optional<std::string> warning;
    for (const LayoutIssue& w : r.warnings) {
      if (w.code == LayoutIssueCode::missing_glyphs) warning = w.message;
    }
    EXPECT_EQ(warning, c.warning);
    const ToolRun meta = run_tool("pdfinfo -meta " + shell_quote(r.pdf_path.string()) + " 2>&1");
    EXPECT_EQ(meta.out.find("pdfaid:part") != std::string::npos, c.archival) << meta.out;
    if (c.archival) {
      const ToolRun text = run_tool("pdftotext -enc UTF-8 " + shell_quote(r.pdf_path.string()) + " - 2>&1");
      EXPECT_NE(text.out.find(c.description), std::string::npos) << text.out;
    }
  }
}

// A page after the first names the document and its customer at the foot
// of the empty header band; the first page, which has both in full, does not.
TEST_F(IssueTest, ContinuationPagesNameTheDocumentAndTheCustomer) {
  add_draft("d1", "Globex Corporation", 90);
  const IssueResult r = issue("d1").value();
  const auto page_text = [&](int page) {
    return run_tool("pdftotext -enc UTF-8 -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                    shell_quote(r.pdf_path.string()) + " - 2>&1")
        .out;
  };
  const std::string line = first_number() + " \u00b7 Globex Corporation";
  EXPECT_EQ(page_text(1).find(line), std::string::npos);
  EXPECT_NE(page_text(2).find(line), std::string::npos) << page_text(2);
}

// The issuer's own word for its tax number is printed in place of the
// built-in one.
TEST_F(IssueTest, TheIssuersOwnTaxIdLabelIsPrinted) {
  exec_or_fail(file.db(), "UPDATE profiles SET tax_id_label = 'N\u00b0 TVA intracom.', tax_id = 'FR40123456824'");
  add_draft("d1");
  const IssueResult r = issue("d1").value();
  const ToolRun text = run_tool("pdftotext -enc UTF-8 " + shell_quote(r.pdf_path.string()) + " - 2>&1");
  EXPECT_NE(text.out.find("N\u00b0 TVA intracom.: "), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("FR40123456824"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("Tax ID: \u200eFR40123456824"), std::string::npos) << text.out;
}

// Text that cannot fit even when its block grows (here it would run past
// the foot of the page) stops the issue, naming the block; nothing is
// numbered or written.
TEST_F(IssueTest, ContentThatCannotFitStopsTheIssue) {
  Layout layout = invoice.layout;
  Block low = make_block("foot-note", BlockKind::custom, 36, 770, 300, 20, 10, Repeat::first);
  low.props.text = "one\ntwo\nthree\nfour\nfive\nsix\nseven";
  layout.blocks.push_back(low);
  set_type_layout(layout);
  add_draft("d1");
  const auto r = issue("d1");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text().starts_with("refused: block foot-note does not fit on the page: its content needs "))
      << r.error().text();
  EXPECT_EQ(next_number(file.db()), 1);
  EXPECT_TRUE(pdfs().empty());
  EXPECT_EQ(select_document_by_id(file.db(), "d1").value().status, Status::draft);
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
      [&](Connection& db) -> testing::FaultRun {
        // Each run starts from a fresh copy of the database.
        fs::remove_all(docs_root());
        (void)take_commit_outcome_unknown();
        const auto r = issue(db, "d1");
        if (r) return {};
        // No error after the commit: every failure answered is an undo, but
        // for a commit whose outcome is unknown, whose file waits under its
        // hidden name for the next start.
        EXPECT_EQ(select_document_by_id(db, "d1").value().status, Status::draft) << r.error().text();
        if (take_commit_outcome_unknown()) {
          EXPECT_EQ(pdfs(), std::vector<std::string>{".d1.pdf.partial"}) << r.error().text();
          return {.error = r.error().text(), .outcome_unknown = true};
        }
        EXPECT_EQ(pdfs(), std::vector<std::string>{}) << r.error().text();
        return {.error = r.error().text()};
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

// Every file call up to the commit undoes the whole issue when it fails;
// the move after the commit leaves the issue standing with its file under
// the hidden name, which the next start puts in place.
TEST_F(IssueTest, EachFailedFileCallUndoesTheIssueOrLeavesItsFileForTheStart) {
  add_draft("d1");
  const std::vector<std::string> rows_before = all_rows(file.db());
  const std::string final_name = first_number() + " Globex Corporation.pdf";
  for (int n = 1;; ++n) {
    ASSERT_LE(n, 50) << "the issue never got through";
    platform::FaultyFiles files;
    const PdfStoreEnv failing{.files = files, .world = *world};
    arm_fault({.nth = static_cast<std::uint64_t>(n), .sites = fault_sites::kFiles});
    const auto r = issue_draft_document(file.db(), failing, docs_root(), "d1");
    disarm_fault();
    if (!fault_fired()) {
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

// The real file system, writing down each call that makes an issued file
// crash-safe with what was on disk and in the database (as another
// connection sees it, so only what is committed) when it was made.
class OrderFiles final : public platform::Files {
 public:
  OrderFiles(std::string db_path, std::string id) : db_(testing::open_raw(db_path)), id_(std::move(id)) {}

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  platform::FileResult<platform::BoundedRead> read_bounded(const fs::path& p, std::size_t n) override {
    return real().read_bounded(p, n);
  }
  platform::FileResult<platform::BoundedRead> read_stream(const fs::path& p, const platform::ChunkSink& s) override {
    return real().read_stream(p, s);
  }
  platform::FileResult<void> create_exclusive(const fs::path& p, std::span<const std::uint8_t> b) override {
    note("create_exclusive " + p.filename().string());
    return real().create_exclusive(p, b);
  }
  platform::FileResult<void> write_atomic(const fs::path& p, std::span<const std::uint8_t> b) override {
    note("write_atomic " + p.filename().string());
    return real().write_atomic(p, b);
  }
  platform::FileResult<void> create_folders(const fs::path& p) override { return real().create_folders(p); }
  platform::FileResult<bool> remove(const fs::path& p) override {
    note("remove " + p.filename().string());
    return real().remove(p);
  }
  platform::FileResult<std::optional<platform::FileStat>> stat(const fs::path& p) override { return real().stat(p); }
  // On the thread that makes the name durable: the database is not read.
  platform::FileResult<void> create_empty_synced(const fs::path& p) override {
    note("create_empty_synced " + p.filename().string());
    return real().create_empty_synced(p);
  }
  platform::FileResult<platform::PendingSync> overwrite_sync_started(const fs::path& p,
                                                                   std::span<const std::uint8_t> b) override {
    note("overwrite_sync_started " + p.filename().string() + ", name there: " + (fs::exists(p) ? "yes" : "no") +
         ", row: " + status());
    QV_ASSIGN_OR_RETURN(platform::PendingSync started, real().overwrite_sync_started(p, b));
    auto noted = [this, inner = std::move(started), name = p.filename().string()]() mutable {
      platform::FileResult<void> synced = inner.wait();
      note("synced " + name + ", row: " + status());
      return synced;
    };
    return platform::PendingSync(std::async(std::launch::deferred, std::move(noted)));
  }
  platform::FileResult<void> move_new(const fs::path& from, const fs::path& to) override {
    note("move_new " + to.filename().string());
    return real().move_new(from, to);
  }
  platform::FileResult<void> move_new_sync_later(const fs::path& from, const fs::path& to) override {
    const std::string bytes = read_file(from);
    note("move_new_sync_later " + to.filename().string() + ", row: " + status() + ", hidden bytes the row's: " +
         (bytes == stored_bytes() ? "yes" : "no"));
    return real().move_new_sync_later(from, to);
  }

 private:
  static platform::Files& real() { return platform::real_files(); }
  void note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::string status() {
    const auto rows = testing::rows_of(db_, "SELECT status FROM documents WHERE id = '" + id_ + "'");
    return rows.empty() ? "none" : rows.front();
  }
  std::string stored_bytes() {
    const auto stored = select_document_pdf(db_, id_);
    if (!stored || !*stored) return "no stored PDF";
    return {(*stored)->bytes.begin(), (*stored)->bytes.end()};
  }

  Connection db_;
  std::string id_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The order that makes an issue crash-safe: the hidden name and then its
// bytes are on disk before the row is committed, and the final name comes
// only after the commit, holding the bytes the row holds.
TEST_F(IssueTest, TheHiddenFileIsWholeBeforeTheCommitAndNamedOnlyAfterIt) {
  add_draft("d1");
  OrderFiles files(file.path(), "d1");
  const auto r = issue_draft_document(file.db(), PdfStoreEnv{.files = files, .world = *world}, docs_root(), "d1");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  const std::string final_name = first_number() + " Globex Corporation.pdf";
  EXPECT_EQ(files.calls(), (std::vector<std::string>{
                               "create_empty_synced .d1.pdf.partial",
                               "overwrite_sync_started .d1.pdf.partial, name there: yes, row: draft",
                               "synced .d1.pdf.partial, row: draft",
                               "move_new_sync_later " + final_name + ", row: issued, hidden bytes the row's: yes",
                           }));
  EXPECT_EQ(pdfs(), std::vector<std::string>{final_name});
}

}  // namespace
}  // namespace quorvane
