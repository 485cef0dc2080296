/*
 * Checks the reads and writes of document rows against a real database file. Tests place rows with
 * plain SQL or with the functions under test, call one of those functions, and often read the
 * columns back with SQL, so that a write is not judged by its matching read alone. Refusals and
 * errors are mostly compared by their text, which makes the wording part of what is tested. The
 * fixture's connection and file are shared by the steps of a test; the two tests that inject
 * faults drop that connection first and let the fault loop work on the file by its path.
 */
#include "db/documents.h"

#include <gtest/gtest.h>

#include <limits>

#include "db/database.h"
#include "db/documents_fixture.h"
#include "db/fault.h"
#include "support/db_readers.h"
#include "support/fault_loop.h"
#include "support/temp_dir.h"
#include "db/payments.h"

namespace quorvane {
namespace {

using testing::add_doc;
using testing::add_party;
using testing::add_payment_sql;
using testing::add_profile;
using testing::add_type;
using testing::exec_or_fail;
using testing::int_of;
using testing::rows_of;
using testing::sample_document;
using testing::totals_with_gross;

// What the credit notes linked to `id` take off its balance.
std::int64_t credited_of(Connection& db, std::string_view id) {
  // Goes through the read of the single amounts and then the sum, so a test that uses it covers
  // both steps.
  return balance_figures(select_balance_amounts(db, id).value()).value().credited;
}

// GoogleTest builds a new fixture object for each test, so each one starts from a new database
// with two profiles and three types. Profile p1 owns a sales type and a credit type; p2 owns one
// sales type, for checks that rows of one profile stay out of another's answers.
class DocumentRows : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::move(open_database_file(path_)).value();
    add_profile(db_, "p1");
    add_profile(db_, "p2");
    add_type(db_, {.id = "sales", .profile_id = "p1"});
    add_type(db_, {.id = "credit", .profile_id = "p1", .purpose = "credit", .prefix = "CN-"});
    add_type(db_, {.id = "sales2", .profile_id = "p2"});
  }
  // The columns a test looks at, as one line.
  std::string row(std::string_view id, std::string_view columns) {
    // The id and the columns are pasted into the SQL, so an id must not contain a quote. The
    // columns may be expressions or subqueries that refer to documents. Values come back joined by
    // "|", with NULL spelled out and blobs as X'..'.
    const auto rows = rows_of(db_, "SELECT " + std::string(columns) +
                                       " FROM documents WHERE id = '" + std::string(id) + "'");
    // A missing row gets its own text, so it cannot be mistaken for a row whose column is NULL.
    return rows.empty() ? "no row" : rows[0];
  }
  // The order of these members matters. The initializer of path_ uses dir_, so dir_ must come
  // first, and db_, being last, is destroyed first, before the directory object that its file lies
  // in.
  testing::TempDir dir_;
  const std::string path_ = dir_.file("docs.sqlite3");
  Connection db_;
};

// One record is applied to a draft, then again to that same row, to a sent row and to an unknown
// id. The last three get the same refusal, so an unknown id is reported here as not being a draft
// rather than as not found.
TEST_F(DocumentRows, MarkIssuedOnlyOnceAndOnlyADraft) {
  add_doc(db_, {.id = "d", .profile_id = "p1", .type_id = "sales"});
  add_doc(db_, {.id = "s",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "sent",
                .number_text = "INV-9"});
  const DocumentIssueRecord record{.issuer_json = R"({"display_name":"Acme"})",
                                   .layout_json = std::string(testing::kMinimalLayoutJson),
                                   .totals_json = totals_with_gross(120),
                                   .pdf_bytes = {0x25, 0x50, 0x44, 0x46},
                                   .pdf_sha256 = "ab12",
                                   .pdf_path = "/docs/INV-1.pdf"};
  // The clock counts whole seconds, and the issue may fall in the same second, so the later
  // comparison is "at least" and not "greater than".
  const std::int64_t before = platform::real_clock().now_unix_secs();
  ASSERT_TRUE(mark_document_issued_row(db_, "d", record));
  EXPECT_EQ(row("d", "edited_at"), "0") << "issuing is no edit";
  // The bytes are kept in document_pdfs and not in documents, hence the subquery. The four bytes
  // of the record, 0x25 0x50 0x44 0x46, come back as X'25504446'.
  const std::string issued =
      row("d", "status, issuer_json, totals_json, (SELECT p.pdf_blob FROM document_pdfs p WHERE p.document_id = documents.id), pdf_sha256, pdf_path");
  EXPECT_EQ(issued, "issued|{\"display_name\":\"Acme\"}|" + totals_with_gross(120) +
                        "|X'25504446'|ab12|/docs/INV-1.pdf");
  EXPECT_GE(int_of(db_, "SELECT issued_at FROM documents WHERE id = 'd'"), before);
  // SQLite gives 1 for a comparison that holds, so this checks that both columns got the same
  // stamp.
  EXPECT_EQ(row("d", "issued_at = updated_at"), "1");

  // The star takes in the columns of documents only; the PDF bytes, being in another table, are
  // not part of this comparison. For the sent row they are checked separately below.
  const std::string stamped = row("d", "*");
  for (std::string_view id : {"d", "s", "ghost"}) {
    EXPECT_EQ(mark_document_issued_row(db_, id, record).error().text(), "refused: not a draft")
        << id;
  }
  EXPECT_EQ(row("d", "*"), stamped);
  EXPECT_EQ(row("s", "status, (SELECT p.pdf_blob FROM document_pdfs p WHERE p.document_id = documents.id)"), "sent|NULL");
}

// The issued row's kept gross and balance, and the list, home and open-count
// rows made from them, as the triggers make them: where a draft already
// holds a payment, the balance written with the issue is put right.
TEST_F(DocumentRows, IssuingKeepsTheBalanceAndTheRowsMadeFromIt) {
  struct Case {
    std::string id;
    std::int64_t paid;
    std::string kept;  // gross, balance; list gross, state; open count; receivable
  };
  // The cases share one profile and are not independent: the open count and the receivable run on
  // from case to case. The first leaves 120 open. The second adds 120 - 50 = 70, which makes two
  // documents and 190. The third is paid in full, 120 - 120 = 0, so count and receivable stay at 2
  // and 190. Reordering the cases changes the expected texts.
  const Case cases[] = {
      {.id = "unpaid", .paid = 0, .kept = "120|120|120|4|1|120"},
      {.id = "paid", .paid = 50, .kept = "120|70|120|6|2|190"},
      {.id = "settled", .paid = 120, .kept = "120|0|120|3|2|190"},
  };
  for (const Case& c : cases) {
    add_doc(db_, {.id = c.id, .profile_id = "p1", .type_id = "sales"});
    // The payment has to go in before the issue, while the document is still a draft, or the case
    // would test a payment on an issued document instead. An amount of 0 adds no payment row at
    // all.
    if (c.paid > 0) add_payment_sql(db_, "pay-" + c.id, c.id, "2026-01-02", c.paid);
    ASSERT_TRUE(mark_document_issued_row(db_, c.id,
                                         DocumentIssueRecord{.issuer_json = R"({"display_name":"Acme"})",
                                                             .layout_json = std::string(testing::kMinimalLayoutJson),
                                                             .totals_json = totals_with_gross(120),
                                                             .pdf_bytes = {0x25},
                                                             .pdf_sha256 = "ab",
                                                             .pdf_path = "/docs/" + c.id + ".pdf"}));
    // A scalar subquery can return one value only, so the list row's gross and state are joined
    // with "|" by hand. That is why six figures come from four selected expressions. The list row
    // is found by rowid, not by id.
    EXPECT_EQ(row(c.id, "gross_minor, balance_minor, (SELECT l.gross_minor || '|' || l.list_state FROM document_list l "
                        "WHERE l.doc_rowid = documents.rowid), (SELECT o.documents FROM home_open_counts o WHERE "
                        "o.profile_id = 'p1'), (SELECT f.receivable_low FROM home_currency_figures f WHERE "
                        "f.profile_id = 'p1')"),
              c.kept)
        << c.id;
  }
}

// Three rows set the scene: a plain number, a number on an imported duplicate, and a draft without
// a number. INV-7 is taken in p1 only and in that exact case. INV-8 counts as free although a row
// holds it, because that row is marked as an imported duplicate.
TEST_F(DocumentRows, NumberCountIsPerProfileExactAndSkipsDuplicates) {
  add_doc(db_, {.id = "a",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "issued",
                .number_text = "INV-7"});
  add_doc(db_, {.id = "b",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "issued",
                .number_text = "INV-8",
                .imported_duplicate = 1});
  add_doc(db_, {.id = "c", .profile_id = "p1", .type_id = "sales"});
  struct Case {
    std::string_view profile;
    std::string_view text;
    bool taken;
  };
  constexpr Case kCases[] = {
      {.profile = "p1", .text = "INV-7", .taken = true},
      {.profile = "p1", .text = "inv-7", .taken = false},
      {.profile = "p2", .text = "INV-7", .taken = false},
      {.profile = "p1", .text = "INV-8", .taken = false},
      {.profile = "p1", .text = "", .taken = false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(document_number_taken(db_, c.profile, c.text).value(), c.taken)
        << c.profile << c.text;
  }
}

TEST_F(DocumentRows, TotalsWriteReadAndRefuseDamagedText) {
  add_doc(db_, {.id = "d", .profile_id = "p1", .type_id = "sales"});
  EXPECT_EQ(select_document_totals(db_, "d").value(), std::nullopt);
  // The figures agree with each other, 100 - 5 + 19 = 114, and the breakdown holds one rate, so
  // the comparison after reading also covers a nested list.
  const Totals totals{.net = 100,
                      .discount = 5,
                      .tax = 19,
                      .gross = 114,
                      .breakdown = {{.rate = 19000, .net = 100, .tax = 19}}};
  ASSERT_TRUE(update_document_totals_json(db_, "d", totals));
  EXPECT_EQ(select_document_totals(db_, "d").value(), totals);
  EXPECT_EQ(select_document_totals(db_, "ghost").error().text(), "not found");
  ASSERT_TRUE(update_document_totals_json(db_, "ghost", totals)) << "an unknown id is no error";

  // White space after the closing brace is legal JSON and must still read. The escapes are turned
  // into real tab, return and newline characters by C++ before SQLite sees the literal.
  exec_or_fail(db_, "UPDATE documents SET totals_json = totals_json || ' \t\r\n' WHERE id = 'd'");
  EXPECT_EQ(select_document_totals(db_, "d").value(), totals);
  // The x lands behind the white space added above. A reader that stopped at the closing brace, or
  // after skipping blanks, would accept this text.
  exec_or_fail(db_, "UPDATE documents SET totals_json = totals_json || 'x' WHERE id = 'd'");
  const auto trailing = select_document_totals(db_, "d");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().kind(), DbError::Kind::Json);
  EXPECT_TRUE(trailing.error().text().starts_with("json error: ")) << trailing.error().text();
  // These bytes spell {} and would parse as JSON, but the column's class is checked first, so a
  // blob fails as a column type error and not as a JSON error.
  exec_or_fail(db_, "UPDATE documents SET totals_json = X'7B7D' WHERE id = 'd'");
  EXPECT_EQ(select_document_totals(db_, "d").error().text(),
            "sqlite error: Invalid column type Blob at index: 0, name: totals_json");
}

// A stored PDF is given back when the document is issued and both the bytes and the path are
// there. Otherwise the answer is an empty optional, while an unknown id is the error "not found".
TEST_F(DocumentRows, StoredPdfOnlyOfIssuedDocumentsWithBothColumns) {
  add_doc(db_, {.id = "draft", .profile_id = "p1", .type_id = "sales"});
  add_doc(db_, {.id = "issued",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "issued",
                .number_text = "INV-1"});
  const std::vector<std::uint8_t> pdf{1, 2, 3};
  // The write does not look at the status: the draft takes its PDF without complaint, and it is
  // the read below that withholds it.
  ASSERT_TRUE(update_document_pdf_row(db_, "draft", pdf, "aa", "/x/draft.pdf"));
  ASSERT_TRUE(update_document_pdf_row(db_, "issued", pdf, "bb", "/x/INV-1.pdf"));
  EXPECT_EQ(select_document_pdf(db_, "draft").value(), std::nullopt);
  EXPECT_EQ(select_document_pdf(db_, "issued").value(),
            (StoredPdf{.bytes = pdf, .path = "/x/INV-1.pdf"}));
  EXPECT_EQ(select_document_pdf_sha256(db_, "issued").value(), "bb");

  // The bytes are still stored; the missing path alone is enough to make the read answer with
  // nothing.
  exec_or_fail(db_, "UPDATE documents SET pdf_path = NULL WHERE id = 'issued'");
  EXPECT_EQ(select_document_pdf(db_, "issued").value(), std::nullopt);
  // A default span has a null data pointer, and SQLite binds a null blob pointer as NULL whatever
  // the length. An empty PDF therefore needs its own handling in the write, or the read would take
  // it for no PDF.
  ASSERT_TRUE(update_document_pdf_row(db_, "issued", std::span<const std::uint8_t>(), "cc",
                                      "/x/empty.pdf"));
  EXPECT_EQ(select_document_pdf(db_, "issued").value(),
            (StoredPdf{.bytes = {}, .path = "/x/empty.pdf"}))
      << "an empty PDF is stored as an empty blob, not as NULL";
  EXPECT_EQ(select_document_pdf(db_, "ghost").error().text(), "not found");
  EXPECT_EQ(select_document_pdf_sha256(db_, "ghost").error().text(), "not found");
}

TEST_F(DocumentRows, OptionalTextColumns) {
  add_party(db_, "party", "p1");
  add_doc(db_, {.id = "with", .profile_id = "p1", .type_id = "sales", .party_id = "party"});
  add_doc(db_, {.id = "without", .profile_id = "p1", .type_id = "sales"});
  // The party comes with the inserted row, but the recurring source is written by the function
  // under test, so the read below checks that write too.
  ASSERT_TRUE(update_document_recurring_source(db_, "with", "sales"));

  EXPECT_EQ(select_document_party_id(db_, "with").value(), "party");
  EXPECT_EQ(select_document_party_id(db_, "without").value(), std::nullopt);
  EXPECT_EQ(select_document_recurring_source(db_, "with").value(), "sales");
  EXPECT_EQ(select_document_recurring_source(db_, "without").value(), std::nullopt);
  EXPECT_EQ(select_document_pdf_sha256(db_, "without").value(), std::nullopt);
  // The list holds function pointers and compiles only while the three reads have exactly the same
  // signature. If one of them changes its parameters or its result, it has to be called
  // separately.
  for (auto* read : {&select_document_party_id, &select_document_recurring_source,
                     &select_document_pdf_sha256}) {
    EXPECT_EQ((*read)(db_, "ghost").error().text(), "not found");
  }
}

// The limit of 200 counts characters, not bytes, and the cut must fall between characters. 200
// two-byte letters are 400 bytes and stay whole; with one more letter, the last one is dropped
// with both its bytes.
TEST(VoidReason, TrimmedAndCutToTwoHundredCharacters) {
  const std::string e_acute = "\xc3\xa9";
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += e_acute;
  struct Case {
    std::string_view name;
    std::optional<std::string> in;
    std::optional<std::string> out;
  };
  // Besides ASCII blanks, the no-break space (c2 a0) and the ideographic space (e3 80 80) are
  // trimmed at both ends, while the blank inside "wrong party" stays. A reason that is blank
  // throughout becomes absent, not an empty text. The four-byte character in the last case is the
  // 201st, so it goes as a whole and leaves 200 bytes.
  const Case kCases[] = {
      {.name = "absent", .in = std::nullopt, .out = std::nullopt},
      {.name = "blank", .in = "  ", .out = std::nullopt},
      {.name = "Unicode blanks", .in = "\xc2\xa0\xe3\x80\x80\t\n", .out = std::nullopt},
      {.name = "trimmed", .in = " \xe3\x80\x80 wrong party \xc2\xa0", .out = "wrong party"},
      {.name = "250 letters", .in = std::string(250, 'x'), .out = std::string(200, 'x')},
      {.name = "199 letters and a two-byte one",
       .in = std::string(199, 'x') + e_acute,
       .out = std::string(199, 'x') + e_acute},
      {.name = "200 two-byte letters", .in = accented, .out = accented},
      {.name = "201 two-byte letters", .in = accented + e_acute, .out = accented},
      {.name = "200 letters and a four-byte one",
       .in = std::string(200, 'x') + "\xf0\x9f\x98\x80",
       .out = std::string(200, 'x')},
  };
  for (const auto& c : kCases) {
    // The view points into the string held by the case, which outlives the call. The absent case
    // has to stay an empty optional, so it cannot simply be dereferenced.
    const auto in = c.in ? std::optional<std::string_view>(*c.in) : std::nullopt;
    EXPECT_EQ(normalise_void_reason(in), c.out) << c.name;
  }
}

TEST_F(DocumentRows, StatusVoidAndLinkWritesAndMissingRows) {
  add_doc(db_, {.id = "inv",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "issued",
                .number_text = "INV-1"});
  // The creation time of 5 differs from the helper's default, so the check after linking can show
  // that the link leaves created_at alone.
  add_doc(db_, {.id = "cn", .profile_id = "p1", .type_id = "credit", .created_at = 5});
  const std::int64_t before = platform::real_clock().now_unix_secs();

  ASSERT_TRUE(update_document_status(db_, "inv", Status::sent));
  EXPECT_EQ(row("inv", "status"), "sent");
  ASSERT_TRUE(void_document_row(db_, "inv", "  duplicate by mistake "));
  EXPECT_EQ(row("inv", "status, void_reason"), "void|duplicate by mistake");
  // Voiding a document that is already void is accepted, and an absent reason clears the stored
  // one instead of keeping it.
  ASSERT_TRUE(void_document_row(db_, "inv", std::nullopt));
  EXPECT_EQ(row("inv", "status, void_reason"), "void|NULL");
  ASSERT_TRUE(update_document_void_reason(db_, "inv", " imported "));
  EXPECT_EQ(row("inv", "void_reason"), "imported");
  ASSERT_TRUE(set_document_original(db_, "cn", "inv"));
  EXPECT_EQ(row("cn", "original_doc_id, created_at"), "inv|5");
  // Both rows were inserted with old times, 1 and 5. Taking the minimum over the table proves with
  // one query that the invoice and the credit note were both stamped.
  EXPECT_GE(int_of(db_, "SELECT MIN(updated_at) FROM documents"), before);

  EXPECT_EQ(update_document_status(db_, "ghost", Status::issued).error().text(), "not found");
  EXPECT_EQ(void_document_row(db_, "ghost", "x").error().text(), "not found");
  EXPECT_EQ(set_document_original(db_, "ghost", "inv").error().text(), "not found");
  ASSERT_TRUE(update_document_void_reason(db_, "ghost", "x")) << "an unknown id is no error";
}

// An id is refused for one of three reasons: no such row, a status other than draft, or a payment
// that still refers to the document. After the refusals the one deletable draft goes, and the last
// check makes sure that neither outcome left a transaction open.
TEST_F(DocumentRows, DeleteOnlyDraftsWithoutPayments) {
  add_doc(db_, {.id = "draft", .profile_id = "p1", .type_id = "sales"});
  add_doc(db_, {.id = "paid-draft", .profile_id = "p1", .type_id = "sales"});
  add_doc(db_, {.id = "issued",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "issued",
                .number_text = "INV-1"});
  // The status is compared exactly, so "Draft" with a capital letter does not count as a draft.
  add_doc(db_, {.id = "odd", .profile_id = "p1", .type_id = "sales", .status = "Draft"});
  add_payment_sql(db_, "pay", "paid-draft", "2025-01-01", 5);

  EXPECT_EQ(delete_draft_document(db_, "ghost").error().text(), "not found");
  EXPECT_EQ(delete_draft_document(db_, "issued").error().text(), "refused: not a draft");
  EXPECT_EQ(delete_draft_document(db_, "odd").error().text(), "refused: not a draft");
  // The text is the same one the other tests here get for a taken number or a link to a missing
  // row; it does not mean that a second document exists.
  EXPECT_EQ(delete_draft_document(db_, "paid-draft").error().text(), "refused: duplicate");
  ASSERT_TRUE(delete_draft_document(db_, "draft"));
  EXPECT_EQ(rows_of(db_, "SELECT id FROM documents ORDER BY id"),
            (std::vector<std::string>{"issued", "odd", "paid-draft"}));
  EXPECT_FALSE(db_.in_transaction());
}

TEST_F(DocumentRows, DeleteFailingAtAnyStepKeepsTheDraft) {
  add_doc(db_, {.id = "draft", .profile_id = "p1", .type_id = "sales"});
  // Assigning an empty connection lets go of the fixture's own one, so it is not holding the file
  // while the loop works on it through the connections it passes to the callbacks. From here on
  // db_ must not be used in this test.
  db_ = Connection();
  testing::fault_loop(
      path_,
      [](Connection& db) {
        // An injected failure has to come out as a database error. A refusal such as "not a draft"
        // would mean that the failure had been misread as a fact about the row.
        auto r = delete_draft_document(db, "draft");
        if (!r) {
          EXPECT_TRUE(r.error().text().starts_with("sqlite error: ")) << r.error().text();
        }
        return testing::error_of(r);
      },
      [](Connection& db) { EXPECT_EQ(int_of(db, "SELECT COUNT(*) FROM documents WHERE id = 'draft'"), 0); });
}

TEST_F(DocumentRows, VoidReasonsAndCreditedTotals) {
  add_doc(db_, {.id = "inv",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "issued",
                .number_text = "INV-1"});
  add_doc(db_, {.id = "v1",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "void",
                .number_text = "INV-2"});
  add_doc(db_, {.id = "v2",
                .profile_id = "p2",
                .type_id = "sales2",
                .status = "void",
                .number_text = "INV-2"});
  // Both rows are inserted as void already, so these calls serve to write the reasons. The two
  // share the number INV-2 but belong to different profiles, and only the one of p1 may appear in
  // the map.
  ASSERT_TRUE(void_document_row(db_, "v1", "wrong customer"));
  ASSERT_TRUE(void_document_row(db_, "v2", "other profile"));
  EXPECT_EQ(select_void_reasons_by_profile(db_, "p1").value(),
            (std::map<std::string, std::string>{{"v1", "wrong customer"}}));
  EXPECT_TRUE(select_void_reasons_by_profile(db_, "nobody").value().empty());

  EXPECT_EQ(credited_of(db_, "inv"), 0);
  EXPECT_TRUE(select_credit_notes_for_original(db_, "inv").value().empty());
  // A linked draft takes nothing off the invoice, so the credited sum stays 0 until a note is
  // issued.
  add_doc(db_, {.id = "cn-draft",
                .profile_id = "p1",
                .type_id = "credit",
                .totals_json = totals_with_gross(50),
                .original_doc_id = "inv"});
  EXPECT_EQ(credited_of(db_, "inv"), 0);
  add_doc(db_, {.id = "cn-1",
                .profile_id = "p1",
                .type_id = "credit",
                .status = "issued",
                .number_text = "CN-1",
                .totals_json = totals_with_gross(3000),
                .original_doc_id = "inv"});
  add_doc(db_, {.id = "cn-2",
                .profile_id = "p1",
                .type_id = "credit",
                .status = "void",
                .number_text = "CN-2",
                .totals_json = totals_with_gross(500),
                .original_doc_id = "inv"});
  // This row is of a sales type and still counts as a credit, because it is linked to the invoice
  // and has been sent.
  add_doc(db_, {.id = "cn-3",
                .profile_id = "p1",
                .type_id = "sales",
                .status = "sent",
                .number_text = "INV-3",
                .totals_json = totals_with_gross(25),
                .original_doc_id = "inv"});
  EXPECT_EQ(select_credit_notes_for_original(db_, "inv").value(),
            (std::vector<std::string>{"cn-1", "cn-3"}));
  // The issued note gives 3000 and the sent one 25, which makes 3025. The draft's 50 and the void
  // note's 500 are left out.
  EXPECT_EQ(credited_of(db_, "inv"), 3025)
      << "only the link and the status count";
}

// The list's one read of a profile's figures agrees, document by document,
// with the reads of one document; another profile's rows stay out of it.
TEST_F(DocumentRows, FiguresOfAProfileMatchTheReadsOfEachDocument) {
  add_doc(db_, {.id = "inv", .profile_id = "p1", .type_id = "sales", .status = "issued",
                .number_text = "INV-1", .totals_json = totals_with_gross(10000)});
  add_doc(db_, {.id = "inv2", .profile_id = "p1", .type_id = "sales", .status = "sent",
                .number_text = "INV-2", .totals_json = totals_with_gross(400)});
  add_doc(db_, {.id = "draft", .profile_id = "p1", .type_id = "sales"});
  add_doc(db_, {.id = "cn-1", .profile_id = "p1", .type_id = "credit", .status = "issued",
                .number_text = "CN-1", .totals_json = totals_with_gross(3000), .original_doc_id = "inv"});
  add_doc(db_, {.id = "cn-2", .profile_id = "p1", .type_id = "credit", .status = "sent",
                .number_text = "CN-2", .totals_json = totals_with_gross(25), .original_doc_id = "inv"});
  add_doc(db_, {.id = "cn-void", .profile_id = "p1", .type_id = "credit", .status = "void",
                .number_text = "CN-3", .totals_json = totals_with_gross(500), .original_doc_id = "inv"});
  add_doc(db_, {.id = "cn-draft", .profile_id = "p1", .type_id = "credit",
                .totals_json = totals_with_gross(50), .original_doc_id = "inv2"});
  // This note is issued but has no totals. It must add no credit to inv2, not even an entry of 0,
  // or the comparison with gross alone below would fail.
  add_doc(db_, {.id = "cn-bare", .profile_id = "p1", .type_id = "credit", .status = "issued",
                .number_text = "CN-4", .original_doc_id = "inv2"});
  add_doc(db_, {.id = "other", .profile_id = "p2", .type_id = "sales2", .status = "issued",
                .number_text = "INV-1", .totals_json = totals_with_gross(7)});
  add_payment_sql(db_, "pay1", "inv", "2025-03-01", 1200);
  add_payment_sql(db_, "pay2", "inv", "2025-03-02", 300);
  add_payment_sql(db_, "pay3", "other", "2025-03-02", 5);

  const auto amounts = select_balance_amounts_by_profile(db_, "p1").value();
  // Payments and credits are returned as single amounts and not as sums, which leaves the adding
  // to balance_figures. Of the three notes linked to this invoice, the void one is missing.
  EXPECT_EQ(amounts.at("inv"), (BalanceAmounts{.gross = 10000, .payments = {1200, 300}, .credits = {3000, 25}}));
  EXPECT_EQ(amounts.at("inv2"), (BalanceAmounts{.gross = 400}));
  EXPECT_EQ(amounts.at("draft"), (BalanceAmounts{}));
  // Each document of p1 has an entry, whatever its status: two invoices, one draft and five credit
  // notes. A document without figures, such as the draft, gets an empty entry rather than none.
  EXPECT_EQ(amounts.size(), 8u);
  EXPECT_EQ(amounts.count("other"), 0u);
  for (const auto& [id, a] : amounts) EXPECT_EQ(a, select_balance_amounts(db_, id).value()) << id;
  EXPECT_TRUE(select_balance_amounts_by_profile(db_, "nobody").value().empty());

  // A damaged totals column fails the read, whether the document's own or a
  // linked note's.
  for (std::string_view id : {"inv2", "cn-2"}) {
    // The savepoint lets each round damage one row and then start again from sound data. ROLLBACK
    // TO undoes the change but keeps the savepoint open, so the RELEASE at the end is needed to
    // close it.
    ASSERT_TRUE(db_.execute_batch("SAVEPOINT c"));
    exec_or_fail(db_, "UPDATE documents SET totals_json = '{\"gross\":' WHERE id = '" + std::string(id) + "'");
    EXPECT_TRUE(select_balance_amounts_by_profile(db_, "p1").error().text().starts_with("json error: ")) << id;
    ASSERT_TRUE(db_.execute_batch("ROLLBACK TO c; RELEASE c;"));
  }
}

// ---------------------------------------------------------------------------
// Whole documents

TEST_F(DocumentRows, ADraftSavedReadsBackWithItsTypesPurpose) {
  add_party(db_, "party", "p1");
  Document doc = sample_document("d", "p1", "credit");
  const std::int64_t before = platform::real_clock().now_unix_secs();
  ASSERT_TRUE(save_draft_row(db_, doc, "party"));
  Document expected = doc;
  // The record said sales, but it was saved under the credit type, and the read takes the purpose
  // from there.
  expected.purpose = Purpose::credit;
  EXPECT_EQ(select_document_by_id(db_, "d").value(), expected);
  // A saved draft has none of what comes with issuing: no number, no totals, no PDF and no issue
  // time. The final 1 says that a first save gives both time columns the same stamp.
  EXPECT_EQ(
      row("d",
          "party_id, number, totals_json, (SELECT p.pdf_blob FROM document_pdfs p WHERE p.document_id = documents.id), issued_at, recurring_source_id, void_reason, "
          "created_at = updated_at"),
      "party|NULL|NULL|NULL|NULL|NULL|NULL|1");
  EXPECT_GE(int_of(db_, "SELECT created_at FROM documents WHERE id = 'd'"), before);

  // The smallest record: every optional member absent, no lines.
  Document bare{.id = "bare",
                .profile_id = "p1",
                .doc_type_id = "sales",
                .issue_date = "",
                .currency = "EUR"};
  ASSERT_TRUE(save_draft_row(db_, bare, std::nullopt));
  EXPECT_EQ(select_document_by_id(db_, "bare").value(), bare);
  // Absent issuer members are left out of the JSON instead of being written as null, while the
  // display name is written even when empty.
  EXPECT_EQ(row("bare", "lines_json, issuer_json"), "[]|{\"display_name\":\"\"}");
  EXPECT_EQ(select_document_by_id(db_, "ghost").error().text(), "not found");
}

// A document row is read by its columns' names: the same select with its
// columns in the opposite order reads the same document.
TEST_F(DocumentRows, RowsAreReadByColumnName) {
  add_party(db_, "party", "p1");
  ASSERT_TRUE(save_draft_row(db_, sample_document("d", "p1", "credit"), "party"));
  const std::string_view select = kDocumentSelect;
  const std::size_t from = select.find(" FROM ");
  // Skips the seven characters of "SELECT " and stops at the first " FROM ", so this works only
  // while the column list itself contains no subquery.
  std::string_view columns = select.substr(7, from - 7);
  std::string reversed;
  // Takes columns off the end one at a time: "a, b, c" gives "c", then "c, b", then "c, b, a". The
  // last column has no comma before it, so the whole rest is taken and the view emptied, which
  // ends the loop. An expression with ", " inside it, such as a call with two arguments, would be
  // torn apart here.
  while (!columns.empty()) {
    const std::size_t comma = columns.rfind(", ");
    reversed += reversed.empty() ? "" : ", ";
    reversed += comma == std::string_view::npos ? columns : columns.substr(comma + 2);
    columns = comma == std::string_view::npos ? std::string_view() : columns.substr(0, comma);
  }
  // The condition is simply appended, so the shared select must end after its FROM part, without a
  // WHERE or ORDER BY, and must name the documents table d.
  Statement stmt = db_.prepare("SELECT " + reversed + std::string(select.substr(from)) +
                               " WHERE d.id = 'd'")
                       .value();
  ASSERT_TRUE(stmt.step().value());
  EXPECT_EQ(map_document_row(stmt).value(), select_document_by_id(db_, "d").value());
}

TEST_F(DocumentRows, SavingADraftAgainReplacesOnlyWhatTheDraftOwns) {
  add_party(db_, "party", "p1");
  ASSERT_TRUE(save_draft_row(db_, sample_document("d", "p1", "sales"), "party"));
  // Gives the columns that a draft save must leave alone values it would not produce itself, and
  // sets the times to 5 so that a fresh stamp can be told from an untouched one.
  exec_or_fail(db_,
               "UPDATE documents SET created_at = 5, updated_at = 5, edited_at = 5, number_text = 'KEEP-1', "
               "totals_json = '{}', recurring_source_id = 'sales' WHERE id = 'd'");

  Document changed = sample_document("d", "p2", "credit");
  changed.number_text = "OTHER-9";
  changed.duplicate_flag = true;
  changed.notes = std::nullopt;
  changed.lines.pop_back();
  changed.party.name = "New name";
  // No document has this id, and the save is accepted all the same, unlike one that names a
  // missing party or type.
  changed.original_doc_id = "some-invoice";
  ASSERT_TRUE(save_draft_row(db_, changed, std::nullopt));

  // The stored row keeps its profile, number and duplicate flag although the record brings others.
  // The rest comes from the record, and the purpose from the newly chosen type.
  Document expected = changed;
  expected.profile_id = "p1";
  expected.number_text = "KEEP-1";
  expected.duplicate_flag = false;
  expected.purpose = Purpose::credit;
  EXPECT_EQ(select_document_by_id(db_, "d").value(), expected);
  // The absent party clears the stored one. A save counts as an edit and moves edited_at, which
  // issuing does not, while created_at, the totals and the recurring source stay as they were.
  EXPECT_EQ(row("d", "party_id, created_at, updated_at > 5, edited_at > 5, totals_json, recurring_source_id"),
            "NULL|5|1|1|{}|sales");
  EXPECT_EQ(int_of(db_, "SELECT COUNT(*) FROM documents"), 1);
}

TEST_F(DocumentRows, SavingIsRefusedOverDocumentsThatAreNotDrafts) {
  add_party(db_, "party", "p1");
  // The record passed in is a proper draft each time, so the refusal can come only from the status
  // of the stored row. "Draft" is among the refused ones because the comparison is exact.
  for (std::string_view status : {"issued", "sent", "void", "Draft"}) {
    const std::string id = "d-" + std::string(status);
    add_doc(db_, {.id = id, .profile_id = "p1", .type_id = "sales", .status = std::string(status)});
    const std::string stored = row(id, "*");
    auto r = save_draft_row(db_, sample_document(id, "p1", "sales"), "party");
    ASSERT_FALSE(r) << status;
    EXPECT_EQ(r.error().text(), "refused: not a draft") << status;
    EXPECT_EQ(row(id, "*"), stored) << status;
  }

  // Links to rows that do not exist break a foreign key, new row or not.
  ASSERT_TRUE(save_draft_row(db_, sample_document("d", "p1", "sales"), "party"));
  const std::string stored = row("d", "*");
  EXPECT_EQ(save_draft_row(db_, sample_document("d", "p1", "sales"), "ghost-party").error().text(),
            "refused: duplicate");
  EXPECT_EQ(save_draft_row(db_, sample_document("d", "p1", "ghost-type"), "party").error().text(),
            "refused: duplicate");
  EXPECT_EQ(row("d", "*"), stored);
  // The missing profile is tried with a new id, because a save over a stored draft keeps that
  // draft's profile and would not bring the bad one into play.
  EXPECT_EQ(save_draft_row(db_, sample_document("n", "ghost-profile", "sales"), std::nullopt)
                .error()
                .text(),
            "refused: duplicate");
  EXPECT_EQ(row("n", "id"), "no row");
  EXPECT_FALSE(db_.in_transaction());
}

// Drafts stay drafts: a record that is not a draft is refused whether its
// id is new or names a stored draft, and nothing is stored.
TEST_F(DocumentRows, ARecordThatIsNotADraftIsNeverStored) {
  ASSERT_TRUE(save_draft_row(db_, sample_document("stored", "p1", "sales"), std::nullopt));
  // Compares the rows of the whole database rather than of one document, so a stray write to
  // another table would show as well.
  const auto before = testing::all_rows(db_);
  for (const Status status : {Status::issued, Status::sent, Status::void_}) {
    for (const std::string_view id : {"new", "stored"}) {
      Document doc = sample_document(std::string(id), "p1", "sales");
      doc.status = status;
      doc.notes = "changed";
      EXPECT_EQ(testing::outcome(save_draft_row(db_, doc, std::nullopt)), "refused: not a draft")
          << enum_name(status) << " " << id;
    }
  }
  EXPECT_EQ(testing::all_rows(db_), before);
  EXPECT_FALSE(db_.in_transaction());
}

TEST_F(DocumentRows, InsertRefusesATakenNumberButNotForAnImportedDuplicate) {
  Document issued = sample_document("a", "p1", "sales");
  issued.status = Status::issued;
  issued.number_text = "INV-1";
  // Unlike save_draft_row, this insert accepts a record that is already issued, and it takes its
  // time from the caller, here 100.
  ASSERT_TRUE(insert_document_row(db_, issued, std::nullopt, 100));
  issued.id = "b";
  EXPECT_EQ(insert_document_row(db_, issued, std::nullopt, 100).error().text(),
            "refused: duplicate");
  // The duplicate flag lifts the rule that a number is used once, and nothing else: further down,
  // the same record with the id "a" is still refused, because that id is taken.
  issued.duplicate_flag = true;
  ASSERT_TRUE(insert_document_row(db_, issued, std::nullopt, 100));
  EXPECT_EQ(select_document_by_id(db_, "b").value().duplicate_flag, true);
  EXPECT_EQ(row("b", "created_at, updated_at, imported_duplicate"), "100|100|1");
  issued.id = "a";
  EXPECT_EQ(insert_document_row(db_, issued, std::nullopt, 100).error().text(),
            "refused: duplicate");
}

TEST_F(DocumentRows, ALayoutWithANumberThatIsNotFiniteIsNotStored) {
  Document doc = sample_document("d", "p1", "sales");
  ASSERT_FALSE(doc.layout.blocks.empty());
  // JSON has no way to write infinity. The save has to fail with the path of the member at fault
  // and must not leave a row behind. The assertion above guards the index, since a layout without
  // blocks would make it invalid.
  doc.layout.blocks[0].x = std::numeric_limits<double>::infinity();
  auto r = save_draft_row(db_, doc, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "json error: non-finite number in layout member `blocks[0].x`");
  EXPECT_EQ(row("d", "id"), "no row");
}

// A row that does not read fails every read that meets it, whole: no list
// is ever answered in part.
TEST_F(DocumentRows, UnreadableRowsFailTheReadsThatMeetThem) {
  ASSERT_TRUE(save_draft_row(db_, sample_document("good", "p1", "sales"), std::nullopt));
  ASSERT_TRUE(save_draft_row(db_, sample_document("bad", "p1", "sales"), std::nullopt));
  // With times of 1 and 2 the sound row comes first in the list. The read has therefore already
  // mapped one document when it meets the bad one, which is the case in which a partial answer
  // could slip out.
  exec_or_fail(db_, "UPDATE documents SET created_at = 1 WHERE id = 'good'");
  exec_or_fail(db_, "UPDATE documents SET created_at = 2 WHERE id = 'bad'");
  struct Case {
    std::string_view name;
    std::string_view update;
    std::string_view error_start;
  };
  // The column errors name an index, which is the place of the column in the shared select, so
  // adding or moving a column there changes these texts. For JSON errors only the start is
  // compared. The purpose belongs to the type and not to the document, so that case breaks both
  // documents at once. SQLite keeps 'yes' as text where a number is expected, which is how the
  // flag can have the wrong class.
  constexpr Case kCases[] = {
      {.name = "unknown status",
       .update = "UPDATE documents SET status = 'paid' WHERE id = 'bad'",
       .error_start = "sqlite error: Invalid column type Text at index: 4, name: status"},
      {.name = "unknown purpose",
       .update = "UPDATE doc_types SET purpose = 'Sales' WHERE id = 'sales'",
       .error_start = "sqlite error: Invalid column type Text at index: 17, name: purpose"},
      {.name = "damaged party",
       .update = "UPDATE documents SET party_json = '{\"name\":' WHERE id = 'bad'",
       .error_start = "json error: "},
      {.name = "damaged issuer",
       .update = "UPDATE documents SET issuer_json = '[]x' WHERE id = 'bad'",
       .error_start = "json error: "},
      {.name = "damaged lines",
       .update = "UPDATE documents SET lines_json = '{}' WHERE id = 'bad'",
       .error_start = "json error: "},
      {.name = "damaged layout",
       .update = "UPDATE documents SET layout_snapshot_json = '' WHERE id = 'bad'",
       .error_start = "json error: "},
      {.name = "flag of another class",
       .update = "UPDATE documents SET imported_duplicate = 'yes' WHERE id = 'bad'",
       .error_start =
           "sqlite error: Invalid column type Text at index: 5, name: imported_duplicate"},
      {.name = "blob in a text column",
       .update = "UPDATE documents SET reference = X'01' WHERE id = 'bad'",
       .error_start = "sqlite error: Invalid column type Blob at index: 12, name: reference"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db_.execute_batch("SAVEPOINT c"));
    exec_or_fail(db_, c.update);
    const auto one = select_document_by_id(db_, "bad");
    ASSERT_FALSE(one);
    EXPECT_TRUE(one.error().text().starts_with(c.error_start)) << one.error().text();
    const auto list = select_documents_by_profile(db_, "p1");
    ASSERT_FALSE(list);
    // The list has to report the same error as the read of the single row, not a general one of
    // its own.
    EXPECT_EQ(list.error().text(), one.error().text());
    ASSERT_TRUE(db_.execute_batch("ROLLBACK TO c; RELEASE c;"));
  }

  // A NULL issuer is the empty snapshot, not a failure.
  exec_or_fail(db_, "UPDATE documents SET issuer_json = NULL WHERE id = 'bad'");
  EXPECT_EQ(select_document_by_id(db_, "bad").value().issuer, IssuerSnap{});
}

std::vector<std::string> ids_of(const std::vector<Document>& docs) {
  std::vector<std::string> ids;
  for (const auto& d : docs) ids.push_back(d.id);
  return ids;
}

TEST_F(DocumentRows, ListsAndTheirOrders) {
  add_party(db_, "ann", "p1");
  add_party(db_, "bob", "p1");
  // Inserted out of id order; "c" and "a" share a second.
  struct Row {
    std::string_view id;
    std::int64_t created;
    std::optional<std::string> party;
    std::string_view status;
    std::optional<std::string> source;
  };
  // Each row is there for one filter: "b" has no source, "a" is issued, "v" is void and the newest
  // of p1, and "d" has no party. Insertion order, id order and time order all differ.
  const Row rows[] = {
      {.id = "c", .created = 20, .party = "ann", .status = "draft", .source = "sales"},
      {.id = "a", .created = 20, .party = "bob", .status = "issued", .source = "sales"},
      {.id = "b", .created = 10, .party = "ann", .status = "draft", .source = std::nullopt},
      {.id = "v", .created = 30, .party = "ann", .status = "void", .source = "sales"},
      {.id = "d", .created = 15, .party = std::nullopt, .status = "draft", .source = "sales"},
  };
  for (const auto& r : rows) {
    // Rows that are not drafts get a number made from their id, such as "N-a", so no two of them
    // share one.
    add_doc(db_, {.id = std::string(r.id),
                  .profile_id = "p1",
                  .type_id = "sales",
                  .status = std::string(r.status),
                  .number_text = r.status == "draft"
                                     ? std::nullopt
                                     : std::optional<std::string>("N-" + std::string(r.id)),
                  .party_id = r.party,
                  .recurring_source_id = r.source,
                  .created_at = r.created});
  }
  add_doc(db_, {.id = "other",
                .profile_id = "p2",
                .type_id = "sales2",
                .recurring_source_id = "sales",
                .created_at = 40});

  // Oldest first: 10, 15, 20, 20, 30. The two rows of the same second stay in the order of
  // insertion, "c" before "a", so the tie is not broken by id.
  EXPECT_EQ(ids_of(select_documents_by_profile(db_, "p1").value()),
            (std::vector<std::string>{"b", "d", "c", "a", "v"}));
  EXPECT_TRUE(select_documents_by_profile(db_, "nobody").value().empty());
  // A party's list leaves out "a" and "d", which belong to another party or none, but keeps the
  // void document.
  EXPECT_EQ(ids_of(select_documents_by_party(db_, "p1", "ann").value()),
            (std::vector<std::string>{"b", "c", "v"}));
  // What remains are drafts with a source. "b" falls out for having no source, "a" and "v" for
  // their status.
  EXPECT_EQ(ids_of(select_recurring_drafts(db_, "p1").value()),
            (std::vector<std::string>{"d", "c"}));

  // The newest copy that is not void, whatever its profile; then "a",
  // inserted after "c" in the same second.
  auto latest = select_latest_recurring_copy(db_, "sales").value();
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->document.id, "other");
  exec_or_fail(db_, "DELETE FROM documents WHERE id = 'other'");
  // With the newest copy gone, "v" at 30 would be next but is void, so the choice is between "c"
  // and "a" at 20. The one inserted later wins.
  latest = select_latest_recurring_copy(db_, "sales").value();
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->document.id, "a");
  EXPECT_EQ(latest->party_id, "bob");
  EXPECT_EQ(select_latest_recurring_copy(db_, "credit").value(), std::nullopt);
}

// Whichever call fails, the save reports it and leaves the row as it was:
// absent for a new draft, unchanged for a stored one.
TEST_F(DocumentRows, ASaveFailingAtAnyStepChangesNothing) {
  add_party(db_, "party", "p1");
  const Document doc = sample_document("d", "p1", "sales");
  Document changed = doc;
  changed.notes = "changed";
  struct Case {
    std::string_view name;
    const Document* doc;
    std::string_view expected_notes;
  };
  // The notes are what a successful save must leave behind: the sample's own text for the new
  // draft and the changed text for the stored one.
  const Case kCases[] = {{.name = "new draft", .doc = &doc, .expected_notes = "Thank you"},
                         {.name = "stored draft", .doc = &changed, .expected_notes = "changed"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The pointer tells which case is running. Saving the unchanged sample first makes sure that
    // the row exists and holds the old notes, so the changed text can come only from the save
    // under test.
    if (c.doc == &changed) {
      ASSERT_TRUE(save_draft_row(db_, doc, "party"));
    }
    // The fixture's connection is given up before the loop starts using the file.
    db_ = Connection();
    const auto failures = testing::fault_loop(
        path_,
        [&](Connection& db) {
          auto r = save_draft_row(db, *c.doc, "party");
          if (!r) {
            EXPECT_TRUE(r.error().text().starts_with("sqlite error: ")) << r.error().text();
          }
          return testing::error_of(r);
        },
        [&](Connection& db) {
          EXPECT_EQ(rows_of(db, "SELECT notes FROM documents WHERE id = 'd'"),
                    std::vector<std::string>{std::string(c.expected_notes)});
        });
    // Guards against a loop that meets no failures and so proves nothing: more than four failing
    // steps must have been tried.
    EXPECT_GT(failures, 4u);
    // The next case prepares its row through db_, so the file has to be opened again after the
    // loop.
    db_ = std::move(open_database_file(path_)).value();
  }
}

}  // namespace
}  // namespace quorvane
