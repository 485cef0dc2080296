#include "batch/batch_issue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/documents.h"
#include "db/fault.h"
#include "db/parties.h"
#include "db/profiles.h"
#include "db/types.h"
#include "model/issuer_snap.h"
#include "numbering/numbering.h"
#include "pdfstore/issue_files.h"
#include "pdfstore/issue_fixture.h"
#include "pdfstore/start_moves.h"
#include "platform/faulty_files.h"
#include "support/fault_loop.h"
#include "support/forwarding_files.h"
#include "util/sha256.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::exec_or_fail;
using testing::int_of;
using testing::kProfileId;

// The draft the page gets for a new document, issued on a fixed day.
PdfStoreResult<Document> test_draft(Connection& db, std::string_view profile_id, std::string_view type_id) {
  DbResult<Profile> profile = select_profile_by_id(db, profile_id);
  if (!profile) return unexpected(PdfStoreError::db(profile.error()));
  DbResult<DocType> type = select_doc_type_by_id(db, type_id);
  if (!type) return unexpected(PdfStoreError::db(type.error()));
  Document d;
  d.id = new_uuid_string();
  d.profile_id = std::string(profile_id);
  d.doc_type_id = std::string(type_id);
  d.purpose = type->purpose;
  d.issuer = issuer_snap_from_profile(*profile);
  d.layout = type->layout;
  d.issue_date = "2026-03-01";
  d.notes = type->default_notes;
  d.currency = profile->currency;
  return d;
}

// Refuses to mark a document issued whose party is named `name`: a failure
// of issuing after its PDF was written.
std::string refuse_issue_of(std::string_view name) {
  return "CREATE TRIGGER refuse_issue BEFORE UPDATE OF status ON documents WHEN NEW.status = 'issued' AND "
         "json_extract(NEW.party_json, '$.name') = '" + std::string(name) + "' BEGIN SELECT RAISE(ABORT, 'no'); END";
}

class BatchIssueTest : public testing::IssueFixture {
 protected:
  BatchIssueTest() {
    invoice.default_notes = "Payable in 30 days";
    auto saved = save_doc_type(file.db(), invoice);
    if (!saved) ADD_FAILURE() << saved.error().text();
  }

  PdfStoreResult<BatchOutcome> run(Connection& db, const std::vector<BatchRow>& rows, const PdfStoreEnv& with) {
    return issue_batch_rows(db, with, docs_root(), invoice.id, rows, std::optional<std::string>("s1"), test_draft);
  }
  PdfStoreResult<BatchOutcome> run(const std::vector<BatchRow>& rows) { return run(file.db(), rows, env); }

  void add_party(std::string id, std::string name, bool archived = false) {
    Party p;
    p.id = std::move(id);
    p.profile_id = std::string(kProfileId);
    p.name = std::move(name);
    p.archived = archived;
    auto r = save_party_row(file.db(), p);
    if (!r) ADD_FAILURE() << r.error().text();
  }

  std::int64_t documents(Connection& db) { return int_of(db, "SELECT COUNT(*) FROM documents"); }
};

TEST(ApplyBatchRow, FillsTheDraftFromTrimmedTexts) {
  Document draft;
  draft.issue_date = "2026-03-01";
  draft.notes = "Default notes";
  draft.due_date = "2026-04-01";
  const Document given = apply_batch_row(draft, BatchRow{.party_name = "  Ann Lee ",
                                                         .party_address = "1 Way\n",
                                                         .party_email = " a@b.c",
                                                         .party_phone = " ",
                                                         .party_tax_id = "",
                                                         .reference = " PO-7 ",
                                                         .issue_date = " 2026-02-03 ",
                                                         .due_date = "\t",
                                                         .valid_until = "2026-05-01",
                                                         .notes = " Thanks "});
  EXPECT_EQ(given.party, (PartySnap{.name = "Ann Lee", .address = "1 Way", .email = "a@b.c"}));
  EXPECT_EQ(given.reference, "PO-7");
  EXPECT_EQ(given.issue_date, "2026-02-03");
  EXPECT_EQ(given.due_date, std::nullopt);
  EXPECT_EQ(given.valid_until, "2026-05-01");
  EXPECT_EQ(given.notes, "Thanks");

  const Document bare = apply_batch_row(draft, BatchRow{.party_name = " "});
  EXPECT_EQ(bare.party, PartySnap{});
  EXPECT_EQ(bare.issue_date, "2026-03-01");
  EXPECT_EQ(bare.notes, "Default notes");
  EXPECT_EQ(bare.due_date, std::nullopt);
}

TEST(FindBatchPartyLink, LinksOnlyTheOneUnarchivedPartyOfTheSameName) {
  const auto party = [](std::string id, std::string name, bool archived = false) {
    Party p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.archived = archived;
    return p;
  };
  const std::vector<Party> twins = {party("c1", "Ann Lee"), party("c2", "ANN LEE ")};
  EXPECT_EQ(find_batch_party_link(twins, "aNN lEE"), std::nullopt);
  EXPECT_EQ(find_batch_party_link({twins[0]}, " aNN lEE"), "c1");
  EXPECT_EQ(find_batch_party_link({party("c3", "\u00c9cole"), party("c4", "Bob", true)}, "\u00e9COLE"), "c3");
  EXPECT_EQ(find_batch_party_link({party("c4", "Bob", true)}, "Bob"), std::nullopt);
  EXPECT_EQ(find_batch_party_link({party("c5", "")}, " "), std::nullopt);
}

TEST_F(BatchIssueTest, IssuesEveryRowInRowOrder) {
  add_party("c1", "Globex");
  add_party("c2", "Initech");
  add_party("c3", "INITECH");
  const PdfStoreResult<BatchOutcome> r = run({{.party_name = " globex "},
                                              {.party_name = "Initech", .issue_date = "2026-02-10", .notes = "Own"},
                                              {.party_name = "Umbrella", .due_date = " "}});
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->kind, BatchOutcome::Kind::issued);
  ASSERT_EQ(r->documents.size(), 3u);
  EXPECT_EQ(r->folder_warning, std::nullopt);
  const std::vector<std::string> names = {"globex", "Initech", "Umbrella"};
  for (std::size_t i = 0; i < 3; ++i) {
    const BatchIssuedDocument& d = r->documents[i];
    EXPECT_EQ(d.party_name, names[i]);
    EXPECT_EQ(d.number_text, format_document_number(invoice.number_prefix, static_cast<std::int64_t>(i + 1), invoice.pad));
    EXPECT_TRUE(fs::is_regular_file(d.pdf_path)) << d.pdf_path;
    const Document stored = select_document_by_id(file.db(), d.document_id).value();
    EXPECT_EQ(stored.status, Status::issued);
    EXPECT_EQ(stored.signer_id, "s1");
    EXPECT_EQ(stored.due_date, std::nullopt);
  }
  const auto doc = [&](std::size_t i) { return select_document_by_id(file.db(), r->documents[i].document_id).value(); };
  EXPECT_EQ(doc(0).issue_date, "2026-03-01");
  EXPECT_EQ(doc(0).notes, "Payable in 30 days");
  EXPECT_EQ(doc(1).issue_date, "2026-02-10");
  EXPECT_EQ(doc(1).notes, "Own");
  EXPECT_EQ(select_document_party_id(file.db(), r->documents[0].document_id).value(), "c1");
  EXPECT_EQ(select_document_party_id(file.db(), r->documents[1].document_id).value(), std::nullopt);
  EXPECT_EQ(next_number(file.db()), 4);
  EXPECT_FALSE(file.db().in_transaction());
}

// A row dated in an earlier year than the rows before it takes the next
// number of its own year, as a single issue does.
TEST_F(BatchIssueTest, ARowOfAnEarlierYearTakesThatYearsNumber) {
  invoice.number_prefix = "INV-{{yyyy}}-";
  invoice.reset_yearly = true;
  ASSERT_TRUE(save_doc_type(file.db(), invoice));
  const PdfStoreResult<BatchOutcome> r = run({{.party_name = "Ann", .issue_date = "2026-12-01"},
                                              {.party_name = "Bob", .issue_date = "2027-01-05"},
                                              {.party_name = "Carol", .issue_date = "2026-12-31"},
                                              {.party_name = "Dan", .issue_date = "2027-01-06"}});
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->kind, BatchOutcome::Kind::issued) << r->error;
  std::vector<std::string> numbers;
  for (const BatchIssuedDocument& d : r->documents) numbers.push_back(d.number_text);
  EXPECT_EQ(numbers, (std::vector<std::string>{"INV-2026-1", "INV-2027-1", "INV-2026-2", "INV-2027-2"}));
  EXPECT_EQ(testing::rows_of(file.db(), "SELECT next_number, last_alloc_year FROM doc_types WHERE id = '" +
                                            invoice.id + "'"),
            std::vector<std::string>{"3|2027"});
}

// With no year in the prefix, a yearly series starting again meets the
// numbers of the year before, and a row of an earlier year meets those of
// the later one: each is seen among the rows and stepped over, as one issue
// after another would.
TEST_F(BatchIssueTest, RowsOfSeveralYearsNeverShareANumber) {
  invoice.number_prefix = "INV-";
  invoice.reset_yearly = true;
  ASSERT_TRUE(save_doc_type(file.db(), invoice));
  const PdfStoreResult<BatchOutcome> r = run({{.party_name = "Ann", .issue_date = "2026-12-01"},
                                              {.party_name = "Bob", .issue_date = "2027-01-05"},
                                              {.party_name = "Carol", .issue_date = "2026-12-31"},
                                              {.party_name = "Dan", .issue_date = "2027-01-06"},
                                              {.party_name = "Eve", .issue_date = "2027-01-06"}});
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->kind, BatchOutcome::Kind::issued) << r->error;
  std::vector<std::string> numbers;
  for (const BatchIssuedDocument& d : r->documents) numbers.push_back(d.number_text);
  EXPECT_EQ(numbers, (std::vector<std::string>{"INV-1", "INV-2", "INV-3", "INV-4", "INV-5"}));
  EXPECT_EQ(testing::rows_of(file.db(), "SELECT number_text, number FROM documents WHERE status = 'issued' ORDER BY "
                                        "number_text"),
            (std::vector<std::string>{"INV-1|1", "INV-2|2", "INV-3|3", "INV-4|4", "INV-5|5"}));
}

TEST_F(BatchIssueTest, RefusesRowsWithFindingsAndUnknownTypesBeforeWriting) {
  const PdfStoreResult<BatchOutcome> empty = run({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->kind, BatchOutcome::Kind::refused);
  EXPECT_EQ(empty->problems.at(0).code, BatchProblemCode::no_rows);
  const PdfStoreResult<BatchOutcome> bad = run({{.party_name = "A"}, {.issue_date = "2026-02-30"}});
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->problems.size(), 2u);
  const auto unknown = issue_batch_rows(file.db(), env, docs_root(), "nope", {{.party_name = "A"}}, std::nullopt,
                                        test_draft);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "not found");
  EXPECT_EQ(documents(file.db()), 0);
  EXPECT_EQ(pdfs(), std::vector<std::string>{});
}

// A row that fails after two were issued takes the whole batch back: no
// document, no number used and no PDF of the batch remains.
TEST_F(BatchIssueTest, AFailedRowUndoesTheWholeBatch) {
  exec_or_fail(file.db(), refuse_issue_of("Carol"));
  const PdfStoreResult<BatchOutcome> r =
      run({{.party_name = "Ann"}, {.party_name = "Bob"}, {.party_name = "Carol"}, {.party_name = "Dan"},
           {.party_name = "Eve"}});
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->kind, BatchOutcome::Kind::rolled_back);
  EXPECT_EQ(r->row, 3u);
  EXPECT_EQ(r->error, "refused: duplicate");
  EXPECT_EQ(documents(file.db()), 0);
  EXPECT_EQ(next_number(file.db()), 1);
  EXPECT_EQ(pdfs(), std::vector<std::string>{});
  EXPECT_FALSE(file.db().in_transaction());

  // The batch's savepoint nests in a caller's transaction and leaves it open.
  Savepoint outer = Savepoint::open(file.db()).value();
  const PdfStoreResult<BatchOutcome> nested = run({{.party_name = "Ann"}, {.party_name = "Carol"}});
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->kind, BatchOutcome::Kind::rolled_back);
  EXPECT_TRUE(file.db().in_transaction());
  ASSERT_TRUE(outer.release());
  EXPECT_EQ(documents(file.db()), 0);
}

// Rows typeset side by side on the pool's helpers: the numbers,
// files and rows still follow the list, whichever helper finished first.
TEST_F(BatchIssueTest, ThePoolKeepsTheListsOrder) {
  EXPECT_GE(engine_pool_size(), 2u) << "one helper only: the order is not put to the test";
  std::vector<BatchRow> rows;  // enough for two helpers at least
  for (int i = 1; i <= 24; ++i) rows.push_back({.party_name = "Client " + std::to_string(i)});
  const PdfStoreResult<BatchOutcome> r = run(rows);
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->kind, BatchOutcome::Kind::issued) << r->error;
  ASSERT_EQ(r->documents.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const BatchIssuedDocument& d = r->documents[i];
    const std::string number = format_document_number(invoice.number_prefix, static_cast<std::int64_t>(i + 1), invoice.pad);
    EXPECT_EQ(d.party_name, *rows[i].party_name);
    EXPECT_EQ(d.number_text, number);
    EXPECT_NE(d.pdf_path.filename().string().find(number), std::string::npos) << d.pdf_path;
    const Document stored = select_document_by_id(file.db(), d.document_id).value();
    EXPECT_EQ(stored.status, Status::issued);
    EXPECT_EQ(stored.number_text, number);
    EXPECT_EQ(stored.party.name, *rows[i].party_name);
    // The file is the row's own PDF, whose title is the row's number.
    const std::string row = " FROM documents WHERE id = '" + d.document_id + "'";
    EXPECT_GT(int_of(file.db(), "SELECT instr(pdf_blob, CAST('" + number + "' AS BLOB)) FROM document_pdfs WHERE "
                                "document_id = '" + d.document_id + "'"),
              0)
        << number;
    auto bytes = platform::real_files().read_bounded(d.pdf_path, 64u << 20);
    ASSERT_TRUE(bytes) << d.pdf_path;
    EXPECT_EQ(testing::rows_of(file.db(), "SELECT pdf_sha256" + row), std::vector<std::string>{sha256_hex(bytes->bytes)});
  }
  EXPECT_EQ(next_number(file.db()), 25);
  EXPECT_EQ(pdfs().size(), rows.size());
}

// Rows are begun ahead of the one being finished and typeset out of turn;
// a failure still undoes everything and answers the first failing row in
// list order, however far the later rows got.
TEST_F(BatchIssueTest, TheFirstFailingRowInListOrderIsAnswered) {
  struct Case {
    const char* what;
    int draft_fails_at;     // the nth draft made fails (0: none)
    const char* refused;    // the row whose final write is refused
    std::uint64_t row;
    const char* error;
  };
  const Case cases[] = {
      {"a draft that cannot be made", 5, nullptr, 5, "no draft"},
      {"a row refused at its final write", 0, "Client 7", 7, "refused: duplicate"},
      {"a refused row before a draft that cannot be made", 9, "Client 4", 4, "refused: duplicate"},
      {"a draft that cannot be made before a refused row", 3, "Client 8", 3, "no draft"},
  };
  std::vector<BatchRow> rows;
  for (int i = 1; i <= 24; ++i) rows.push_back({.party_name = "Client " + std::to_string(i)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.refused != nullptr) exec_or_fail(file.db(), refuse_issue_of(c.refused));
    int drafts = 0;
    const BatchDraftMaker maker = [&](Connection& db, std::string_view profile, std::string_view type) {
      if (++drafts == c.draft_fails_at) return PdfStoreResult<Document>(unexpected(PdfStoreError::message("no draft")));
      return test_draft(db, profile, type);
    };
    const PdfStoreResult<BatchOutcome> r =
        issue_batch_rows(file.db(), env, docs_root(), invoice.id, rows, std::nullopt, maker);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_EQ(r->kind, BatchOutcome::Kind::rolled_back);
    EXPECT_EQ(r->row, c.row);
    EXPECT_EQ(r->error, c.error);
    EXPECT_EQ(documents(file.db()), 0);
    EXPECT_EQ(next_number(file.db()), 1);
    EXPECT_EQ(pdfs(), std::vector<std::string>{});
    EXPECT_FALSE(file.db().in_transaction());
    if (c.refused != nullptr) exec_or_fail(file.db(), "DROP TRIGGER refuse_issue");
  }
}

// Fails the Nth SQLite or file call of a three-row batch for N = 1, 2, ...
// until one goes through. Every run that answers an error or "rolled_back"
// leaves the file sound, every row and the next number as they were, no
// transaction open and no PDF behind.
TEST_F(BatchIssueTest, EachFailedCallUndoesTheWholeBatch) {
  const std::vector<BatchRow> rows = {{.party_name = "Ann"}, {.party_name = "Bob"}, {.party_name = "Carol"}};
  file.close();
  platform::FaultyFiles faulty;
  const PdfStoreEnv faulty_env{.files = faulty, .world = *world};
  std::uint64_t rolled_back = 0;
  std::uint64_t moved_later = 0;
  std::uint64_t placed_unsynced = 0;
  std::optional<std::string> warning;
  const std::uint64_t failures = testing::fault_loop(
      file.path(),
      [&](Connection& db) -> testing::FaultRun {
        // Each run starts from a fresh copy of the database: what an
        // earlier run kept is no concern of this one.
        fs::remove_all(docs_root());
        (void)take_commit_outcome_unknown();
        const PdfStoreResult<BatchOutcome> r = run(db, rows, faulty_env);
        if (r && r->kind == BatchOutcome::Kind::issued) {
          warning = r->folder_warning;
          return {};
        }
        if (take_commit_outcome_unknown()) {
          // The commit may be found stored: the files wait under their
          // hidden names for the next start, never under final ones.
          for (const std::string& name : pdfs()) EXPECT_TRUE(name.starts_with(".")) << name;
          return {.error = r ? r->error : r.error().text(), .outcome_unknown = true};
        }
        EXPECT_EQ(pdfs(), std::vector<std::string>{}) << (r ? r->error : r.error().text());
        if (!r) return {.error = r.error().text()};
        EXPECT_EQ(r->kind, BatchOutcome::Kind::rolled_back);
        ++rolled_back;
        return {.error = r->error};
      },
      [&](Connection& db) {
        EXPECT_EQ(documents(db), 3);
        EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM documents WHERE status = 'issued'"), 3);
        EXPECT_EQ(next_number(db), 4);
        EXPECT_EQ(pdfs().size(), 3u);
        // A move that failed after the commit leaves the batch issued with
        // its file hidden until the next start.
        const auto hidden = [&] {
          const std::vector<std::string> names = pdfs();
          return std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.starts_with("."); });
        };
        // A failed sync of the folder after every move leaves them placed.
        const bool placed = warning && warning->starts_with("stored and the files placed; then: ");
        if (placed) ++placed_unsynced;
        const bool moved_later_here = warning && !placed;
        EXPECT_EQ(hidden(), moved_later_here ? 1 : 0) << warning.value_or("");
        // Each file still hidden keeps its record; a record whose clearing
        // failed waits for the next start too, which finds its file in place.
        const auto recorded = [&] {
          return int_of(db, "SELECT COUNT(*) FROM settings WHERE key LIKE 'pdf_move_pending.%'");
        };
        EXPECT_GE(recorded(), hidden());
        if (moved_later_here) {
          ++moved_later;
          EXPECT_TRUE(warning->starts_with("stored; then: ")) << *warning;
        }
        const PdfRecovery start = finish_interrupted_pdf_files(db, platform::real_files(), docs_root());
        EXPECT_EQ(start.moved, moved_later_here ? 1u : 0u);
        EXPECT_EQ(start.restored, 0u);
        EXPECT_EQ(hidden(), 0);
        EXPECT_EQ(recorded(), 0);
        fs::remove_all(docs_root());
      },
      testing::FaultLoopPlan{.sites = kDbAndFileFaultSites});
  EXPECT_GT(failures, 50u);
  EXPECT_GT(rolled_back, 20u);
  EXPECT_EQ(moved_later, 3u) << "each of the three moves failed once";
  EXPECT_EQ(placed_unsynced, 1u) << "the folder's one sync failed once";
}

// What a batch says when its files do not all reach their names after its
// commit, and what the next start does about it. The profile folder goes
// away at the first move (removed, or renamed once the files are placed).
class FolderGoneFiles final : public testing::ForwardingFiles {
 public:
  enum class When : std::uint8_t { FirstMove, BeforeTheSync };
  FolderGoneFiles(fs::path folder, When when) : folder_(std::move(folder)), when_(when) {}

  platform::FileResult<void> move_new_unsynced(const fs::path& from, const fs::path& to) override {
    if (when_ == When::FirstMove && fs::exists(folder_)) fs::remove_all(folder_);
    return ForwardingFiles::move_new_unsynced(from, to);
  }
  platform::FileResult<void> sync_paths(std::span<const fs::path> paths) override {
    if (when_ == When::BeforeTheSync && fs::exists(folder_)) fs::rename(folder_, renamed());
    return ForwardingFiles::sync_paths(paths);
  }
  fs::path renamed() const { return folder_.string() + " (moved)"; }

 private:
  fs::path folder_;
  When when_;
};

TEST_F(BatchIssueTest, AFolderGoneAfterTheCommitIsSaidAsItIsAndMendedAtTheNextStart) {
  const std::vector<BatchRow> rows = {{.party_name = "Ann"}, {.party_name = "Bob"}, {.party_name = "Carol"}};
  const auto recorded = [&] { return int_of(file.db(), "SELECT COUNT(*) FROM settings WHERE key LIKE 'pdf_move_pending.%'"); };

  FolderGoneFiles removed(profile_folder(), FolderGoneFiles::When::FirstMove);
  PdfStoreResult<BatchOutcome> r = run(file.db(), rows, {.files = removed, .world = *world});
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->kind, BatchOutcome::Kind::issued);
  EXPECT_EQ(r->folder_warning,
            "stored; then: No such file or directory; the PDFs are kept with the documents, and their files "
            "INV-1 Ann.pdf, INV-2 Bob.pdf and INV-3 Carol.pdf will be put in place at the next start that can write "
            "to the documents folder");
  EXPECT_EQ(pdfs(), std::vector<std::string>{});
  EXPECT_EQ(recorded(), 3);
  // The next start writes each from its stored bytes, where its row says.
  const PdfRecovery start = finish_interrupted_pdf_files(file.db(), platform::real_files(), docs_root());
  EXPECT_EQ(start.restored, 3u);
  EXPECT_EQ(start.failures, std::vector<std::string>{});
  EXPECT_EQ(recorded(), 0);
  for (const BatchIssuedDocument& d : r->documents) {
    auto bytes = platform::real_files().read_bounded(d.pdf_path, 64u << 20);
    ASSERT_TRUE(bytes && bytes->kind == platform::BoundedRead::Kind::Read) << d.pdf_path;
    EXPECT_EQ(testing::rows_of(file.db(), "SELECT pdf_sha256 FROM documents WHERE id = '" + d.document_id + "'"),
              std::vector<std::string>{sha256_hex(bytes->bytes)});
  }

  // Renamed once the files are placed: they are in it, and nothing waits
  // for the next start.
  fs::remove_all(docs_root());
  FolderGoneFiles renamed(profile_folder(), FolderGoneFiles::When::BeforeTheSync);
  r = run(file.db(), rows, {.files = renamed, .world = *world});
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->kind, BatchOutcome::Kind::issued);
  EXPECT_EQ(r->folder_warning,
            "stored and the files placed; then: No such file or directory; the files are in the documents folder but "
            "may not be on disk until the next sync");
  EXPECT_EQ(recorded(), 0);
  EXPECT_EQ(pdfs(), (std::vector<std::string>{"INV-4 Ann.pdf", "INV-5 Bob.pdf", "INV-6 Carol.pdf"}));
  EXPECT_TRUE(fs::exists(fs::path(renamed.renamed()) / "INV-4 Ann.pdf"));
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

class BatchPreviewTest : public BatchIssueTest {};

TEST_F(BatchPreviewTest, ShowsTheRowsDocumentAndStoresNothing) {
  const PdfStoreResult<PreviewResult> nameless =
      preview_batch_document(file.db(), *world, invoice.id, BatchRow{}, std::nullopt, test_draft);
  ASSERT_TRUE(nameless) << nameless.error().text();
  EXPECT_EQ(nameless->page_count, 1u);
  ASSERT_EQ(nameless->svg_pages.size(), 1u);
  EXPECT_GT(nameless->page_w_pt, 0);

  const PdfStoreResult<PreviewResult> named = preview_batch_document(
      file.db(), *world, invoice.id, BatchRow{.party_name = " Wonka Industries "}, std::nullopt, test_draft);
  ASSERT_TRUE(named) << named.error().text();
  EXPECT_NE(named->svg_pages.at(0), nameless->svg_pages.at(0));

  EXPECT_EQ(documents(file.db()), 0);
  EXPECT_EQ(next_number(file.db()), 1);
  EXPECT_EQ(pdfs(), std::vector<std::string>{});
  const auto unknown = preview_batch_document(file.db(), *world, "nope", BatchRow{}, std::nullopt, test_draft);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().text(), "not found");
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// A row's preview warns as its single issue would: of an empty identity
// field only (not of an empty phone or second number), and of a credit
// note that corrects no document, which a list cannot link.
TEST_F(BatchPreviewTest, WarnsAsASingleIssueDoes) {
  const auto warned = [](const PreviewResult& r, LayoutIssueCode code, std::string_view field = {}) {
    return std::any_of(r.warnings.begin(), r.warnings.end(), [&](const LayoutIssue& w) {
      return w.code == code && (field.empty() || w.field == field);
    });
  };
  Profile profile = testing::sample_profile(std::string(kProfileId));
  profile.second_id.reset();
  profile.phone.reset();
  ASSERT_TRUE(save_profile_row(file.db(), profile));
  Layout layout = invoice.layout;
  for (Block& b : layout.blocks) {
    if (b.kind == BlockKind::issuer) b.props.fields = std::vector<std::string>{"legal_name", "tax_id", "second_id", "phone"};
  }
  set_type_layout(layout);
  const PdfStoreResult<PreviewResult> complete =
      preview_batch_document(file.db(), *world, invoice.id, BatchRow{}, std::nullopt, test_draft);
  ASSERT_TRUE(complete) << complete.error().text();
  EXPECT_FALSE(warned(*complete, LayoutIssueCode::empty_field));
  EXPECT_FALSE(warned(*complete, LayoutIssueCode::unlinked_credit_note));

  profile.tax_id.reset();
  ASSERT_TRUE(save_profile_row(file.db(), profile));
  const PdfStoreResult<PreviewResult> untaxed =
      preview_batch_document(file.db(), *world, invoice.id, BatchRow{}, std::nullopt, test_draft);
  ASSERT_TRUE(untaxed) << untaxed.error().text();
  EXPECT_TRUE(warned(*untaxed, LayoutIssueCode::empty_field, "tax_id"));
  EXPECT_FALSE(warned(*untaxed, LayoutIssueCode::empty_field, "second_id"));

  auto types = select_doc_types_by_profile(file.db(), kProfileId, false);
  ASSERT_TRUE(types);
  const auto credit = std::find_if(types->begin(), types->end(),
                                   [](const DocType& t) { return t.purpose == Purpose::credit; });
  ASSERT_NE(credit, types->end());
  const PdfStoreResult<PreviewResult> note =
      preview_batch_document(file.db(), *world, credit->id, BatchRow{}, std::nullopt, test_draft);
  ASSERT_TRUE(note) << note.error().text();
  EXPECT_TRUE(warned(*note, LayoutIssueCode::unlinked_credit_note));
}

}  // namespace
}  // namespace quorvane
