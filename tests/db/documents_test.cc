#include "db/documents.h"

#include <gtest/gtest.h>

#include "db/database.h"
#include "db/documents_fixture.h"
#include "db/fault.h"
#include "db_test_util.h"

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
using testing::totals_with_gross;

class DocumentRows : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::move(open_database_file(dir_.file("docs.sqlite3"))).value();
    add_profile(db_, "p1");
    add_profile(db_, "p2");
    add_type(db_, {.id = "sales", .profile_id = "p1"});
    add_type(db_, {.id = "credit", .profile_id = "p1", .purpose = "credit", .prefix = "CN-"});
    add_type(db_, {.id = "sales2", .profile_id = "p2"});
  }
  // The columns a test looks at, as one line.
  std::string row(std::string_view id, std::string_view columns) {
    const auto rows = rows_of(db_, "SELECT " + std::string(columns) + " FROM documents WHERE id = '" +
                                       std::string(id) + "'");
    return rows.empty() ? "no row" : rows[0];
  }
  testing::TempDir dir_;
  Connection db_;
};

TEST_F(DocumentRows, MarkIssuedOnlyOnceAndOnlyADraft) {
  add_doc(db_, {.id = "d", .profile_id = "p1", .type_id = "sales"});
  add_doc(db_, {.id = "s", .profile_id = "p1", .type_id = "sales", .status = "sent", .number_text = "INV-9"});
  const DocumentIssueRecord record{.issuer_json = R"({"display_name":"Acme"})",
                                   .layout_json = std::string(testing::kMinimalLayoutJson),
                                   .totals_json = totals_with_gross(120),
                                   .pdf_bytes = {0x25, 0x50, 0x44, 0x46},
                                   .pdf_sha256 = "ab12",
                                   .pdf_path = "/docs/INV-1.pdf"};
  const std::int64_t before = now_unix_secs();
  ASSERT_TRUE(mark_document_issued_row(db_, "d", record));
  const std::string issued = row("d", "status, issuer_json, totals_json, pdf_blob, pdf_sha256, pdf_path");
  EXPECT_EQ(issued, "issued|{\"display_name\":\"Acme\"}|" + totals_with_gross(120) + "|X'25504446'|ab12|/docs/INV-1.pdf");
  EXPECT_GE(int_of(db_, "SELECT issued_at FROM documents WHERE id = 'd'"), before);
  EXPECT_EQ(row("d", "issued_at = updated_at"), "1");

  const std::string stamped = row("d", "*");
  for (std::string_view id : {"d", "s", "ghost"}) {
    EXPECT_EQ(mark_document_issued_row(db_, id, record).error().text(), "refused: not a draft") << id;
  }
  EXPECT_EQ(row("d", "*"), stamped);
  EXPECT_EQ(row("s", "status, pdf_blob"), "sent|NULL");
}

TEST_F(DocumentRows, NumberCountIsPerProfileExactAndSkipsDuplicates) {
  add_doc(db_, {.id = "a", .profile_id = "p1", .type_id = "sales", .status = "issued", .number_text = "INV-7"});
  add_doc(db_, {.id = "b", .profile_id = "p1", .type_id = "sales", .status = "issued", .number_text = "INV-8",
                .imported_duplicate = 1});
  add_doc(db_, {.id = "c", .profile_id = "p1", .type_id = "sales"});
  struct Case {
    std::string_view profile;
    std::string_view text;
    bool taken;
  };
  constexpr Case kCases[] = {
      {.profile = "p1", .text = "INV-7", .taken = true},  {.profile = "p1", .text = "inv-7", .taken = false},
      {.profile = "p2", .text = "INV-7", .taken = false}, {.profile = "p1", .text = "INV-8", .taken = false},
      {.profile = "p1", .text = "", .taken = false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(count_documents_with_number(db_, c.profile, c.text).value(), c.taken) << c.profile << c.text;
  }
}

TEST_F(DocumentRows, TotalsWriteReadAndRefuseDamagedText) {
  add_doc(db_, {.id = "d", .profile_id = "p1", .type_id = "sales"});
  EXPECT_EQ(select_document_totals(db_, "d").value(), std::nullopt);
  const Totals totals{.net = 100, .discount = 5, .tax = 19, .gross = 114,
                      .breakdown = {{.rate = 19000, .net = 100, .tax = 19}}};
  ASSERT_TRUE(update_document_totals_json(db_, "d", totals));
  EXPECT_EQ(select_document_totals(db_, "d").value(), totals);
  EXPECT_EQ(select_document_totals(db_, "ghost").error().text(), "not found");
  ASSERT_TRUE(update_document_totals_json(db_, "ghost", totals)) << "an unknown id is no error";

  exec_or_fail(db_, "UPDATE documents SET totals_json = totals_json || ' \t\r\n' WHERE id = 'd'");
  EXPECT_EQ(select_document_totals(db_, "d").value(), totals);
  exec_or_fail(db_, "UPDATE documents SET totals_json = totals_json || 'x' WHERE id = 'd'");
  const auto trailing = select_document_totals(db_, "d");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().kind(), DbError::Kind::Json);
  EXPECT_TRUE(trailing.error().text().starts_with("json error: ")) << trailing.error().text();
  exec_or_fail(db_, "UPDATE documents SET totals_json = X'7B7D' WHERE id = 'd'");
  EXPECT_EQ(select_document_totals(db_, "d").error().text(),
            "sqlite error: Invalid column type Blob at index: 0, name: totals_json");
}

TEST_F(DocumentRows, StoredPdfOnlyOfIssuedDocumentsWithBothColumns) {
  add_doc(db_, {.id = "draft", .profile_id = "p1", .type_id = "sales"});
  add_doc(db_, {.id = "issued", .profile_id = "p1", .type_id = "sales", .status = "issued", .number_text = "INV-1"});
  const std::vector<std::uint8_t> pdf{1, 2, 3};
  ASSERT_TRUE(update_document_pdf_row(db_, "draft", pdf, "aa", "/x/draft.pdf"));
  ASSERT_TRUE(update_document_pdf_row(db_, "issued", pdf, "bb", "/x/INV-1.pdf"));
  EXPECT_EQ(select_document_pdf(db_, "draft").value(), std::nullopt);
  EXPECT_EQ(select_document_pdf(db_, "issued").value(), (StoredPdf{.bytes = pdf, .path = "/x/INV-1.pdf"}));
  EXPECT_EQ(select_document_pdf_sha256(db_, "issued").value(), "bb");

  exec_or_fail(db_, "UPDATE documents SET pdf_path = NULL WHERE id = 'issued'");
  EXPECT_EQ(select_document_pdf(db_, "issued").value(), std::nullopt);
  ASSERT_TRUE(update_document_pdf_row(db_, "issued", std::span<const std::uint8_t>(), "cc", "/x/empty.pdf"));
  EXPECT_EQ(select_document_pdf(db_, "issued").value(), (StoredPdf{.bytes = {}, .path = "/x/empty.pdf"}))
      << "an empty PDF is stored as an empty blob, not as NULL";
  EXPECT_EQ(select_document_pdf(db_, "ghost").error().text(), "not found");
  EXPECT_EQ(select_document_pdf_sha256(db_, "ghost").error().text(), "not found");
}

TEST_F(DocumentRows, OptionalTextColumns) {
  add_party(db_, "party", "p1");
  add_doc(db_, {.id = "with", .profile_id = "p1", .type_id = "sales", .party_id = "party"});
  add_doc(db_, {.id = "without", .profile_id = "p1", .type_id = "sales"});
  ASSERT_TRUE(update_document_recurring_source(db_, "with", "sales"));

  EXPECT_EQ(select_document_party_id(db_, "with").value(), "party");
  EXPECT_EQ(select_document_party_id(db_, "without").value(), std::nullopt);
  EXPECT_EQ(select_document_recurring_source(db_, "with").value(), "sales");
  EXPECT_EQ(select_document_recurring_source(db_, "without").value(), std::nullopt);
  EXPECT_EQ(select_document_pdf_sha256(db_, "without").value(), std::nullopt);
  for (auto* read : {&select_document_party_id, &select_document_recurring_source, &select_document_pdf_sha256}) {
    EXPECT_EQ((*read)(db_, "ghost").error().text(), "not found");
  }
}

TEST(VoidReason, TrimmedAndCutToTwoHundredCharacters) {
  const std::string e_acute = "\xc3\xa9";
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += e_acute;
  struct Case {
    std::string_view name;
    std::optional<std::string> in;
    std::optional<std::string> out;
  };
  const Case kCases[] = {
      {.name = "absent", .in = std::nullopt, .out = std::nullopt},
      {.name = "blank", .in = "  ", .out = std::nullopt},
      {.name = "Unicode blanks", .in = "\xc2\xa0\xe3\x80\x80\t\n", .out = std::nullopt},
      {.name = "trimmed", .in = " \xe3\x80\x80 wrong party \xc2\xa0", .out = "wrong party"},
      {.name = "250 letters", .in = std::string(250, 'x'), .out = std::string(200, 'x')},
      {.name = "199 letters and a two-byte one", .in = std::string(199, 'x') + e_acute,
       .out = std::string(199, 'x') + e_acute},
      {.name = "200 two-byte letters", .in = accented, .out = accented},
      {.name = "201 two-byte letters", .in = accented + e_acute, .out = accented},
      {.name = "200 letters and a four-byte one", .in = std::string(200, 'x') + "\xf0\x9f\x98\x80",
       .out = std::string(200, 'x')},
  };
  for (const auto& c : kCases) {
    const auto in = c.in ? std::optional<std::string_view>(*c.in) : std::nullopt;
    EXPECT_EQ(normalise_void_reason(in), c.out) << c.name;
  }
}

TEST_F(DocumentRows, StatusVoidAndLinkWritesAndMissingRows) {
  add_doc(db_, {.id = "inv", .profile_id = "p1", .type_id = "sales", .status = "issued", .number_text = "INV-1"});
  add_doc(db_, {.id = "cn", .profile_id = "p1", .type_id = "credit", .created_at = 5});
  const std::int64_t before = now_unix_secs();

  ASSERT_TRUE(update_document_status(db_, "inv", Status::sent));
  EXPECT_EQ(row("inv", "status"), "sent");
  ASSERT_TRUE(void_document_row(db_, "inv", "  duplicate by mistake "));
  EXPECT_EQ(row("inv", "status, void_reason"), "void|duplicate by mistake");
  ASSERT_TRUE(void_document_row(db_, "inv", std::nullopt));
  EXPECT_EQ(row("inv", "status, void_reason"), "void|NULL");
  ASSERT_TRUE(update_document_void_reason(db_, "inv", " imported "));
  EXPECT_EQ(row("inv", "void_reason"), "imported");
  ASSERT_TRUE(set_document_original(db_, "cn", "inv"));
  EXPECT_EQ(row("cn", "original_doc_id, created_at"), "inv|5");
  EXPECT_GE(int_of(db_, "SELECT MIN(updated_at) FROM documents"), before);

  EXPECT_EQ(update_document_status(db_, "ghost", Status::issued).error().text(), "not found");
  EXPECT_EQ(void_document_row(db_, "ghost", "x").error().text(), "not found");
  EXPECT_EQ(set_document_original(db_, "ghost", "inv").error().text(), "not found");
  ASSERT_TRUE(update_document_void_reason(db_, "ghost", "x")) << "an unknown id is no error";
}

TEST_F(DocumentRows, DeleteOnlyDraftsWithoutPayments) {
  add_doc(db_, {.id = "draft", .profile_id = "p1", .type_id = "sales"});
  add_doc(db_, {.id = "paid-draft", .profile_id = "p1", .type_id = "sales"});
  add_doc(db_, {.id = "issued", .profile_id = "p1", .type_id = "sales", .status = "issued", .number_text = "INV-1"});
  add_doc(db_, {.id = "odd", .profile_id = "p1", .type_id = "sales", .status = "Draft"});
  add_payment_sql(db_, "pay", "paid-draft", "2025-01-01", 5);

  EXPECT_EQ(delete_draft_document(db_, "ghost").error().text(), "not found");
  EXPECT_EQ(delete_draft_document(db_, "issued").error().text(), "refused: not a draft");
  EXPECT_EQ(delete_draft_document(db_, "odd").error().text(), "refused: not a draft");
  EXPECT_EQ(delete_draft_document(db_, "paid-draft").error().text(), "refused: duplicate");
  ASSERT_TRUE(delete_draft_document(db_, "draft"));
  EXPECT_EQ(rows_of(db_, "SELECT id FROM documents ORDER BY id"),
            (std::vector<std::string>{"issued", "odd", "paid-draft"}));
  EXPECT_FALSE(db_.in_transaction());
}

TEST_F(DocumentRows, DeleteFailingAtAnyStepKeepsTheDraft) {
  add_doc(db_, {.id = "draft", .profile_id = "p1", .type_id = "sales"});
  for (std::uint64_t n = 1;; ++n) {
    arm_db_fault({.nth = n, .code = SQLITE_IOERR});
    auto r = delete_draft_document(db_, "draft");
    disarm_db_fault();
    if (r) break;
    SCOPED_TRACE("failed call " + std::to_string(n));
    EXPECT_TRUE(r.error().text().starts_with("sqlite error: ")) << r.error().text();
    EXPECT_EQ(testing::integrity(db_), "ok");
    EXPECT_FALSE(db_.in_transaction());
    EXPECT_EQ(int_of(db_, "SELECT COUNT(*) FROM documents WHERE id = 'draft'"), 1);
  }
  EXPECT_EQ(int_of(db_, "SELECT COUNT(*) FROM documents WHERE id = 'draft'"), 0);
}

TEST_F(DocumentRows, VoidReasonsAndCreditedTotals) {
  add_doc(db_, {.id = "inv", .profile_id = "p1", .type_id = "sales", .status = "issued", .number_text = "INV-1"});
  add_doc(db_, {.id = "v1", .profile_id = "p1", .type_id = "sales", .status = "void", .number_text = "INV-2"});
  add_doc(db_, {.id = "v2", .profile_id = "p2", .type_id = "sales2", .status = "void", .number_text = "INV-2"});
  ASSERT_TRUE(void_document_row(db_, "v1", "wrong customer"));
  ASSERT_TRUE(void_document_row(db_, "v2", "other profile"));
  EXPECT_EQ(select_void_reasons_by_profile(db_, "p1").value(),
            (std::map<std::string, std::string>{{"v1", "wrong customer"}}));
  EXPECT_TRUE(select_void_reasons_by_profile(db_, "nobody").value().empty());

  EXPECT_EQ(credited_total_for_original(db_, "inv").value(), 0);
  EXPECT_TRUE(select_credit_notes_for_original(db_, "inv").value().empty());
  add_doc(db_, {.id = "cn-draft", .profile_id = "p1", .type_id = "credit", .totals_json = totals_with_gross(50),
                .original_doc_id = "inv"});
  EXPECT_EQ(credited_total_for_original(db_, "inv").value(), 0);
  add_doc(db_, {.id = "cn-1", .profile_id = "p1", .type_id = "credit", .status = "issued", .number_text = "CN-1",
                .totals_json = totals_with_gross(3000), .original_doc_id = "inv"});
  add_doc(db_, {.id = "cn-2", .profile_id = "p1", .type_id = "credit", .status = "void", .number_text = "CN-2",
                .totals_json = totals_with_gross(500), .original_doc_id = "inv"});
  add_doc(db_, {.id = "cn-3", .profile_id = "p1", .type_id = "sales", .status = "sent", .number_text = "INV-3",
                .totals_json = totals_with_gross(25), .original_doc_id = "inv"});
  EXPECT_EQ(select_credit_notes_for_original(db_, "inv").value(), (std::vector<std::string>{"cn-1", "cn-3"}));
  EXPECT_EQ(credited_total_for_original(db_, "inv").value(), 3025) << "only the link and the status count";
}

}  // namespace
}  // namespace quorvane
