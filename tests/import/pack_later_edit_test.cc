// Two copies of one book edited apart, each restored from the other's
// pack: every record ends as its later edit, in both directions.

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/catalog.h"
#include "db/database.h"
#include "db/documents.h"
#include "db/deletions.h"
#include "db/parties.h"
#include "db/payments.h"
#include "db/profiles.h"
#include "db/signers.h"
#include "import/apply.h"
#include "import/inspect.h"
#include "import/pack_export.h"
#include "import/pack_seed.h"
#include "json/json.h"
#include "locale/date.h"
#include "support/db_readers.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::int_of;
using testing::rows_of;
using Rows = std::vector<std::string>;

// One installation: its own clock and database.
struct Copy {
  explicit Copy(std::int64_t now) : clock(now) {}
  platform::PinnedClock clock;
  Connection db = open_memory_database(clock).value();

  void at(std::int64_t now) { clock.set(now); }
  void export_to(const fs::path& to) {
    auto built = build_pack_zip(db, std::vector<std::string>{"p1"});
    ASSERT_TRUE(built) << built.error().text();
    ASSERT_TRUE(write_atomic(platform::real_files(), db, to, built->pack));
  }
  ImportResult<ImportSummary> restore(const fs::path& pack, const fs::path& docs) {
    return apply_import(db, platform::real_files(), docs, pack, {});
  }
  void edit_profile_note(const std::string& note) {
    Profile p = select_profile_by_id(db, "p1").value();
    p.payment_note = note;
    ASSERT_TRUE(save_profile_row(db, p));
  }
  void edit_party(const std::string& name) {
    Party p = select_party_by_id(db, "c1").value();
    p.name = name;
    ASSERT_TRUE(save_party_row(db, p));
  }
  void edit_line_price(std::int64_t price) {
    CatalogLine l = select_catalog_lines_by_profile(db, "p1").value().at(0);
    l.unit_price = price;
    ASSERT_TRUE(save_catalog_line_row(db, l));
  }
  void edit_draft(const std::string& notes) {
    Document d = select_document_by_id(db, "d0").value();
    d.notes = notes;
    ASSERT_TRUE(save_draft_row(db, d, std::nullopt));
  }
  // What each edited record holds here.
  Rows state() {
    return rows_of(db,
                   "SELECT (SELECT payment_note FROM profiles), (SELECT name FROM counterparties), (SELECT unit_price "
                   "FROM catalog_lines), (SELECT notes FROM documents WHERE id = 'd0'), (SELECT group_concat(id) FROM "
                   "(SELECT id FROM payments ORDER BY id))");
  }
};

Payment payment(const char* id) {
  return Payment{.id = id, .document_id = "d1", .date = "2024-03-01", .amount = 50, .method = "bank"};
}

// Removes one member, making the pack a build before it would have.
void drop_member(const fs::path& pack, const char* name) {
  int err = 0;
  zip_t* za = zip_open(pack.c_str(), 0, &err);
  ASSERT_NE(za, nullptr) << err;
  const zip_int64_t at = zip_name_locate(za, name, 0);
  ASSERT_GE(at, 0) << name;
  ASSERT_EQ(zip_delete(za, static_cast<zip_uint64_t>(at)), 0);
  ASSERT_EQ(zip_close(za), 0);
}

// Puts `text` in place of the member `name`.
void replace_member(const fs::path& pack, const char* name, const std::string& text) {
  int err = 0;
  zip_t* za = zip_open(pack.c_str(), 0, &err);
  ASSERT_NE(za, nullptr) << err;
  zip_source_t* source = zip_source_buffer(za, text.data(), text.size(), 0);
  ASSERT_NE(source, nullptr);
  ASSERT_GE(zip_file_add(za, name, source, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(za), 0);
}

class PackLaterEdit : public ::testing::Test {
 protected:
  // A is the book; B a copy of it restored from A's pack a day later.
  void SetUp() override {
    testing::seed_pack_rows(a_.db);
    a_.export_to(first_);
    b_.at(1'700'086'400);
    ASSERT_TRUE(b_.restore(first_, dir_.path() / "docs-b"));
    ASSERT_EQ(b_.state(), a_.state());
  }
  // A's pack as A stands now.
  fs::path export_a() {
    const fs::path pack = dir_.path() / "a.cvpack";
    a_.export_to(pack);
    return pack;
  }
  // What restoring `pack` into B answers; a refusal fails the test.
  ImportSummary restore_b(const fs::path& pack) {
    auto applied = b_.restore(pack, dir_.path() / "docs-b");
    EXPECT_TRUE(applied) << applied.error().text();
    return applied ? *applied : ImportSummary{};
  }

  testing::TempDir dir_;
  fs::path first_ = dir_.path() / "first.cvpack";
  Copy a_{1'700'000'000};
  Copy b_{1'700'000'000};
};

// Each side made some of the later edits, and A took a payment; both packs
// are made after all the edits, then each goes into the other. Both copies
// end with the later edit of every record, and a second restore finds
// nothing to change.
TEST_F(PackLaterEdit, EachCopyTakesTheLaterEditOfEveryRecordInBothDirections) {
  a_.at(1'700'100'000);
  a_.edit_profile_note("IBAN A");
  a_.edit_draft("draft of A");
  b_.at(1'700'200'000);
  b_.edit_profile_note("IBAN B");
  b_.edit_party("Client of B");
  b_.edit_draft("draft of B");
  a_.at(1'700'300'000);
  a_.edit_party("Client of A");
  a_.edit_line_price(1250);
  ASSERT_TRUE(insert_payment_row(a_.db, payment("pay2"), 1'700'300'000));

  a_.at(1'700'400'000);
  b_.at(1'700'400'000);
  const fs::path from_a = export_a();
  const fs::path from_b = dir_.path() / "b.cvpack";
  b_.export_to(from_b);

  // The inspection says what will happen with both edit days.
  auto report = inspect_pack(b_.db, platform::real_files(), from_a);
  ASSERT_TRUE(report) << report.error().text();
  ASSERT_TRUE(report->profiles.at(0).kept.has_value()) << serialize_import_report(*report);
  EXPECT_EQ(report->profiles.at(0).kept->edited_on, today_iso_at(1'700'200'000));
  EXPECT_EQ(report->profiles.at(0).kept->pack_edited_on, today_iso_at(1'700'100'000));
  ASSERT_TRUE(report->catalog_lines.at(0).replaced.has_value());
  ASSERT_EQ(report->parties.size(), 1u);
  EXPECT_EQ(report->parties.at(0).replaced->pack_edited_on, today_iso_at(1'700'300'000));
  EXPECT_TRUE(report->types.at(0).unchanged);

  const ImportSummary into_b = restore_b(from_a);
  auto into_a = a_.restore(from_b, dir_.path() / "docs-a");
  ASSERT_TRUE(into_a) << into_a.error().text();
  const Rows later{"IBAN B|Client of A|1250|draft of B|pay1,pay2"};
  EXPECT_EQ(a_.state(), later);
  EXPECT_EQ(b_.state(), later);
  EXPECT_EQ(into_b.profiles_kept, 1u);
  EXPECT_EQ(into_b.parties_replaced, 1u);
  EXPECT_EQ(into_b.catalog_lines_replaced, 1u);
  EXPECT_EQ(into_b.documents_updated, 0u) << "B's draft is the later";
  EXPECT_EQ(into_a->profiles_replaced, 1u);
  EXPECT_EQ(into_a->parties_kept, 1u);
  EXPECT_EQ(into_a->documents_updated, 1u) << "B's draft takes the place of A's";
  // A restored record keeps its own edit time, so the next restore still
  // compares the edits themselves.
  EXPECT_EQ(int_of(a_.db, "SELECT edited_at FROM profiles"), 1'700'200'000);
  EXPECT_EQ(int_of(b_.db, "SELECT edited_at FROM documents WHERE id = 'd0'"), 1'700'200'000);

  for (Copy* c : {&a_, &b_}) {
    auto again = c->restore(c == &a_ ? from_b : from_a, dir_.path() / "docs-again");
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again->profiles_replaced + again->parties_replaced + again->catalog_lines_replaced +
                  again->documents_updated + again->payments_inserted,
              0u);
    EXPECT_EQ(c->state(), later);
  }
}

// A clock running fast on the other copy wins nothing: an edit time past
// the pack's export counts as the export, and equal times keep the copy
// here.
TEST_F(PackLaterEdit, AnEditTimePastTheExportCountsAsTheExport) {
  b_.at(1'700'500'000);
  b_.edit_profile_note("IBAN B");
  a_.at(1'700'900'000);
  a_.edit_profile_note("IBAN A, clock ahead");
  a_.at(1'700'500'000);
  EXPECT_EQ(restore_b(export_a()).profiles_kept, 1u);
  EXPECT_EQ(rows_of(b_.db, "SELECT payment_note FROM profiles"), Rows{"IBAN B"});
}

// A pack made before the records' times travelled compares the edit here
// with its export time: what was edited here since stays, what was not is
// replaced, and a party present here is left as it is.
TEST_F(PackLaterEdit, APackWithoutEditTimesComparesWithItsExport) {
  b_.at(1'700'100'000);
  b_.edit_profile_note("IBAN B, before the pack");
  b_.edit_party("Client of B");
  a_.at(1'700'200'000);
  a_.edit_party("Client of A");
  a_.edit_line_price(1250);
  const fs::path from_a = export_a();
  drop_member(from_a, "record_times.json");
  b_.at(1'700'300'000);
  b_.edit_line_price(1300);
  const ImportSummary into_b = restore_b(from_a);
  EXPECT_EQ(into_b.profiles_replaced, 1u);
  EXPECT_EQ(into_b.catalog_lines_kept, 1u);
  EXPECT_EQ(into_b.parties_already_present, 1u);
  EXPECT_EQ(into_b.parties_replaced, 0u);
  const std::string both = "SELECT (SELECT payment_note FROM profiles), (SELECT name FROM counterparties), "
                           "(SELECT unit_price FROM catalog_lines)";
  const Rows from_pack = rows_of(a_.db, "SELECT payment_note FROM profiles");
  EXPECT_EQ(rows_of(b_.db, both), Rows{from_pack.at(0) + "|Client of B|1300"});
}

// One record given two times (or deleted at two) says nothing of which is
// later: the pack is refused by name, by inspection and import alike, and
// nothing changes.
TEST_F(PackLaterEdit, ARecordTimedOrDeletedTwiceRefusesThePack) {
  struct Case {
    const char* member;
    const char* text;
    const char* refusal;
  };
  const Case cases[] = {
      {"record_times.json",
       R"([{"kind": "party", "id": "c1", "created_at": 1, "edited_at": 2},)"
       R"( {"kind": "party", "id": "c1", "created_at": 1, "edited_at": 3}])",
       "refused: record_times.json names party c1 twice"},
      {"deletions.json",
       R"([{"kind": "payment", "id": "pay1", "deleted_at": 2}, {"kind": "payment", "id": "pay1", "deleted_at": 3}])",
       "refused: payment pay1: deletions.json holds it twice"},
  };
  for (const Case& c : cases) {
    const fs::path pack = dir_.path() / "twice.cvpack";
    a_.export_to(pack);
    replace_member(pack, c.member, c.text);
    const Rows before = b_.state();
    auto report = inspect_pack(b_.db, platform::real_files(), pack);
    ASSERT_FALSE(report) << c.member;
    EXPECT_EQ(report.error().text(), c.refusal);
    auto applied = b_.restore(pack, dir_.path() / "docs-b");
    ASSERT_FALSE(applied) << c.member;
    EXPECT_EQ(applied.error().text(), c.refusal);
    EXPECT_EQ(b_.state(), before);
  }
}

// A restore into a fresh folder keeps when each record was first made.
TEST_F(PackLaterEdit, CreationTimesRoundTrip) {
  Copy fresh{1'800'000'000};
  ASSERT_TRUE(fresh.restore(first_, dir_.path() / "docs-fresh"));
  for (const char* of_p1 : {"profiles WHERE id = 'p1'", "doc_types WHERE profile_id = 'p1'", "catalog_lines",
                            "signers", "counterparties", "payments"}) {
    const std::string sql = std::string("SELECT id, created_at FROM ") + of_p1 + " ORDER BY id";
    EXPECT_EQ(rows_of(fresh.db, sql), rows_of(a_.db, sql)) << of_p1;
  }
}

// What each record a deletion can touch holds here.
Rows kept_records(Connection& db) {
  return rows_of(db,
                 "SELECT (SELECT group_concat(id) FROM (SELECT id FROM documents ORDER BY id)), (SELECT group_concat(id) "
                 "FROM payments), (SELECT count(*) FROM catalog_lines), (SELECT count(*) FROM signers)");
}

// The inspection's deletions as "{outcome} {kind} {id} {deleted_on}".
Rows deletion_lines(const std::vector<ImportDeletionEntry>& entries) {
  Rows out;
  for (const ImportDeletionEntry& e : entries) {
    out.push_back(std::string(enum_name(e.outcome)) + " " + e.kind + " " + e.id + " " + e.deleted_on);
  }
  return out;
}

// An older backup restored over a copy that deleted a payment, a draft, a
// catalogue line and a signer since brings none of them back, lists each as
// left out, and takes the rest.
TEST_F(PackLaterEdit, AnOlderPackLeavesOutWhatWasDeletedHereSince) {
  b_.at(1'700'200'000);
  ASSERT_TRUE(delete_payment_row(b_.db, "pay1"));
  ASSERT_TRUE(delete_draft_document(b_.db, "d0"));
  ASSERT_TRUE(delete_catalog_line_row(b_.db, "l1"));
  ASSERT_TRUE(delete_signer_row(b_.db, "s1"));
  b_.at(1'700'300'000);
  auto report = inspect_pack(b_.db, platform::real_files(), first_);
  ASSERT_TRUE(report) << report.error().text();
  const std::string day = today_iso_at(1'700'200'000);
  EXPECT_EQ(deletion_lines(report->deletions),
            (Rows{"left_out document d0 " + day, "left_out payment pay1 " + day, "left_out catalog_line l1 " + day,
                  "left_out signer s1 " + day}));
  const ImportDeletionEntry& paid = report->deletions.at(1);
  ASSERT_TRUE(paid.payment.has_value());
  EXPECT_EQ(paid.payment->amount, 100);
  EXPECT_EQ(paid.payment->date, "2024-02-10");
  EXPECT_EQ(paid.document, "INV-7");
  EXPECT_EQ(report->payments_new, 0u);
  EXPECT_TRUE(report->catalog_lines.empty());
  EXPECT_TRUE(report->signers.empty());

  const ImportSummary applied = restore_b(first_);
  EXPECT_EQ(applied.records_left_out, 4u);
  EXPECT_EQ(applied.payments_inserted, 0u);
  EXPECT_EQ(kept_records(b_.db), (Rows{"d1,d2|NULL|0|0"}));
}

// A payment deleted here is no payment the older pack adds: voiding its
// document here since is no conflict with the pack.
TEST_F(PackLaterEdit, APaymentLeftOutIsNotCheckedAgainstItsDocumentHere) {
  b_.at(1'700'200'000);
  ASSERT_TRUE(delete_payment_row(b_.db, "pay1"));
  ASSERT_TRUE(b_.db.execute("UPDATE documents SET status = 'void' WHERE id = 'd1'"));
  EXPECT_EQ(restore_b(first_).records_left_out, 1u);
  EXPECT_EQ(int_of(b_.db, "SELECT count(*) FROM payments"), 0);
}

// A record the pack's copy edited after it was deleted here comes back: the
// deletion was of an older copy.
TEST_F(PackLaterEdit, ARecordEditedOnTheOtherCopyAfterItsDeletionHereComesIn) {
  b_.at(1'700'100'000);
  ASSERT_TRUE(delete_catalog_line_row(b_.db, "l1"));
  a_.at(1'700'200'000);
  a_.edit_line_price(1250);
  EXPECT_EQ(restore_b(export_a()).records_left_out, 0u);
  EXPECT_EQ(rows_of(b_.db, "SELECT unit_price FROM catalog_lines"), Rows{"1250"});
}

// A deletion the pack carries removes what was last edited here before it,
// keeps what was edited here after, and never removes a document issued
// here; the rest of the pack comes in, and the same pack again changes
// nothing.
TEST_F(PackLaterEdit, ADeletionCarriedByThePackRemovesOnlyWhatWasEditedBeforeIt) {
  a_.at(1'700'200'000);
  ASSERT_TRUE(delete_payment_row(a_.db, "pay1"));
  ASSERT_TRUE(delete_draft_document(a_.db, "d0"));
  ASSERT_TRUE(delete_catalog_line_row(a_.db, "l1"));
  a_.edit_party("Client of A");
  ASSERT_TRUE(delete_signer_row(a_.db, "s1"));
  b_.at(1'700'300'000);
  b_.edit_line_price(1300);
  a_.at(1'700'400'000);
  const fs::path from_a = export_a();

  auto report = inspect_pack(b_.db, platform::real_files(), from_a);
  ASSERT_TRUE(report) << report.error().text();
  const std::string day = today_iso_at(1'700'200'000);
  EXPECT_EQ(deletion_lines(report->deletions),
            (Rows{"removed document d0 " + day, "removed payment pay1 " + day,
                  "removed signer s1 " + day}));
  EXPECT_EQ(restore_b(from_a).records_removed, 3u);
  EXPECT_EQ(kept_records(b_.db), (Rows{"d1,d2|NULL|1|0"}));
  EXPECT_EQ(rows_of(b_.db, "SELECT name FROM counterparties"), Rows{"Client of A"});
  // Removed here as the other copy deleted it, so that a later pack of
  // this copy carries the deletion on.
  EXPECT_EQ(deletion_time(b_.db, DeletedKind::payment, "pay1").value(), 1'700'200'000);

  EXPECT_EQ(restore_b(from_a).records_removed, 0u);
  EXPECT_EQ(kept_records(b_.db), (Rows{"d1,d2|NULL|1|0"}));
}

// A draft deleted on one copy and issued on the other is further along in
// its life where it was issued: the issued copy stays (with its number) and
// comes in, whichever way the packs go.
TEST_F(PackLaterEdit, ADraftDeletedOnOneCopyAndIssuedOnTheOtherStaysIssued) {
  b_.at(1'700'100'000);
  ASSERT_TRUE(delete_draft_document(b_.db, "d0"));
  a_.at(1'700'200'000);
  ASSERT_TRUE(a_.db.execute("UPDATE documents SET status = 'issued', number_text = 'INV-9', number = 9 WHERE id = 'd0'"));
  const std::string text = "%PDF-9\n%%EOF\n";
  ASSERT_TRUE(update_document_pdf_row(a_.db, "d0", std::vector<std::uint8_t>(text.begin(), text.end()), "00",
                                      "/old/d0.pdf"));
  a_.at(1'700'300'000);
  b_.at(1'700'300'000);
  const fs::path from_a = export_a();
  const fs::path from_b = dir_.path() / "b.cvpack";
  b_.export_to(from_b);

  auto report = inspect_pack(b_.db, platform::real_files(), from_a);
  ASSERT_TRUE(report) << report.error().text();
  ASSERT_EQ(report->deletions.size(), 1u);
  EXPECT_EQ(report->deletions[0].outcome, DeletionOutcome::imported);
  EXPECT_EQ(report->deletions[0].number, "INV-9");
  restore_b(from_a);
  EXPECT_EQ(rows_of(b_.db, "SELECT status, number_text FROM documents WHERE id = 'd0'"), Rows{"issued|INV-9"});

  auto kept = inspect_pack(a_.db, platform::real_files(), from_b);
  ASSERT_TRUE(kept) << kept.error().text();
  ASSERT_EQ(kept->deletions.size(), 1u);
  EXPECT_EQ(kept->deletions[0].outcome, DeletionOutcome::kept);
  ASSERT_TRUE(a_.restore(from_b, dir_.path() / "docs-a"));
  EXPECT_EQ(rows_of(a_.db, "SELECT status, number_text FROM documents WHERE id = 'd0'"), Rows{"issued|INV-9"});
}

// A signer deleted here and left out is named by no draft the pack brings,
// as deleting it cleared it from the drafts here.
TEST_F(PackLaterEdit, ADraftOfThePackNamingASignerDeletedHereComesInWithoutIt) {
  a_.at(1'700'100'000);
  Document d = select_document_by_id(a_.db, "d0").value();
  d.signer_id = "s1";
  ASSERT_TRUE(save_draft_row(a_.db, d, std::nullopt));
  b_.at(1'700'200'000);
  ASSERT_TRUE(delete_signer_row(b_.db, "s1"));
  a_.at(1'700'300'000);
  EXPECT_EQ(restore_b(export_a()).documents_updated, 1u);
  EXPECT_EQ(rows_of(b_.db, "SELECT count(*), (SELECT signer_id IS NULL FROM documents WHERE id = 'd0') FROM signers"),
            Rows{"0|1"});
}

// A pack made before deletions travelled removes nothing.
TEST_F(PackLaterEdit, APackWithoutDeletionsRemovesNothing) {
  a_.at(1'700'200'000);
  ASSERT_TRUE(delete_payment_row(a_.db, "pay1"));
  ASSERT_TRUE(delete_draft_document(a_.db, "d0"));
  a_.at(1'700'300'000);
  const fs::path from_a = export_a();
  drop_member(from_a, "deletions.json");
  EXPECT_EQ(restore_b(from_a).records_removed, 0u);
  EXPECT_EQ(kept_records(b_.db), (Rows{"d0,d1,d2|pay1|1|1"}));
}

}  // namespace
}  // namespace quorvane
