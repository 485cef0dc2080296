// An export answered ok always restores: stored data that the import would
// refuse (kept by older builds) is refused by the export before anything is
// written, naming the document by its number and saying what the user can
// do; once the user does it, the export restores into a fresh data folder.
// What an import stored itself (a duplicate with the payments it carried)
// exports and restores as it is.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "import/apply.h"
#include "import/pack_check.h"
#include "import/pack_checks.h"
#include "import/pack_export.h"
#include "import/pack_seed.h"
#include "locale/date.h"
#include "support/db_readers.h"
#include "support/table_compare.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::rows_of;

class PackRestores : public ::testing::Test {
 public:
  // Exports `ids` of `db` to the pack file: the error text or "ok".
  std::string export_pack(Connection& db, const std::vector<std::string>& ids) {
    auto built = build_pack_zip(db, ids);
    if (!built) return built.error().text();
    auto written = write_atomic(platform::real_files(), db, pack_, built->pack);
    return written ? "ok" : written.error().text();
  }

  // Imports the pack into a fresh database: the error text or "ok".
  std::string import_fresh() {
    Connection fresh = open_memory_database(clock_).value();
    fs::remove_all(dir_.path() / "docs");
    auto s = apply_import(fresh, platform::real_files(), dir_.path() / "docs", pack_, {});
    return s ? "ok" : s.error().text();
  }

  testing::TempDir dir_;
  platform::PinnedClock clock_{1'700'000'000};
  fs::path pack_ = dir_.path() / "backup.cvpack";
};

constexpr std::string_view kRefused = "refused: this pack could not be restored: ";

struct DamageCase {
  std::string what;
  std::string damage;  // SQL over the seeded rows, as an older build could have left them
  std::string error;   // after "refused: this pack could not be restored: "
  std::string mend;    // SQL doing what the error says the user can do; none where only a copy of the folder helps
  std::vector<std::string> ids = {"p1"};
};

// Each case damages freshly seeded rows: the export refuses them with its
// text, writes nothing over the earlier backup and, once mended, exports a
// pack that restores into a fresh data folder.
void expect_refused_then_restored(PackRestores& t, const DamageCase& c);

// d1 is INV-7, issued, paid 1.00 by pay1; d2 is INV-8, void; d0 a draft.
// Stored data that each check the export makes refuses, by the check's row.
const std::multimap<PackCheckId, DamageCase>& damage_by_check() {
  static const std::multimap<PackCheckId, DamageCase> cases = {
      {PackCheckId::payment_beyond_bound,
       {"a payment beyond the amount bound", "UPDATE payments SET amount_minor = 900000000000000000",
        "payment of 9,000,000,000,000,000.00 on INV-7 is beyond what can be stored: correct or delete it, or back up "
        "the data folder instead",
        "DELETE FROM payments"}},
      {PackCheckId::payment_void,
       {"a payment on a void document", "UPDATE payments SET document_id = 'd2'",
        "payment of 1.00 on INV-8 is recorded on a void document, which takes no payment: delete it, or back up the "
        "data folder instead",
        "DELETE FROM payments"}},
      {PackCheckId::payment_draft,
       {"a payment on a draft", "UPDATE payments SET document_id = 'd0'",
        "payment of 1.00 on d0 is recorded on a draft, which takes no payment: delete it, or back up the data folder "
        "instead",
        "DELETE FROM payments"}},
      {PackCheckId::payment_not_sales,
       {"a payment on a document that is not a sales document", "UPDATE doc_types SET purpose = 'purchase'",
        "payment of 1.00 on INV-7 is recorded on a document that is not a sales document, which takes no payment: "
        "delete it, or back up the data folder instead",
        "DELETE FROM payments"}},
      // Stored as before the balance was kept beside each document, whose
      // triggers would add them up 9,300 times over.
      {PackCheckId::payment_balance,
       {"payments that add up beyond what a balance holds",
        "DROP TRIGGER payments_balance_insert; DROP TRIGGER payments_balance_delete; "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9300) "
        "INSERT INTO payments (id, document_id, paid_on, amount_minor, method, created_at) "
        "SELECT 'many' || i, 'd1', '2024-03-01', 1000000000000000, 'bank', 1 FROM n",
        "the payments on INV-7 add up beyond what can be stored: correct or delete them, or back up the data folder "
        "instead",
        "DELETE FROM payments WHERE id GLOB 'many*'"}},
      {PackCheckId::pdf_incomplete,
       {"a stored PDF cut short",
        "UPDATE document_pdfs SET pdf_blob = CAST('%PDF-1.7 cut' AS BLOB) WHERE document_id = 'd1'",
        "the stored PDF of INV-7 is not complete (its bytes are cut short), which no import takes; back up the data "
        "folder instead",
        ""}},
      {PackCheckId::pdf_not_pdf,
       {"a stored file that is no PDF", "UPDATE document_pdfs SET pdf_blob = X'00' WHERE document_id = 'd2'",
        "the stored PDF of INV-8 is not a PDF, which no import takes; back up the data folder instead", ""}},
      {PackCheckId::pdf_other_document,
       {"a stored PDF carrying another document's check reference",
        "UPDATE document_pdfs SET pdf_blob = CAST('%PDF-1.7 quorvane-ref:p1:494e562d39 %%EOF' AS BLOB) "
        "WHERE document_id = 'd1'",
        "the stored PDF of INV-7 carries the check reference of another document, which no import takes; back up "
        "the data folder instead",
        ""}},
      {PackCheckId::document_pdf_missing,
       {"an issued document without its PDF", "DELETE FROM document_pdfs WHERE document_id = 'd1'",
        "document INV-7 is issued but has no stored PDF; void it, or back up the data folder instead",
        "DELETE FROM payments; UPDATE documents SET status = 'void' WHERE id = 'd1'"}},
      {PackCheckId::document_amounts,
       {"a line beyond the amount bound",
        R"(UPDATE documents SET lines_json = '[{"id":"l1","description":"Bolt","qty":1000000,"unit_price":2000000000000000,"tax_rate":0}]' WHERE id = 'd0')",
        "document d0 holds an amount beyond 1000000000000000 minor units, which no import takes; delete it if it is "
        "a draft, or back up the data folder instead",
        "DELETE FROM documents WHERE id = 'd0'"}},
      {PackCheckId::document_amounts,
       {"stored totals beyond the amount bound",
        R"(UPDATE documents SET totals_json = '{"net":2000000000000000,"discount":0,"tax":0,"gross":2000000000000000,"breakdown":[]}' WHERE id = 'd2')",
        "document INV-8 holds an amount beyond 1000000000000000 minor units, which no import takes; delete it if it "
        "is a draft, or back up the data folder instead",
        ""}},
      {PackCheckId::document_no_number,
       {"a void document without a number", "UPDATE documents SET number_text = NULL WHERE id = 'd2'",
        "document d2 is void but has no number, which no import takes; back up the data folder instead",
        "UPDATE documents SET number_text = 'INV-8' WHERE id = 'd2'"}},
      {PackCheckId::document_number_beyond,
       {"a number past the largest the numbering continues from",
        "UPDATE documents SET number_text = 'INV-9223372036854775807' WHERE id = 'd2'",
        "document INV-9223372036854775807 holds the number 9223372036854775807, past 9223372036854775805, the "
        "largest the numbering can continue from, which no import takes; back up the data folder instead",
        "UPDATE documents SET number_text = 'INV-8' WHERE id = 'd2'"}},
      {PackCheckId::type_next_negative,
       {"a type with a negative next number", "UPDATE doc_types SET next_number = -1 WHERE id = 'tinv'",
        "the document type Invoice holds a negative next number (-1), which no import takes; set its next number in "
        "the type's numbering, or back up the data folder instead",
        "UPDATE doc_types SET next_number = 9 WHERE id = 'tinv'"}},
      {PackCheckId::type_next_beyond,
       {"a type whose next number the numbering cannot continue from",
        "UPDATE doc_types SET next_number = 9223372036854775807 WHERE id = 'tinv'",
        "the document type Invoice holds the next number 9223372036854775807, past 9223372036854775806, the largest "
        "the numbering can continue from, which no import takes; set its next number in the type's numbering, or "
        "back up the data folder instead",
        "UPDATE doc_types SET next_number = 9 WHERE id = 'tinv'"}},
      {PackCheckId::image_unreadable,
       {"an image that does not read", "UPDATE assets SET bytes = X'00' WHERE id = 'a-logo'",
        "the image a-logo does not read as an image (",
        "UPDATE assets SET bytes = (SELECT bytes FROM assets WHERE id = 'a-sig') WHERE id = 'a-logo'"}},
      {PackCheckId::other_profile,
       {"a document of another profile's type", "UPDATE documents SET type_id = 't2' WHERE id = 'd0'",
        "document d0 is of a document type of another profile, which no import takes; back up the data folder "
        "instead",
        "DELETE FROM documents WHERE id = 'd0'"}},
      {PackCheckId::other_profile,
       {"a document made out to another profile's party, both exported",
        "INSERT INTO counterparties (id, profile_id, name, address, created_at, updated_at) VALUES ('c2', 'p2', 'B', "
        "'{}', 1, 1); UPDATE documents SET party_id = 'c2' WHERE id = 'd1'",
        "document INV-7 is made out to a party of another profile, which no import takes; back up the data folder "
        "instead",
        "",
        {"p1", "p2"}}},
      {PackCheckId::other_profile,
       {"a credit note of another profile's document, both exported",
        "INSERT INTO documents (id, profile_id, type_id, status, party_json, currency, issue_date, lines_json, "
        "layout_snapshot_json, created_at, updated_at) "
        "SELECT 'e1', 'p2', 't2', 'draft', party_json, currency, issue_date, '[]', layout_snapshot_json, 1, 1 "
        "FROM documents WHERE id = 'd0'; "
        "UPDATE documents SET original_doc_id = 'e1' WHERE id = 'd0'",
        "document d0 corrects a document of another profile, which no import takes; back up the data folder instead",
        "",
        {"p1", "p2"}}},
  };
  return cases;
}

void expect_refused_then_restored(PackRestores& t, const DamageCase& c) {
  Connection db = open_memory_database(t.clock_).value();
  testing::seed_pack_rows(db);
  ASSERT_TRUE(db.execute_batch(c.damage)) << c.what;
  const std::string refused = t.export_pack(db, c.ids);
  EXPECT_TRUE(refused.starts_with(std::string(kRefused) + c.error)) << c.what << ": " << refused;
  if (c.mend.empty()) return;
  ASSERT_TRUE(db.execute_batch(c.mend)) << c.what;
  ASSERT_EQ(t.export_pack(db, c.ids), "ok") << c.what;
  EXPECT_EQ(t.import_fresh(), "ok") << c.what;
  std::ofstream(t.pack_) << "the earlier backup";
}

// Every check the import makes whose refusal stored data can meet is made
// by the export too: each such row of the table has stored data that shows
// it, and the export refuses that data and, once mended, restores.
TEST_F(PackRestores, WhatEachCheckOfTheImportWouldRefuseIsRefusedAtExportAndRestoresOnceMended) {
  std::ofstream(pack_) << "the earlier backup";
  for (const PackCheckRow& row : pack_check_rows()) {
    if (!row.export_side.refusal()) continue;
    SCOPED_TRACE(std::string(row.name));
    const auto [from, to] = damage_by_check().equal_range(row.id);
    if (from == to) ADD_FAILURE() << row.name << ": no stored data here shows the export refusing it";
    for (auto it = from; it != to; ++it) expect_refused_then_restored(*this, it->second);
  }
  std::ifstream in(pack_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the earlier backup");
}

// What the reader itself refuses, its member names and its record cap, the
// export refuses too.
TEST_F(PackRestores, WhatTheReaderWouldRefuseIsRefusedAtExport) {
  const std::vector<DamageCase> cases = {
      {"a document whose id makes an unsafe member name", "UPDATE documents SET id = '../x' WHERE id = 'd2'",
       R"(the id of a document makes the member name "pdfs/../x.pdf", which no import takes; back up the data )"
       "folder instead",
       ""},
      {"a document whose text is over the record cap",
       "UPDATE documents SET notes = hex(zeroblob(33554433)) WHERE id = 'd0'",
       "document d0 holds more than 64 MiB of text, more than one record of a pack can; back up the data folder "
       "instead",
       "UPDATE documents SET notes = NULL WHERE id = 'd0'"},
  };
  std::ofstream(pack_) << "the earlier backup";
  for (const DamageCase& c : cases) expect_refused_then_restored(*this, c);
  std::ifstream in(pack_);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the earlier backup");
}

// A document the import marks as a duplicate keeps the payments it
// carries, which were recorded before it became one: a book holding such a
// duplicate, every row of it stored by imports, exports, and restores into
// a fresh data folder table for table.
TEST_F(PackRestores, ADuplicateAnImportKeptWithItsPaymentsRestoresWhole) {
  const auto restore_into = [&](Connection& db, const fs::path& docs) {
    auto s = apply_import(db, platform::real_files(), docs, pack_, {});
    return s ? std::string("ok") : s.error().text();
  };
  Connection here = open_database_file((dir_.path() / "here.sqlite3").string()).value();
  {
    // This device's own INV-7, with no payment.
    Connection own = open_memory_database(clock_).value();
    testing::seed_pack_rows(own);
    ASSERT_TRUE(own.execute_batch("DELETE FROM payments; UPDATE documents SET id = 'h' || id"));
    ASSERT_EQ(export_pack(own, {"p1", "p2"}), "ok");
    ASSERT_EQ(restore_into(here, dir_.path() / "docs"), "ok");
    // Another device's INV-7, paid.
    Connection other = open_memory_database(clock_).value();
    testing::seed_pack_rows(other);
    ASSERT_EQ(export_pack(other, {"p1"}), "ok");
    ASSERT_EQ(restore_into(here, dir_.path() / "docs"), "ok");
  }
  ASSERT_EQ(rows_of(here, "SELECT d.id, d.number_text, d.imported_duplicate, p.id FROM documents d "
                          "LEFT JOIN payments p ON p.document_id = d.id WHERE d.number_text = 'INV-7' ORDER BY d.id"),
            (std::vector<std::string>{"d1|INV-7|1|pay1", "hd1|INV-7|0|NULL"}));

  ASSERT_EQ(export_pack(here, {"p1", "p2"}), "ok");
  // As the export command records it.
  ASSERT_TRUE(here.execute("UPDATE settings SET value = ?1 WHERE key = 'last_export_at'",
                           today_iso_at(static_cast<std::time_t>(now_unix_secs(here)))));
  const fs::path fresh = dir_.path() / "fresh";
  fs::create_directories(fresh);
  Connection restored = open_database_file((fresh / "quorvane.sqlite3").string()).value();
  ASSERT_EQ(restore_into(restored, fresh / "docs"), "ok");
  const std::optional<std::string> difference = testing::first_table_difference(here, restored);
  EXPECT_FALSE(difference) << *difference;
}

// Of a payment a pack carries on an imported duplicate, the import takes
// one whose document the pack itself flags as a duplicate, as every other
// check allows, and refuses one on a document flagged only here: that is a
// new payment on a read-only document.
TEST_F(PackRestores, APaymentOnADuplicateIsTakenOnlyWhereThePackFlagsIt) {
  struct Case {
    std::string what;
    bool flagged_here;
    bool flagged_in_pack;
    std::string outcome;  // "ok" or the refusal
  };
  const std::vector<Case> cases = {
      {"flagged in the pack and here", true, true, "ok"},
      {"flagged in the pack, its copy here earlier in its life", false, true, "ok"},
      {"flagged only here", true, false,
       "refused: payment pay2: this document is an imported duplicate and is read-only"},
      {"flagged nowhere", false, false, "ok"},
  };
  for (const Case& c : cases) {
    Connection there = open_memory_database(clock_).value();
    testing::seed_pack_rows(there);
    const std::string flag = "UPDATE documents SET imported_duplicate = 1 WHERE id = 'd1';";
    ASSERT_TRUE(there.execute_batch(
        "INSERT INTO payments (id, document_id, paid_on, amount_minor, method, created_at) "
        "VALUES ('pay2', 'd1', '2024-02-11', 200, 'bank', 1);" +
        (c.flagged_in_pack ? flag : "")))
        << c.what;
    ASSERT_EQ(export_pack(there, {"p1"}), "ok") << c.what;
    Connection here = open_memory_database(clock_).value();
    testing::seed_pack_rows(here);
    // Unflagged here, d1 is a draft, which the pack's issued copy replaces.
    ASSERT_TRUE(here.execute_batch(c.flagged_here ? flag
                                                  : "DELETE FROM payments; DELETE FROM document_pdfs WHERE document_id = "
                                                    "'d1'; UPDATE documents SET status = 'draft', number_text = NULL, "
                                                    "number = NULL WHERE id = 'd1'"))
        << c.what;
    fs::remove_all(dir_.path() / "docs");
    auto s = apply_import(here, platform::real_files(), dir_.path() / "docs", pack_, {});
    EXPECT_EQ(s ? "ok" : s.error().text(), c.outcome) << c.what;
    if (c.outcome == "ok") {
      EXPECT_EQ(rows_of(here, "SELECT group_concat(id) FROM (SELECT id FROM payments WHERE document_id = 'd1' ORDER BY id)"),
                std::vector<std::string>{"pay1,pay2"})
          << c.what;
    }
  }
}

// The pack's flag lets a duplicate's payments through and nothing else:
// the other checks of a payment's document stand for it.
TEST(PackPaymentRules, APacksDuplicateFlagLiftsOnlyTheDuplicateRefusal) {
  const auto refusal = [](bool here, bool pack, Status status, Purpose purpose) -> std::optional<PackCheckId> {
    const PackCheckRow* row = first_refusal(PaymentFacts{
        .document = PaidDocument{.duplicate_flag = here, .flagged_by_pack = pack, .status = status, .purpose = purpose},
        .amount = 100});
    return row ? std::optional(row->id) : std::nullopt;
  };
  EXPECT_EQ(refusal(true, false, Status::issued, Purpose::sales), PackCheckId::payment_imported_duplicate);
  EXPECT_EQ(refusal(true, true, Status::issued, Purpose::sales), std::nullopt);
  EXPECT_EQ(refusal(true, true, Status::sent, Purpose::sales), std::nullopt);
  EXPECT_EQ(refusal(true, true, Status::draft, Purpose::sales), PackCheckId::payment_draft);
  EXPECT_EQ(refusal(true, true, Status::void_, Purpose::sales), PackCheckId::payment_void);
  EXPECT_EQ(refusal(true, true, Status::issued, Purpose::credit), PackCheckId::payment_not_sales);
}

// The link of an issued credit note is stored as it printed: the export
// takes it as it is, whatever its target is now, and the import keeps it.
TEST_F(PackRestores, ACreditNoteIsNotRefusedForItsLinksTarget) {
  Connection db = open_memory_database(clock_).value();
  testing::seed_pack_rows(db);
  ASSERT_TRUE(db.execute_batch(
      "INSERT INTO doc_types (id, profile_id, name, prefix, next_number, purpose, layout_json, created_at, updated_at) "
      "SELECT 'tcn', profile_id, 'Credit note', 'CN-', 2, 'credit', layout_json, 1, 1 FROM doc_types WHERE id = 'tinv'; "
      "INSERT INTO documents (id, profile_id, type_id, status, number_text, party_json, issuer_json, currency, "
      "issue_date, lines_json, layout_snapshot_json, original_doc_id, pdf_path, created_at, updated_at) "
      "SELECT 'cn1', profile_id, 'tcn', 'issued', 'CN-1', party_json, issuer_json, currency, issue_date, lines_json, "
      "layout_snapshot_json, 'd0', '/old/cn1.pdf', 200, 200 FROM documents WHERE id = 'd1'; "
      "INSERT INTO document_pdfs (document_id, pdf_blob) VALUES ('cn1', CAST('%PDF-1.7 %%EOF' AS BLOB))"));
  ASSERT_EQ(export_pack(db, {"p1"}), "ok");
  Connection fresh = open_memory_database(clock_).value();
  auto s = apply_import(fresh, platform::real_files(), dir_.path() / "docs", pack_, {});
  ASSERT_TRUE(s) << s.error().text();
  EXPECT_EQ(rows_of(fresh, "SELECT original_doc_id FROM documents WHERE id = 'cn1'"), std::vector<std::string>{"d0"});
}

}  // namespace
}  // namespace quorvane
